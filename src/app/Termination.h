// The program ends only when termination is requested (Cancelar on the login form, the
// wrong-password limit, a confirmed exit): the message loop ends after the running handler.
#pragma once

namespace varko {

void requestTermination();
// Whether termination was requested in this run (tests read it; resetTermination() clears).
bool terminationRequested();
void resetTermination();

} // namespace varko
