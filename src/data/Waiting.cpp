/*
 * Holds one hook for tick to run; the flag stops nested runs, and swallowing exceptions ensures it
 * is cleared afterwards.
 */
#include "data/Waiting.h"

namespace varko::waiting {

namespace {
std::function<void()>& hook()
{
    static std::function<void()> h;
    return h;
}
bool running = false;
} // namespace

void setHook(std::function<void()> h)
{
    hook() = std::move(h);
}

void tick()
{
    if (running || !hook())
        return;
    running = true;
    try {
        hook()();
    } catch (...) {
    }
    running = false;
}

} // namespace varko::waiting
