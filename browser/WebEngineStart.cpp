#include "browser/WebEngineStart.h"

#include <QCoreApplication>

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
    // What QtWebEngineQuick::initialize() sets, set here so that the app needn't link the engine:
    // the application makes a context all others share as it starts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool sandboxOff()
{
    return g_sandboxOff;
}

} // namespace WebEngineStart
