#pragma once

// What the daemon changes of its own process, and gives back to the programs it starts. The
// daemon keeps its own files private (umask 077) and may hold as many files open as its account
// may (the soft limit raised to the hard one); the shells, agents and programs it starts get the
// mask and limit the daemon was started with, as a login of the person's would, and so do the
// files it writes for an agent.

#include <sys/types.h>

// Takes the mask and open-file limit the process was started with as the person's, then makes
// the mask 077 and raises the limit. Called once, at the start.
void adoptDaemonDefaults();
// The person's mask (022 until adoptDaemonDefaults ran).
mode_t userUmask();
// In a child between fork and exec (async-signal-safe): the person's mask and limit again.
void restoreUserDefaults();
