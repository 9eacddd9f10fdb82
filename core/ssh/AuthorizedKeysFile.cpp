/*
 * Reads and changes the authorized keys file of the account an SSH session is logged in to.
 * Changes go through SFTP: add and remove read the whole file, build its new text and leave the
 * writing to replace, which saves the old text first. Reading has a second way, a shell script
 * whose output fromScript takes apart by the marker both were given. Lines are compared through
 * keyOf, by key type and data alone, so comments and options do not make another key. Failures are
 * thrown, as KeyLockout when a removal could shut the user out.
 */
#include "core/ssh/AuthorizedKeysFile.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/KeyLockout.h"
#include "core/ssh/SshIo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <libssh/sftp.h>

#include <fcntl.h>
#include <memory>

namespace authorized_keys {
namespace {
// Bounds what is held in memory. Both ways of reading refuse a larger file rather than return part
// of it, since add and remove write back what was read.
constexpr qsizetype maxFileBytes = 4 * 1024 * 1024;

QString authorizedKeysFileText(const char *text)
{
    return QCoreApplication::translate("SshSession", text);
}

bool isKeyType(const QString &word)
{
    static const QStringList exact = {QStringLiteral("ssh-ed25519"),
                                      QStringLiteral("ssh-rsa"),
                                      QStringLiteral("ssh-dss"),
                                      QStringLiteral("ecdsa-sha2-nistp256"),
                                      QStringLiteral("ecdsa-sha2-nistp384"),
                                      QStringLiteral("ecdsa-sha2-nistp521"),
                                      QStringLiteral("sk-ssh-ed25519@openssh.com"),
                                      QStringLiteral("sk-ecdsa-sha2-nistp256@openssh.com")};
    return exact.contains(word) || (word.endsWith(QLatin1String("-cert-v01@openssh.com")) && !word.contains(QLatin1Char(' ')));
}

// The line from its key type on, skipping options (which may quote spaces).
QString fromKeyType(const QString &line)
{
    const QString first = line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('\t'), 0, 0);
    if (isKeyType(first))
        return line;
    // The first blank outside quotes ends the options. In command="echo hi" ssh-rsa AAAA the blank
    // after echo is passed over, and the text from ssh-rsa on is returned. What is returned need
    // not start with a key type; the callers check that.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Inside quotes a backslash takes the next character with it, so an escaped quote does not
        // end the quoted text.
        if (c == QLatin1Char('\\') && quoted) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            // Only the spacing before the key type goes: the line's length less this text's is
            // where the options end.
            while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
                ++i;
            return line.mid(i);
        }
    }
    return {};
}

struct SftpFree {
    void operator()(sftp_session s) const { sftp_free(s); }
};
using SftpPtr = std::unique_ptr<std::remove_pointer_t<sftp_session>, SftpFree>;

CoreError sftpError(sftp_session sftp, ssh_session session, const QString &what)
{
    const QString detail = sshErrorText(session);
    qCWarning(lcSsh) << what << "failed:" << sftp_get_error(sftp) << detail;
    return CoreError::failed(
        authorizedKeysFileText("%1 failed on the server: %2")
            .arg(what, detail.isEmpty() ? authorizedKeysFileText("SFTP error %1").arg(sftp_get_error(sftp)) : detail));
}

SftpPtr openSftp(ssh_session session)
{
    sftp_session sftp = sftp_new(session);
    if (!sftp)
        throw CoreError::failed(
            authorizedKeysFileText("The server's file service (SFTP) couldn't be opened: %1").arg(sshErrorText(session)));
    // Owned before sftp_init, so a failed start frees it as well. The SSH session stays the
    // caller's.
    SftpPtr owned(sftp);
    if (sftp_init(sftp) != SSH_OK)
        throw CoreError::failed(
            authorizedKeysFileText("The server's file service (SFTP) couldn't be started: %1").arg(sshErrorText(session)));
    return owned;
}

