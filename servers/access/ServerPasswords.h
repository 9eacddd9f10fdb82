#pragma once

// The SSH and sudo passwords the user saved per server. The secrets live only in the password
// vault (one item per server id); the store keeps the set of servers that have one, the on/off
// setting ("passwords.enabled") and the last storage problem. Main thread only.

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class Defaults;

// One server's saved passwords.
struct SavedPassword {
    QString ssh;
    QString sudo;

    // {"ssh"?, "sudo"}: "ssh" left out when empty. Reading: an empty text counts as absent; only
    // "ssh" gives the same sudo password; neither throws DecodeError.
    static SavedPassword fromJson(const QByteArray &data);
    QByteArray toJson() const;
    bool operator==(const SavedPassword &) const = default;
};

// One local change, for account sync.
struct PasswordChange {
    enum class Kind { saved, forgotten, enabled };
    Kind kind = Kind::saved;
    QUuid serverID;         // saved, forgotten
    SavedPassword password; // saved
    bool enabled = false;   // enabled
};

class ServerPasswords : public QObject {
    Q_OBJECT
public:
    // Reads "passwords.enabled" (true when absent or not a flag) and the vault's list of servers
    // (strings that are not server ids are skipped); a vault failure leaves the set empty and its
    // text in `problem`.
    explicit ServerPasswords(Defaults &defaults, QObject *parent = nullptr);

    // Observed: saved, enabled, problem.
    const QSet<QUuid> &saved() const { return m_saved; }
    bool enabled() const { return m_enabled; }
    const std::optional<QString> &problem() const { return m_problem; }

    // The server's record; none when the server has none. Throws the vault's failure or
    // DecodeError.
    std::optional<SavedPassword> read(const QUuid &serverID) const;
    // The server's SSH password; none when none (or an empty one) is saved. Throws like read().
    std::optional<QString> sshPassword(const QUuid &serverID) const;
    // Stores a record without a report (moving a record between ids). Throws the vault's failure.
    void store(const SavedPassword &password, const QUuid &serverID);
    // Saves a record the user gave and reports it; a failure goes to `problem`.
    void save(const SavedPassword &password, const QUuid &serverID);
    // Removes the server's record and reports it; nothing when it has none.
    void forget(const QUuid &serverID);
    // Removes the server's record without a report; a vault failure is logged.
    void removeStored(const QUuid &serverID);

    // Set by the app model.
    std::function<void(const PasswordChange &)> onChange;

Q_SIGNALS:
    void savedChanged();
    void enabledChanged();
    void problemChanged();

private:
    void setSaved(QSet<QUuid> saved);
    void setProblem(std::optional<QString> problem);

    Defaults &m_defaults;
    QSet<QUuid> m_saved;
    bool m_enabled = true;
    std::optional<QString> m_problem;
};
