#pragma once

// The SSH and sudo passwords the user chose to save per server. The secrets live only in the
// password vault (one item per server id); the store keeps the set of servers that have one, the
// on/off setting ("passwords.enabled") and the last storage problem. Main thread only.

#include "servers/access/PasswordShelf.h"
#include "servers/access/SavedPassword.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Defaults;

class ServerPasswords : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)

public:
    // Reads "passwords.enabled" (true when absent or not a flag) and the vault's list of servers
    // (texts that are not server ids are skipped). A listing that fails leaves the set empty and its
    // text in `problem`; it is tried again before the next read, save or removal until it works.
    // Without a vault the desktop keyring is used.
    explicit ServerPasswords(Defaults &defaults, std::shared_ptr<PasswordShelf> vault = nullptr, QObject *parent = nullptr);

    // Observed: saved, enabled, problem.
    const QSet<QUuid> &saved() const { return m_saved; }
    bool enabled() const { return m_enabled; }
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    // Whether the vault's list has been read since the store was made.
    bool listed() const { return m_listed; }

    // Saves the record built from the two texts (a plain login passes its password as both) and
    // reports it. Nothing happens while saving is off or when the same record is stored; a failure
    // to store goes to `problem`.
    void save(const QString &ssh, const QString &sudo, const QUuid &serverID);
    void save(const SavedPassword &password, const QUuid &serverID) { save(password.ssh, password.sudo, serverID); }
    // The server's record; none when the server has none. Throws SavedPasswordProblem.
    std::optional<SavedPassword> read(const QUuid &serverID);
    // The server's SSH password (empty when only a sudo password is saved); none when nothing
    // usable is saved. Throws the vault's own failure.
    std::optional<QString> sshPassword(const QUuid &serverID);
    // Removes the server's record and reports it; nothing when it has none.
    void forget(const QUuid &serverID);
    // Writes a record without a report; false (and the failure in `problem`) when it fails.
    bool store(const SavedPassword &password, const QUuid &serverID);
    // Removes the server's record without a report; a vault failure is logged.
    void removeStored(const QUuid &serverID);
    // Turns saving on or off; turning it off removes every saved record, each reported.
    void setEnabled(bool on);
    // A record from another of the user's devices: saved as by save(), without a report. False
    // when nothing was written.
    bool applySynced(const SavedPassword &password, const QUuid &serverID);
    // The setting from another device, without a report.
    void applySyncedEnabled(bool on);
    // Shows the saved record once the person proved they own this device: none when they declined
    // or could not be checked. Throws SavedPasswordProblem (`missing` when the server has none).
    QCoro::Task<std::optional<SavedPassword>> reveal(QUuid serverID, QString name);
    // Reads the vault's list again; false when it still fails.
    bool retryListing();

    // Set by the app model.
    std::function<void(const PasswordChange &)> onChange;
    // Asks the person to prove they own this device, giving the reason; true when they did. Set by
    // the app model; without it nothing is revealed.
    std::function<QCoro::Task<bool>(QString reason)> authenticate;

Q_SIGNALS:
    void savedChanged();
    void enabledChanged();
    void problemChanged();

private:
    void ensureListed();
    void setSaved(QSet<QUuid> saved);
    void setProblem(std::optional<QString> problem);
    void setEnabledValue(bool on);
    // Removes every record from the vault and the set; reports each when `report`.
    void removeAll(bool report);
    void report(const PasswordChange &change);

    Defaults &m_defaults;
    std::shared_ptr<PasswordShelf> m_vault;
    QSet<QUuid> m_saved;
    bool m_enabled = true;
    bool m_listed = false;
    bool m_problemFromListing = false;
    std::optional<QString> m_problem;
};
