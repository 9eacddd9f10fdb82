#pragma once

// A program on a pseudo-terminal of its own: the daemon holds the master side (non-blocking,
// closed on exec), the program runs as the leader of a new session whose controlling terminal is
// the slave side. The program is reaped with its pidfd where the kernel has them.

#include <string>
#include <vector>

#include <sys/types.h>

struct PtyProcess {
    pid_t pid = -1;
    int master = -1;
    int pidfd = -1; // -1 on kernels without pidfd_open (before 5.3)

    struct Launch {
        std::string program;           // absolute path
        std::vector<std::string> argv; // argv[0] first
        std::vector<std::string> env;  // NAME=value, the whole environment
        std::string folder;
        int cols = 80;
        int rows = 24;
    };
    // Starts the program; false with the reason in `error`.
    static bool start(const Launch &launch, PtyProcess &out, std::string *error);

    // Sets the terminal's size (the program hears SIGWINCH).
    static void resize(int master, int cols, int rows);
    // The exit status as a shell reports it: the code, or 128 + the signal that ended it.
    static int exitCode(int waitStatus);
};
