// The main of the web engine tests: a temporary home, and an X server of the test's own (Xvfb),
// since Qt WebEngine cannot draw on the offscreen platform. Without Xvfb the tests are skipped.

#include "Xvfb.h"

#include "browser/WebEngineStart.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

// Opens one page the way the app does and ends once it loaded (WebTabTests.cpp).
int openAfterRestart(const QString &address);

namespace {
// The code CTest reads as "skipped".
constexpr int skipped = 77;

// Keeps the Mesa driver Qt's OpenGL context loaded (a ".../dri/..._dri.so") until the process
// ends: the driver allocates tables of its own once that it never frees, and a driver unloaded
// before the leak check runs leaves them without a name its suppression could match.
void keepGlDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // A restart of the app is this program run again over the first run's home.
    QTemporaryDir home;
    home.setAutoRemove(true);
    const bool restarted = qEnvironmentVariableIsSet("VANTLE_WEB_RESTART_HOME");
    qputenv("VANTLE_HOME", restarted ? qgetenv("VANTLE_WEB_RESTART_HOME") : home.path().toUtf8());
    const int display = xvfb::start();
    if (display < 0) {
        xvfb::stop();
        std::fprintf(stderr, "SKIPPED: the web engine tests need Xvfb (an X server without a screen), which did not start\n");
        return skipped;
    }
    xvfb::useDisplay(display);
    WebEngineStart::prepare();
    int result = 1;
    {
        QGuiApplication app(argc, argv);
        keepGlDriverLoaded();
        if (restarted) {
            result = openAfterRestart(qEnvironmentVariable("VANTLE_WEB_RESTART_URL"));
        } else {
            ::testing::InitGoogleTest(&argc, argv);
            result = RUN_ALL_TESTS();
        }
        // Tasks still asleep on the app's clock (an account corner's next usage pass) end now,
        // while the application is there to finish them, and what they leave queued runs.
        Clock::current().abandonTimers();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    xvfb::stop();
    return result;
}