// The file's text, or none when it does not exist.
std::optional<QByteArray> readFile(sftp_session sftp, ssh_session session, const char *path)
{
    sftp_file f = sftp_open(sftp, path, O_RDONLY, 0);
    if (!f) {
        // A missing file is an answer, not a failure, and differs from an empty one: replace makes
        // a backup only when there was a file.
        if (sftp_get_error(sftp) == SSH_FX_NO_SUCH_FILE)
            return std::nullopt;
        throw sftpError(sftp, session, authorizedKeysFileText("Reading the authorized keys"));
    }
    QByteArray content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = sftp_read(f, buffer, sizeof buffer);
        if (n < 0) {
            sftp_close(f);
            throw sftpError(sftp, session, authorizedKeysFileText("Reading the authorized keys"));
        }
        if (n == 0)
            break;
        content.append(buffer, qsizetype(n));
        if (content.size() > maxFileBytes) {
            sftp_close(f);
            throw CoreError::failed(authorizedKeysFileText("The authorized keys file is too large to change safely."));
        }
    }
    sftp_close(f);
    return content;
}

// Writes a new file that must not exist yet.
void writeNewFile(sftp_session sftp, ssh_session session, const QByteArray &path, const QByteArray &content, mode_t mode)
{
    // O_EXCL makes the open fail if the name is taken, so no existing file is overwritten and the
    // unlinks below are of a file made here.
    sftp_file f = sftp_open(sftp, path.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (!f)
        throw sftpError(sftp, session, authorizedKeysFileText("Writing %1").arg(QString::fromUtf8(path)));
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = sftp_write(f, content.constData() + done, size_t(std::min<qsizetype>(content.size() - done, 32768)));
        if (n <= 0) {
            sftp_close(f);
            sftp_unlink(sftp, path.constData());
            throw sftpError(sftp, session, authorizedKeysFileText("Writing %1").arg(QString::fromUtf8(path)));
        }
        done += n;
    }
    // The close is checked too, since a server may report a failed write only then; a file that
    // may be incomplete is removed.
    if (sftp_close(f) != SSH_OK) {
        sftp_unlink(sftp, path.constData());
        throw sftpError(sftp, session, authorizedKeysFileText("Writing %1").arg(QString::fromUtf8(path)));
    }
}

QByteArray uniqueSuffix()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1() + '-'
        + QByteArray::number(QRandomGenerator::system()->generate() % 1000000);
}

// Replaces the authorized keys with `content`, keeping the old text as a backup first.
// Returns the backup's path (none when there was no file).
std::optional<QString> replace(sftp_session sftp, ssh_session session, const std::optional<QByteArray> &old,
                               const QByteArray &content)
{
    mode_t mode = 0600;
    bool isLink = false;
    // lstat looks at the name itself, so a link shows as a link. With stat it would go unnoticed,
    // and the rename below would put a plain file in its place.
    if (sftp_attributes attributes = sftp_lstat(sftp, file)) {
        isLink = attributes->type == SSH_FILEXFER_TYPE_SYMLINK;
        if (attributes->flags & SSH_FILEXFER_ATTR_PERMISSIONS)
            mode = attributes->permissions & 07777;
        sftp_attributes_free(attributes);
    }
    std::optional<QString> backup;
    // Written before the file itself is touched, so the old text is still on the server if a later
    // step fails. If the backup fails, the file is left as it was.
    if (old) {
        const QByteArray backupPath = QByteArray(file) + ".vantle-backup-" + uniqueSuffix();
        writeNewFile(sftp, session, backupPath, *old, 0600);
        backup = QString::fromUtf8(backupPath);
    }
    if (isLink) {
        // A linked file is changed where it lives, so the link stays.
        sftp_file f = sftp_open(sftp, file, O_WRONLY | O_TRUNC, 0);
        if (!f)
            throw sftpError(sftp, session, authorizedKeysFileText("Writing the authorized keys"));
        qsizetype done = 0;
        while (done < content.size()) {
            const ssize_t n = sftp_write(f, content.constData() + done,
                                         size_t(std::min<qsizetype>(content.size() - done, 32768)));
            if (n <= 0) {
                sftp_close(f);
                throw sftpError(sftp, session, authorizedKeysFileText("Writing the authorized keys"));
            }
            done += n;
        }
        sftp_close(f);
        return backup;
    }
    // The new text is written whole under another name beside the file and then renamed, so a
    // login never reads half of it.
    const QByteArray temporary = QByteArray(file) + ".vantle-new-" + uniqueSuffix();
    writeNewFile(sftp, session, temporary, content, mode);
    if (sftp_rename(sftp, temporary.constData(), file) != SSH_OK) {
        // Servers without atomic replacement refuse to rename over a file.
        if (!old || sftp_unlink(sftp, file) != SSH_OK || sftp_rename(sftp, temporary.constData(), file) != SSH_OK) {
            // Built before the unlink, which would replace the SFTP error it reports.
            const CoreError error = sftpError(sftp, session, authorizedKeysFileText("Replacing the authorized keys"));
            sftp_unlink(sftp, temporary.constData());
            throw error;
        }
    }
    return backup;
}

