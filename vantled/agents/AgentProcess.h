#pragma once

// An agent program running as a child of the daemon. Its standard input and output are one end of
// a socket pair (the daemon reads and writes lines on the other end); what it writes on standard
// error is kept, its last few kilobytes only, to tell the person why it stopped. The child runs in
// the chat's folder, in a process group of its own, with the environment it was given. Bubblewrap
// (a launch with `sandboxInfoFd`) runs as the first process of a process namespace of its own
// where the kernel lets the daemon make one: when it ends, with the daemon too, so does all of
// the sandbox.

#include "vantled/transport/EventLoop.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class AgentProcess {
public:
    struct Launch {
        std::vector<std::string> argv; // argv[0] is an absolute path
        std::string cwd;
        std::map<std::string, std::string> env; // the whole environment
        // Why it may not start (the sandbox does not let it see what it needs): `start` fails
        // saying so.
        std::string refused;
        // It gets a Landlock domain of its own, where the kernel offers one: no process outside
        // it (another agent's) may attach to it or read its memory, and it none outside (for an
        // agent that runs without bubblewrap).
        bool ownDomain = false;
        // The program is bubblewrap, told to write what it knows of the sandbox (the pid of the
        // sandbox's first process, "child-pid") on this descriptor: the sandbox is ended by that
        // process, which ends every process inside it, as the program is. -1 for another program.
        int sandboxInfoFd = -1;
    };

    explicit AgentProcess(EventLoop &loop) : m_loop(loop) {}
    ~AgentProcess();
    AgentProcess(const AgentProcess &) = delete;
    AgentProcess &operator=(const AgentProcess &) = delete;

    // Starts the program; the descriptor of the daemon's end of its stdin/stdout (the caller owns
    // it), or -1 with the reason in `error`.
    int start(const Launch &launch, std::string *error);
    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }
    // Whether it has exited; reaps it when it has. `status` gets the wait status.
    bool reap(int *status = nullptr);
    // SIGTERM to its group (in bubblewrap, to the sandbox's); SIGKILL once `graceMs` passed
    // without it exiting (the loop's timers), to the whole sandbox too.
    void stop(int graceMs = 2000);
    // The tail of its standard error.
    const std::string &errorTail() const { return m_errors; }
    // The tail with what is already written but not yet read.
    const std::string &errorTailNow();
    // Ends every agent process the daemon started and has not reaped, as the daemon ends: SIGTERM
    // to each one's group (or its sandbox's), SIGKILL to the groups and the sandboxes once
    // `graceMs` passed, and waits for them.
    static void endAll(int graceMs);
    // "exited with status 3", "was killed by signal 9".
    static std::string describe(int waitStatus);

private:
    void readErrors();

    EventLoop &m_loop;
    pid_t m_pid = -1;
    int m_errFd = -1;
    std::unique_ptr<FdWatch> m_errWatch;
    std::string m_errors;
};
