/*
 * Prepares Qt WebEngine for the process; a sandbox variable that is already set is left alone, and
 * sandboxOff() then stays false even for root.
 */
#include "browser/web/views/WebEngineStart.h"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace {
bool g_sandboxOff = false;
}

namespace WebEngineStart {

void prepare()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        g_sandboxOff = true;
    }
    QtWebEngineQuick::initialize();
}

bool sandboxOff()
{
    return g_sandboxOff;
}

} // namespace WebEngineStart