void ensureSshFolder(sftp_session sftp, ssh_session session)
{
    // stat follows links, so a linked .ssh folder counts as present. A new one gets 0700, because
    // sshd by default refuses keys from a folder that others may write to.
    if (sftp_attributes attributes = sftp_stat(sftp, ".ssh")) {
        sftp_attributes_free(attributes);
        return;
    }
    if (sftp_mkdir(sftp, ".ssh", 0700) != SSH_OK)
        throw sftpError(sftp, session, authorizedKeysFileText("Making the .ssh folder"));
}
} // namespace

// Gives the type and data with one space between, or an empty string for comments and lines
// without a recognised key. Both no-pty ssh-ed25519 AAAA laptop and ssh-ed25519 AAAA desk give
// ssh-ed25519 AAAA, so they count as the same key.
QString keyOf(const QString &line)
{
    if (line.trimmed().startsWith(QLatin1Char('#')))
        return {};
    const QStringList parts =
        fromKeyType(line.trimmed()).split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
    if (parts.size() < 2 || !isKeyType(parts[0]))
        return {};
    return parts[0] + QLatin1Char(' ') + parts[1];
}

AuthorizedKey readLine(const QString &line)
{
    AuthorizedKey entry;
    entry.line = line;
    const QString rest = fromKeyType(line);
    // What fromKeyType dropped from the front is the options: for no-pty ssh-ed25519 AAAA my
    // laptop the options are no-pty and the comment is my laptop.
    const QString options = line.left(line.size() - rest.size()).trimmed();
    const QRegularExpression space(QStringLiteral("[ \\t]+"));
    const QStringList parts = rest.split(space, Qt::SkipEmptyParts);
    if (!parts.isEmpty() && isKeyType(parts[0])) {
        entry.keyType = parts[0];
        if (!options.isEmpty())
            entry.options = options;
        if (parts.size() >= 2) {
            // The comment keeps its own spacing: everything after the key's data.
            const qsizetype data = rest.indexOf(parts[1], parts[0].size());
            const QString comment = rest.mid(data + parts[1].size()).trimmed();
            if (!comment.isEmpty())
                entry.comment = comment;
        }
    } else {
        // A line that is not understood is still listed, under its first word and without options
        // or fingerprint, so the caller sees that it is there.
        entry.keyType = line.section(space, 0, 0);
    }
    const QString key = keyOf(line);
    if (!key.isEmpty())
        entry.fingerprint = sshKeyFingerprint(key);
    return entry;
}

QList<AuthorizedKey> parse(const QByteArray &content)
{
    QList<AuthorizedKey> out;
    for (const QByteArray &raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        out.append(readLine(line));
    }
    return out;
}

// Throws unless the line is one plain key without options: its first word must be a key type other
// than a certificate's, and the key must yield a fingerprint. A line break inside would put a
// second line into the file, with whatever it says.
void checkPublicLine(const QString &line)
{
    const QString trimmed = line.trimmed();
    // Checked on the line as given: trimming would hide a line break at either end.
    const bool oneLine = !line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')) && !line.contains(QChar(0))
        && !line.contains(QChar(0x2028)) && !line.contains(QChar(0x2029));
    const QString type = trimmed.section(QLatin1Char(' '), 0, 0);
    if (!oneLine || !isKeyType(type) || type.endsWith(QLatin1String("-cert-v01@openssh.com")) || !sshKeyFingerprint(trimmed))
        throw CoreError::failed(authorizedKeysFileText("This isn't a public key line that can be added to a server."));
}

