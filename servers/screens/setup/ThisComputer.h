#pragma once

// Where "Add This Computer" reaches this machine's own SSH server: the name the new server gets,
// the address, the port and the login it fills in.

#include <QString>

#include <functional>

struct ThisComputer {
    QString name;
    QString host;
    QString port;
    QString user;

    // This machine as it is: its name as its owner set it (else its host name, else "This
    // Computer"), its host name, port 22 and the login running the app.
    static ThisComputer here();
    // here(), unless a test pointed the wizard at an SSH server of its own.
    static ThisComputer current();
    // Tests point "Add This Computer" at a loopback sshd and the account it logs in; an empty
    // function puts this machine back.
    static void pointAt(std::function<ThisComputer()> where);
};
