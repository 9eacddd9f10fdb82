#include "base/HostInfo.h"

#include <cstdlib>
#include <cstring>

#include <sys/utsname.h>
#include <unistd.h>

std::string findOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = folders.find(':', start);
        const std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return {};
}

HostInfo HostInfo::current(const std::string &home)
{
    HostInfo info;
    utsname names{};
    if (::uname(&names) == 0) {
        info.hostname = names.nodename;
        info.arch = names.machine;
    }
    const char *session = std::getenv("XDG_SESSION_TYPE");
    info.desktopSession = (session && (std::strcmp(session, "x11") == 0 || std::strcmp(session, "wayland") == 0))
        || std::getenv("WAYLAND_DISPLAY") || std::getenv("DISPLAY");
    info.home = home;
    info.bubblewrap = findOnPath("bwrap");
    return info;
}
