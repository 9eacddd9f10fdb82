/*
 * Gathers a private key's text, by typing or through readFile(), and passes it with name and
 * passphrase to the key library. A failure that mentions a passphrase turns on m_needsPassphrase,
 * which lets the view ask for one before importKey() is called again.
 */
#include "servers/screens/keys/ImportKeyForm.h"

#include "servers/ConnectionErrors.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/KeyTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

ImportKeyForm::ImportKeyForm(SshKeyLibrary *library, QObject *parent) : QObject(parent), m_library(library) {}

void ImportKeyForm::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

void ImportKeyForm::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void ImportKeyForm::setPassphrase(const QString &passphrase)
{
    if (passphrase == m_passphrase)
        return;
    m_passphrase = passphrase;
    Q_EMIT changed();
}

QString ImportKeyForm::sshFolder()
{
    // The check matters because a new account may have no such folder.
    const QDir ssh(QDir::home().filePath(QStringLiteral(".ssh")));
    return ssh.exists() ? ssh.absolutePath() : QDir::homePath();
}

void ImportKeyForm::readFile(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    QFile file(path);
    const QString couldNotRead = tr("Couldn't read %1.").arg(QFileInfo(path).fileName());
    QByteArray bytes;
    bool ok = file.open(QIODevice::ReadOnly);
    if (ok) {
        // Read one byte past the limit: a longer file is no key and is not read further.
        bytes = file.read(SshKeyLibrary::importedKeyTextLimit + 1);
        // A file of exactly the limit passes; one byte more fills the extra byte and is refused.
        ok = bytes.size() <= SshKeyLibrary::importedKeyTextLimit && file.error() == QFileDevice::NoError;
    }
    QString text;
    if (ok) {
        // Stateless makes a character cut off at the end of the file count as an error instead of
        // being held back for more input.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decode(bytes);
        ok = !decode.hasError();
    }
    m_problem = ok ? QString() : couldNotRead;
    // After a failed read the text already in the editor stays.
    if (ok)
        m_text = text;
    Q_EMIT changed();
}

void ImportKeyForm::importKey()
{
    if (!m_library)
        return;
    ManagedKey key;
    try {
        key = m_library->importKey(m_text, m_passphrase, m_name);
    } catch (const std::exception &error) {
        const QString wording = describeConnectionError(error);
        // Decided from the error's wording, so changing those messages can stop the passphrase
        // field from appearing.
        if (keytexts::mentionsPassphrase(wording))
            m_needsPassphrase = true;
        m_problem = keytexts::importProblem(wording);
        Q_EMIT changed();
        return;
    }
    m_text.clear();
    m_passphrase.clear();
    m_problem.clear();
    Q_EMIT changed();
    // Sent after the fields are emptied, so listeners see a form that no longer holds the key
    // text.
    Q_EMIT imported(key);
    Q_EMIT finished();
}
