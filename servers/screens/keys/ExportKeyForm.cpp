/*
 * Takes one key through a fixed sequence: unlockNow() gets the owner's confirmation, exportKey()
 * builds the file text in memory, and save() writes it to disk. Each step is gated by the state
 * the one before it left: canExport() needs m_unlocked, and save() needs m_file. Once m_file is
 * set it stays, so a form makes its file once but can save it several times. Failures end up in
 * m_problem and leave the form at its current step.
 */
#include "servers/screens/keys/ExportKeyForm.h"

#include "core/TaskHandle.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "servers/ConnectionErrors.h"
#include "servers/screens/keys/KeyTexts.h"

#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace {
// Mode 0600 in Unix terms: the owner reads and writes, others get nothing.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

ExportKeyForm::ExportKeyForm(ManagedKey key, KeyActions actions, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_actions(std::move(actions))
{}

QString ExportKeyForm::title() const
{
    return tr("Export ") + m_key.name;
}

QString ExportKeyForm::confirmText() const
{
    return tr("Confirm it's you to export ") + m_key.name + tr("'s private key.");
}

void ExportKeyForm::setPassphrase(const QString &value)
{
    if (value == m_passphrase)
        return;
    m_passphrase = value;
    Q_EMIT changed();
}

void ExportKeyForm::setAgain(const QString &value)
{
    if (value == m_again)
        return;
    m_again = value;
    Q_EMIT changed();
}

void ExportKeyForm::setWithoutPassphrase(bool value)
{
    if (value == m_withoutPassphrase)
        return;
    m_withoutPassphrase = value;
    Q_EMIT changed();
}

QString ExportKeyForm::passphraseFooter() const
{
    // The mismatch is reported only once the second field has text, so the warning doesn't show
    // before the user gets there.
    if (!m_withoutPassphrase && !m_again.isEmpty() && m_again != m_passphrase)
        return tr("The two passphrases don't match.");
    return tr("Recommended: with a passphrase, the file alone isn't enough to use the key.");
}

bool ExportKeyForm::canExport() const
{
    // With the toggle off, "abc" and "abc" pass, "abc" and "abd" don't, and two empty fields don't
    // either, although they match. The !m_file test stops a second export.
    return m_unlocked && !m_file && (m_withoutPassphrase || (!m_passphrase.isEmpty() && m_passphrase == m_again));
}

QString ExportKeyForm::readyFooter() const
{
    return (m_withoutPassphrase ? tr("Not encrypted: keep the file somewhere safe. ") : tr("Encrypted with your passphrase. "))
        + tr("Before using it with ssh, run chmod 600 on it.");
}

QString ExportKeyForm::suggestedName() const
{
    return keytexts::exportFileName(m_key.name);
}

void ExportKeyForm::setProblem(const QString &problem)
{
    m_problem = problem;
    Q_EMIT changed();
}

QCoro::Task<void> ExportKeyForm::unlockNow()
{
    // m_asking keeps a second click from opening another prompt while one is open. Without a
    // confirmOwner action the form stays locked.
    if (m_unlocked || m_asking || !m_actions.confirmOwner)
        co_return;
    // The sheet can be closed while the prompt is open, so the form is tested before its members
    // are used again.
    QPointer<ExportKeyForm> self(this);
    m_asking = true;
    const bool confirmed = co_await m_actions.confirmOwner(tr("Export the private key ") + m_key.name);
    if (!self)
        co_return;
    m_asking = false;
    // m_unlocked stays false and m_asking is already reset, so the owner can be asked again.
    if (!confirmed) {
        setProblem(tr("Export needs your login password."));
        co_return;
    }
    m_unlocked = true;
    m_problem.clear();
    Q_EMIT changed();
}

void ExportKeyForm::unlock()
{
    QPointer<ExportKeyForm> self(this);
    startTask("confirming a key export", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->unlockNow();
    });
}

void ExportKeyForm::exportKey()
{
    if (!canExport())
        return;
    std::optional<QString> privateText;
    try {
        // Two different failures: an exception means the read failed, an empty result means no
        // private key is held here.
        privateText = SshKeyVault::software(m_key.fingerprint);
    } catch (const std::exception &error) {
        setProblem(describeConnectionError(error));
        return;
    }
    if (!privateText) {
        setProblem(tr("This device doesn't have the private key."));
        return;
    }
    try {
        // No value asks for an unencrypted file. If this throws, the passphrases stay in their
        // fields for another try.
        m_file = exportSshPrivateKey(*privateText, m_withoutPassphrase ? std::nullopt : std::optional<QString>(m_passphrase));
    } catch (const std::exception &error) {
        setProblem(describeConnectionError(error));
        return;
    }
    m_passphrase.clear();
    m_again.clear();
    m_problem.clear();
    Q_EMIT changed();
}

bool ExportKeyForm::save(const QString &pathOrUrl)
{
    if (!m_file)
        return false;
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    // Data goes to a temporary file that commit() renames into place, so a failed write leaves an
    // existing file at that path intact.
    QSaveFile file(path);
    // The file is the owner's alone from its first byte on.
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(ownerOnly) && file.write(m_file->toUtf8()) >= 0
        && file.commit() && QFile::setPermissions(path, ownerOnly);
    if (!written) {
        setProblem(tr("Couldn't save the file."));
        return false;
    }
    // A successful save clears the message of an earlier failed one, and signals only if there was
    // one.
    if (!m_problem.isEmpty())
        setProblem({});
    return true;
}
