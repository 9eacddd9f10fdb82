/*
 * Swaps the process's umask and soft open-file limit for the daemon's own and keeps the old values
 * in globals for its children.
 */
#include "vantled/base/ChildDefaults.h"

#include <sys/resource.h>
#include <sys/stat.h>

namespace {
mode_t g_userUmask = 022;
rlimit g_userFiles{};
bool g_raised = false;
} // namespace

void adoptDaemonDefaults()
{
    g_userUmask = ::umask(0077);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        g_userFiles = files;
        files.rlim_cur = files.rlim_max;
        g_raised = ::setrlimit(RLIMIT_NOFILE, &files) == 0;
    }
}

mode_t userUmask()
{
    return g_userUmask;
}

void restoreUserDefaults()
{
    ::umask(g_userUmask);
    // When nothing was raised, g_userFiles may still be all zeros, and setting that would leave
    // the child no files to open.
    if (g_raised)
        ::setrlimit(RLIMIT_NOFILE, &g_userFiles);
}
