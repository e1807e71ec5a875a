#include "app/Termination.h"

#include <QCoreApplication>

namespace varko {

namespace {
bool g_requested = false;
}

void requestTermination()
{
    g_requested = true;
    QCoreApplication::quit();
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
