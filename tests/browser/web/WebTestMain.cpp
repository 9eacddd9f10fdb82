// The main of the web engine tests: a temporary home, and an X server of the test's own (Xvfb),
// since Qt WebEngine cannot draw on the offscreen platform. Without Xvfb the tests are skipped.

#include "browser/web/views/WebEngineStart.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Opens one page the way the app does and ends once it loaded (WebTabTests.cpp).
int openAfterRestart(const QString &address);

namespace {
// The code CTest reads as "skipped".
constexpr int skipped = 77;

pid_t g_xvfb = -1;

// Starts Xvfb on a free display; the display's number, or -1.
int startXvfb()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::close(fds[0]);
        // The server goes with the tests, however they end, and keeps their output to itself.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    g_xvfb = pid;
    char text[16] = {};
    std::size_t got = 0;
    while (got < sizeof(text) - 1) {
        const ssize_t n = ::read(fds[0], text + got, sizeof(text) - 1 - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
        if (text[got - 1] == '\n')
            break;
    }
    ::close(fds[0]);
    if (got == 0)
        return -1;
    return std::atoi(text);
}

void stopXvfb()
{
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        ::waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}
} // namespace

int main(int argc, char **argv)
{
    // A restart of the app is this program run again over the first run's home.
    QTemporaryDir home;
    home.setAutoRemove(true);
    const bool restarted = qEnvironmentVariableIsSet("VANTLE_WEB_RESTART_HOME");
    qputenv("VANTLE_HOME", restarted ? qgetenv("VANTLE_WEB_RESTART_HOME") : home.path().toUtf8());
    const int display = startXvfb();
    if (display < 0) {
        stopXvfb();
        std::fprintf(stderr, "SKIPPED: the web engine tests need Xvfb (an X server without a screen), which did not start\n");
        return skipped;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    WebEngineStart::prepare();
    int result = 1;
    {
        QGuiApplication app(argc, argv);
        if (restarted) {
            result = openAfterRestart(qEnvironmentVariable("VANTLE_WEB_RESTART_URL"));
        } else {
            ::testing::InitGoogleTest(&argc, argv);
            result = RUN_ALL_TESTS();
        }
    }
    stopXvfb();
    return result;
}
