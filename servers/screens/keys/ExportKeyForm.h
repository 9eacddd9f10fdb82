#pragma once

// The export sheet of a key: the owner's confirmation first, then a passphrase (or none), then the
// finished key file, which is saved readable by its owner only. The private text is read from the
// key vault only while the file is made; the passphrases are emptied once it exists. Main thread.

#include "servers/ManagedKey.h"
#include "servers/screens/keys/KeyActions.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class ExportKeyForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(bool unlocked READ unlocked NOTIFY changed)
    Q_PROPERTY(QString passphrase READ passphrase WRITE setPassphrase NOTIFY changed)
    Q_PROPERTY(QString again READ again WRITE setAgain NOTIFY changed)
    Q_PROPERTY(bool withoutPassphrase READ withoutPassphrase WRITE setWithoutPassphrase NOTIFY changed)
    Q_PROPERTY(QString passphraseFooter READ passphraseFooter NOTIFY changed)
    Q_PROPERTY(bool canExport READ canExport NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString readyFooter READ readyFooter NOTIFY changed)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    ExportKeyForm(ManagedKey key, KeyActions actions, QObject *parent = nullptr);

    QString title() const;
    QString confirmText() const;
    bool unlocked() const { return m_unlocked; }
    QString passphrase() const { return m_passphrase; }
    void setPassphrase(const QString &value);
    QString again() const { return m_again; }
    void setAgain(const QString &value);
    bool withoutPassphrase() const { return m_withoutPassphrase; }
    void setWithoutPassphrase(bool value);
    QString passphraseFooter() const;
    bool canExport() const;
    // The file is made.
    bool ready() const { return m_file.has_value(); }
    QString readyFooter() const;
    QString suggestedName() const;
    QString problem() const { return m_problem; }
    // The finished file's text; empty before.
    QString fileText() const { return m_file.value_or(QString()); }

    // Asks the owner; does nothing once unlocked. "Continue…" asks again after a refusal.
    QCoro::Task<void> unlockNow();
    Q_INVOKABLE void unlock();
    // "Export": the key's file from the vault's private text, encrypted with the passphrase unless
    // the toggle says otherwise.
    Q_INVOKABLE void exportKey();
    // "Save…": the file to the chosen path or file URL, readable and writable by its owner only.
    Q_INVOKABLE bool save(const QString &pathOrUrl);

Q_SIGNALS:
    void changed();

private:
    void setProblem(const QString &problem);

    ManagedKey m_key;
    KeyActions m_actions;
    bool m_unlocked = false;
    bool m_asking = false;
    QString m_passphrase;
    QString m_again;
    bool m_withoutPassphrase = false;
    std::optional<QString> m_file;
    QString m_problem;
};
