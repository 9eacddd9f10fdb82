#pragma once

// The account the daemon runs as, read from the environment and /etc/passwd directly: a static
// program has no name service modules to ask, and needs none for its own account.

#include <string>

struct Account {
    unsigned uid = 0;
    std::string name;
    std::string home;
    std::string shell;

    // $HOME when it is an absolute path, else the passwd entry's folder; the shell is the passwd
    // entry's, else $SHELL, else /bin/sh.
    static Account current();
    // The passwd entry of `uid` in the text of a passwd file.
    static Account fromPasswd(const std::string &passwdText, unsigned uid);
};
