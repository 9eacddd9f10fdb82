#pragma once

// The records of preparing a server for agents: a plan of steps, what set-up cannot fix, the
// outcome of each step, and the daemon release a plan and a run are given.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One thing set-up does on the server. `command` is the exact shell command (with "sudo" in front
// for steps that need an administrator).
struct SetupStep {
    QString id; // "daemon", "node", "git", "bubblewrap", "logon_task", "linger", or an agent id
    QString title;
    QString detail;
    bool admin = false;
    QString command;

    bool operator==(const SetupStep &) const = default;
};

// Something set-up cannot fix.
struct SetupIssue {
    QString kind; // "sandbox", "container", "disk", or another word
    QString text;
    std::optional<QString> hint;

    bool operator==(const SetupIssue &) const = default;
};

struct SetupPlan {
    QList<SetupStep> steps; // in running order
    QList<SetupIssue> issues;
    // "password": sudo asks for the login's password; "none": the login can't use sudo; another
    // word ("nopasswd", "root"): the Admin steps need no password.
    QString sudo;
    QString system; // the server's system, for people
    // The chosen agents that won't run here as the login does (root without a sandbox), as people
    // name them: Set Up offers an ordinary login for the agents instead.
    QStringList rootRefusers;

    bool operator==(const SetupPlan &) const = default;
    const SetupStep *step(const QString &id) const;
};

// How one step of a run (or one removal) went.
struct SetupStepResult {
    QString id;
    // "done"; "password" (sudo refused the password); "needs_admin"; "blocked_by_host";
    // "skipped"; anything else is a failure ("failed").
    QString status;
    QString message;
    std::optional<QString> detail; // for "needs_admin": the commands an administrator must run

    bool operator==(const SetupStepResult &) const = default;
};

// A daemon executable's release: version, the executable's file name, its SHA-256 (hex) and its
// size in bytes.
struct DaemonUpload {
    QString version;
    QString fileName;
    QString sha256;
    qint64 size = 0;

    bool operator==(const DaemonUpload &) const = default;
};
