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
    // The path of bwrap, empty when it is not installed or cannot make a sandbox here; then
    // `bubblewrapProblem` says what it said as it failed (empty when it is not installed).
    std::string bubblewrap;
    std::string bubblewrapProblem;

    static HostInfo current(const std::string &home);
    // Looks for bubblewrap again (Set Up may have installed it, or someone removed it), and tries
    // one found anew, or one that failed, once: a sandbox as the agents get it (a process namespace
    // of its own, no capability, the system mounted again), which a kernel without user namespaces
    // for ordinary accounts refuses. True when what it found differs from what it had.
    bool findBubblewrap();

private:
    std::string m_triedBubblewrap;
};

// The path of an executable found on $PATH; empty when there is none.
std::string findOnPath(const std::string &name);
