// The process's one database connection, to which every table object of every form is bound.
// The splash form owns it (its member `Conect`) and hands it over here while it lives, so a
// form reaches it from below, through Conect(), without knowing the splash form.
#pragma once

#include "data/Connection.h"

namespace varko {

// The connection handed over; throws DatabaseError while there is none.
Connection& Conect();

// The owner hands its open connection over, and takes it back before it goes. Taking back
// a connection that is not the one held changes nothing.
void handOverConect(Connection& connection);
void takeBackConect(Connection& connection);

} // namespace varko
