/*
 * Runs one Xvfb child process for the program. start() forks it and reads the display number it
 * reports through a pipe, stop() ends and reaps it by the pid kept in g_xvfb, and useDisplay()
 * turns the number into environment variables. Those must be set before the Qt application is
 * created, which reads them then.
 */
#include "Xvfb.h"

#include <QByteArray>
#include <QtGlobal>

#include <csignal>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xvfb {

namespace {
pid_t g_xvfb = -1;
}

int start()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::close(fds[0]);
        // The server goes with the program, however it ends, and keeps its output to itself.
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
    // The number may come in pieces, so reading goes on to the newline, the end of the pipe or 15
    // bytes; the last byte stays zero for atoi().
    while (got < sizeof(text) - 1) {
        const ssize_t n = ::read(fds[0], text + got, sizeof(text) - 1 - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
        if (text[got - 1] == '\n')
            break;
    }
    ::close(fds[0]);
    // When exec fails, the child exits and its end of the pipe closes, so nothing was read.
    if (got == 0)
        return -1;
    return std::atoi(text);
}

void stop()
{
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        ::waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

void useDisplay(int display)
{
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
}

} // namespace xvfb
