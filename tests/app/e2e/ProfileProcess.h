#pragma once

// An app profile of its own for the end-to-end tests of several devices: a person of its own on
// this machine (a throwaway account, whose login password answers the app's owner checks), their
// home folder, a session bus with their own keyring (gnome-keyring, unlocked), and the real app
// running as them in a program of its own (vantle_e2e_profile), driven through its windows by
// requests a line at a time. The app can be closed and started again over the same home and
// keyring. Needs root and CI=true, as the throwaway account does.

#include "SshServer.h"

#include <QDBusConnection>

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

class ProfileProcess {
public:
    // `name` is the profile's name in failures; `environment` is added to the app's.
    explicit ProfileProcess(QString name, QProcessEnvironment environment = {});
    ~ProfileProcess();
    ProfileProcess(const ProfileProcess &) = delete;
    ProfileProcess &operator=(const ProfileProcess &) = delete;

    // The account, bus and keyring are up; empty, or why not.
    QString problem() const { return m_setUpProblem; }
    // The person's login password (what the app's owner checks take).
    QString ownerPassword() const { return m_owner.password(); }
    QString home() const { return m_home.path(); }
    QString name() const { return m_name; }
    // The profile's session bus, and a connection to it of the test's own under `name`.
    QString busAddress() const { return m_busAddress; }
    QDBusConnection connectToBus(const QString &name) const;

    // Starts the app (with `arguments`, as the desktop would start it) and waits for its main
    // window; empty, or why it did not come up.
    QString start(const QStringList &arguments = {});
    // Closes the app as a person quits it; the QML warnings it logged on the way.
    QString quit();
    bool running() const { return m_app.state() == QProcess::Running; }
    // Starts another program of the person's (as them, in the app's environment and `extra`).
    // `program` of the build as the profile's account can run it: the build's own where that
    // account may enter its folders, else a copy beside a copy of the build's carried programs in
    // a folder it can enter (a clone in a home of mode 0700, as Debian makes homes).
    QString runnable(const QString &program) const;
    bool startAsOwner(QProcess &process, const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &extra = {}) const;

    // One request to the running app (see vantle_e2e_profile); its answer, or {"ok":false,"why":..}.
    QJsonObject ask(const QJsonObject &request);

    // The usual requests: their answer's "ok"; the last failure's "why" in lastProblem().
    bool wait(const QString &name, const QString &text = {}, int ms = 20000);
    bool gone(const QString &name, int ms = 20000);
    bool click(const QString &name, const QString &text = {}, bool right = false);
    bool type(const QString &name, const QString &text);
    bool clickWithin(const QString &parent, const QString &name);
    bool typeWithin(const QString &parent, const QString &name, const QString &text);
    // Everything an item shows (empty when none is on screen within `ms`).
    QString shown(const QString &name, int ms = 20000);
    QString lastProblem() const { return m_name + ": " + m_problem; }

private:
    bool ok(const QJsonObject &answer);
    QJsonObject readAnswer(int ms);

    void runAsOwner(QProcess &process) const;
    void stop(QProcess &process) const;

    QString m_name;
    QProcessEnvironment m_extra;
    testing_support::ThrowawayAccount m_owner;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QTemporaryDir m_home;
    QProcess m_bus;
    QString m_busAddress;
    mutable QStringList m_connections;
    QProcess m_keyring;
    QString m_setUpProblem;
    QProcess m_app;
    QString m_problem;
};