QList<AuthorizedKey> read(ssh_session session)
{
    auto sftp = openSftp(session);
    const auto content = readFile(sftp.get(), session, file);
    return content ? parse(*content) : QList<AuthorizedKey>{};
}

QByteArray freshMarker()
{
    // Two random 64-bit numbers, so that neither start-up output nor the file's own text matches
    // the marker by chance.
    return "vantle-keys-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16)
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

// The script prints the marker with "none" and ends, or the marker with "file" followed by the
// file's bytes unchanged. exec makes cat's exit status the script's, which fromScript checks.
QByteArray readScript(const QByteArray &marker)
{
    // The marker is this side's own letters and digits; nothing from the server goes in.
    // From the login's home folder, where the file service starts too.
    return "if [ -n \"${HOME:-}\" ]; then cd \"$HOME\" || exit 1; fi\n"
           "f="
        + QByteArray(file)
        + "\n"
          "if [ ! -e \"$f\" ]; then printf '%s none\\n' "
        + marker
        + "; exit 0; fi\n"
          "printf '%s file\\n' "
        + marker
        + "\n"
          "exec cat -- \"$f\"\n";
}

qsizetype readScriptLimit()
{
    // The extra bytes leave room for the marker line, at most 50 bytes, and for lines that
    // start-up files print ahead of it.
    return maxFileBytes + 256;
}

// An empty list means that there is no file or no key in it. No value means that neither marker
// line came, so the script gave no answer.
std::optional<QList<AuthorizedKey>> fromScript(const CommandResult &result, bool tooMuch, const QByteArray &marker)
{
    const QByteArray &out = result.stdOut;
    // Where the output after a line that is `line` alone begins; start-up files may print lines
    // of their own before it.
    const auto after = [&out](const QByteArray &line) -> qsizetype {
        if (out.startsWith(line))
            return line.size();
        // If the output is "hi", a line break and then "M file" with its break (7 bytes), the
        // first break is found at 2 and the text after the line starts at 2 + 1 + 7 = 10.
        const qsizetype found = out.indexOf('\n' + line);
        return found < 0 ? -1 : found + 1 + line.size();
    };
    const qsizetype start = after(marker + " file\n");
    if (start < 0) {
        if (after(marker + " none\n") >= 0)
            return QList<AuthorizedKey>{};
        if (tooMuch)
            throw CoreError::failed(authorizedKeysFileText("The authorized keys file is too large to change safely."));
        return std::nullopt;
    }
    const QByteArray content = out.mid(start);
    if (tooMuch || content.size() > maxFileBytes)
        throw CoreError::failed(authorizedKeysFileText("The authorized keys file is too large to change safely."));
    // cat can fail after the marker was printed, for instance without the right to read the file;
    // returning an empty list would then be wrong.
    if (!result.succeeded()) {
        // The server's own words, one line of them, and only so many.
        QString detail = QString::fromUtf8(result.stdErr).trimmed().section(QLatin1Char('\n'), 0, 0).left(300);
        if (detail.isEmpty())
            detail = authorizedKeysFileText("exit status %1").arg(result.exitStatus);
        qCWarning(lcSsh) << "reading the authorized keys failed:" << detail;
        throw CoreError::failed(authorizedKeysFileText("%1 failed on the server: %2")
                                    .arg(authorizedKeysFileText("Reading the authorized keys"), detail));
    }
    return parse(content);
}

AuthorizedKeyChange add(ssh_session session, const QString &line)
{
    checkPublicLine(line);
    const QString wanted = line.trimmed();
    const QString key = keyOf(wanted);
    auto sftp = openSftp(session);
    ensureSshFolder(sftp.get(), session);
    const auto old = readFile(sftp.get(), session, file);
    // Raw lines, not parsed ones, so that comments, blank lines and unknown text go back as they
    // were.
    const QList<QByteArray> rawLines = old ? old->split('\n') : QList<QByteArray>{};
    // The same key on a plain line under another comment: that line takes the new text (a key is
    // renamed on the server this way). A restricted line of the key is left as it is.
    qsizetype plain = -1;
    bool restricted = false;
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        const QString text = QString::fromUtf8(rawLines[i]).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || keyOf(text) != key)
            continue;
        // An exact match ends the search without writing, even if another plain line of the key
        // came earlier.
        if (text == wanted)
            return AuthorizedKeyChange{QStringLiteral("already_present"), QString::fromLatin1(file), std::nullopt};
        // The first plain line is the one that takes the new text; later ones of the same key
        // stay. If the key is only on restricted lines nothing is written, since a plain line
        // beside them would let the key in without the restrictions.
        if (readLine(text).options)
            restricted = true;
        else if (plain < 0)
            plain = i;
    }
    QByteArray content;
    QString status;
    if (plain >= 0) {
        QList<QByteArray> changed = rawLines;
        changed[plain] = wanted.toUtf8();
        // split leaves an empty last piece when the file ends in a line break, so join gives that
        // break back.
        content = changed.join('\n');
        status = QStringLiteral("replaced");
    } else if (restricted) {
        return AuthorizedKeyChange{QStringLiteral("already_present"), QString::fromLatin1(file), std::nullopt};
    } else {
        content = old.value_or(QByteArray());
        // Without this the new key would run on from the last line and spoil both.
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
        content += wanted.toUtf8() + '\n';
        status = QStringLiteral("added");
    }
    const auto backup = replace(sftp.get(), session, old, content);
    return AuthorizedKeyChange{status, QString::fromLatin1(file), backup};
}

