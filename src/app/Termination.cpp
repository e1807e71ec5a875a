#include "app/Termination.h"

#include <QCoreApplication>

namespace varko {

namespace {
bool g_requested = false;
}

void requestTermination()
{
    g_requested = true;
    // exit() leaves the event loop directly; quit() would first ask every window to close,
    // and the main window answers a close request with the exit question.
    QCoreApplication::exit(0);
}

bool terminationRequested()
{
    return g_requested;
}

void resetTermination()
{
    g_requested = false;
}

} // namespace varko
