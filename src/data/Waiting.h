// What the program does while it waits for a database: a hook the application sets (it
// keeps the windows painted and the clock ticking, without taking the user's input), run
// every tenth of a second of a wait. A statement asked for while another one waits is
// refused, since the engines answer one statement at a time.
#pragma once

#include <functional>

namespace varko::waiting {

void setHook(std::function<void()> hook);
// Runs the hook, unless it is already running.
void tick();

} // namespace varko::waiting