AuthorizedKeyChange remove(ssh_session session, const QString &line, bool anyway, const QString &loginKey)
{
    const QString key = keyOf(line);
    if (key.isEmpty())
        throw CoreError::failed(authorizedKeysFileText("This isn't a public key line."));
    // Needs no look at the file, so it comes before SFTP is opened. With an empty `loginKey` there
    // is nothing to compare.
    if (!anyway && !loginKey.isEmpty() && keyOf(loginKey) == key)
        throw KeyLockout(
            KeyLockout::Reason::loginKey,
            authorizedKeysFileText("This is the key this connection logged in with; removing it could lock you out."));
    auto sftp = openSftp(session);
    const auto old = readFile(sftp.get(), session, file);
    if (!old)
        return AuthorizedKeyChange{QStringLiteral("not_present"), QString::fromLatin1(file), std::nullopt};
    QByteArray content;
    bool found = false;
    bool othersLeft = false;
    for (const QByteArray &raw : old->split('\n')) {
        const QString text = QString::fromUtf8(raw).trimmed();
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('#'))) {
            // Each line of the key goes, restricted ones too.
            if (keyOf(text) == key) {
                found = true;
                continue;
            }
            // Only lines with a recognised key count as a way left to log in; comments and unknown
            // lines do not.
            othersLeft = othersLeft || !keyOf(text).isEmpty();
        }
        content += raw + '\n';
    }
    if (!found)
        return AuthorizedKeyChange{QStringLiteral("not_present"), QString::fromLatin1(file), std::nullopt};
    if (!anyway && !othersLeft)
        throw KeyLockout(
            KeyLockout::Reason::lastKey,
            authorizedKeysFileText("This is the last key that can log in here; without it, only a password can, if the server "
                                   "takes one."));
    // split gives an empty piece after the last line break, and the loop above adds a break to
    // that as well, so the text can end in one too many. Breaks at the end are cut to one, which
    // also drops blank lines there. A lone break, left when no other text remains, becomes an
    // empty file.
    while (content.endsWith("\n\n"))
        content.chop(1);
    if (content == "\n")
        content.clear();
    const auto backup = replace(sftp.get(), session, old, content);
    return AuthorizedKeyChange{QStringLiteral("removed"), QString::fromLatin1(file), backup};
}
} // namespace authorized_keys
