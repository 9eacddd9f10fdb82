#pragma once

// One server's saved passwords, why a saved record could not be read, and a local change of them.

#include "core/Errors.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

// The SSH login password and the sudo password of one server.
struct SavedPassword {
    QString ssh;  // empty when only a sudo password is saved
    QString sudo; // never empty once read

    // {"ssh"?, "sudo"}: "ssh" is left out when empty, "sudo" is always written. Reading: an empty
    // text counts as absent; only "ssh" gives the same sudo password; neither throws DecodeError
    // ("Neither ssh nor sudo"), as does data that is not such an object.
    static SavedPassword fromJson(const QByteArray &data);
    QByteArray toJson() const;
    bool operator==(const SavedPassword &) const = default;
};

// Why a saved record could not be read; message() is the user's sentence.
class SavedPasswordProblem : public UserError {
public:
    enum class Case { unreadable, missing, unknownForm };

    // The vault failed; `detail` is its error's text.
    static SavedPasswordProblem unreadable(const QString &detail);
    // The item is no longer in the vault.
    static SavedPasswordProblem missing();
    // The item holds something this version cannot read.
    static SavedPasswordProblem unknownForm();

    Case problem() const { return m_case; }
    QString detail() const { return m_detail; }
    bool operator==(const SavedPasswordProblem &other) const { return m_case == other.m_case && m_detail == other.m_detail; }

private:
    SavedPasswordProblem(Case problem, QString detail, QString message);
    Case m_case;
    QString m_detail;
};

// One local change, reported for account sync.
struct PasswordChange {
    enum class Kind { saved, forgotten, enabled };
    Kind kind = Kind::saved;
    QUuid serverID;         // saved, forgotten
    SavedPassword password; // saved
    bool enabled = false;   // enabled

    bool operator==(const PasswordChange &) const = default;
};
