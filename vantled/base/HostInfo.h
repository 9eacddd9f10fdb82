#pragma once

// What the daemon tells clients of its host: its name, system and machine, whether it runs inside
// a signed-in desktop session, and whether the agent sandbox (bubblewrap) is there.

#include <string>

struct HostInfo {
    std::string hostname;
    std::string os = "linux";
    std::string arch;
    bool desktopSession = false;
    std::string home;
    // The path of bwrap, empty when it is not installed.
    std::string bubblewrap;

    static HostInfo current(const std::string &home);
};

// The path of an executable found on $PATH; empty when there is none.
std::string findOnPath(const std::string &name);
