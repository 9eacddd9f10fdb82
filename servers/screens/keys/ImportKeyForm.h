#pragma once

// The import-key sheet: the private key's text (pasted or read from a chosen file), its passphrase
// once a failure asked for one, the name to give it and the last failure. The passphrase and the
// text are emptied as soon as the import has used them. Main thread.

#include "servers/ManagedKey.h"

#include <QObject>
#include <QPointer>
#include <QString>

class SshKeyLibrary;

class ImportKeyForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString passphrase READ passphrase WRITE setPassphrase NOTIFY changed)
    Q_PROPERTY(bool needsPassphrase READ needsPassphrase NOTIFY changed)
    Q_PROPERTY(bool canImport READ canImport NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString sshFolder READ sshFolder CONSTANT)

public:
    explicit ImportKeyForm(SshKeyLibrary *library, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString passphrase() const { return m_passphrase; }
    void setPassphrase(const QString &passphrase);
    bool needsPassphrase() const { return m_needsPassphrase; }
    // Any character other than white space and line breaks.
    bool canImport() const { return !m_text.trimmed().isEmpty(); }
    QString problem() const { return m_problem; }
    // Where the file chooser starts: ~/.ssh, else the home folder.
    static QString sshFolder();

    // A chosen file (a path or a file URL): its text replaces the editor's, nothing is imported.
    // A file larger than any key, unreadable or not UTF-8 says "Couldn't read <name>."
    Q_INVOKABLE void readFile(const QString &pathOrUrl);
    // "Import": imported(key) then finished() on success; the problem line otherwise.
    Q_INVOKABLE void importKey();

Q_SIGNALS:
    void changed();
    void imported(const ManagedKey &key);
    void finished();

private:
    QPointer<SshKeyLibrary> m_library;
    QString m_text;
    QString m_name;
    QString m_passphrase;
    bool m_needsPassphrase = false;
    QString m_problem;
};
