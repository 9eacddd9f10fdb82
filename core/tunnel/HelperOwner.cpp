/*
 * Compares a caller's user id with the one kept in a root-owned file beside the helper. refusal
 * makes the decision and takes the id from readOwner, which yields nothing unless folder, file and
 * content pass its checks. Its uid and privileged arguments come from the caller;
 * holdsCapabilities can supply the second.
 */
#include "core/tunnel/HelperOwner.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool rootsAndClosed(const struct stat &info)
{
    // 022 is the write bit of group and of others: mode 0644 leaves 0 and passes, 0664 leaves 020
    // and fails.
    return info.st_uid == 0 && (info.st_mode & 022) == 0;
}
} // namespace

namespace HelperOwner {

QString ownerFile(const QString &program)
{
    return program + QStringLiteral(".owner");
}

std::optional<uint> readOwner(const QString &program)
{
    struct stat folder {};
    // The folder counts as much as the file, since whoever can write to it could put another file
    // under the same name.
    if (stat(QFile::encodeName(QFileInfo(program).absolutePath()).constData(), &folder) != 0 || !rootsAndClosed(folder))
        return std::nullopt;
    // A symbolic link in the file's place makes open fail. The checks below then use the
    // descriptor, so they describe the very file that is read.
    const int fd = ::open(QFile::encodeName(ownerFile(program)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    char text[32] = {};
    ssize_t size = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && rootsAndClosed(info))
        size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return std::nullopt;
    const QByteArray digits = QByteArray(text, int(size)).trimmed();
    bool ok = false;
    const uint uid = digits.toUInt(&ok);
    // toUInt alone would let a sign through: "1000" and a line break pass, "+1000" does not.
    if (!ok || digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return uid;
}

std::optional<QString> refusal(const QString &program, uint uid, bool privileged)
{
    const bool hasFile = QFileInfo::exists(ownerFile(program));
    if (!hasFile && !privileged)
        return std::nullopt;
    // Root passes before the file is read, so a broken owner file does not stop it.
    if (uid == 0)
        return std::nullopt;
    const auto owner = readOwner(program);
    if (!owner)
        return QStringLiteral("%1 does not say who installed this helper (it must hold one user id and be root's own, "
                              "writable by root only). Install the helper again from Vantle.")
            .arg(ownerFile(program));
    if (*owner != uid)
        return QStringLiteral("This helper was installed for user %1 and runs only for them, not for user %2. "
                              "Install it for yourself from Vantle.")
            .arg(*owner)
            .arg(uid);
    return std::nullopt;
}

QString runningProgram()
{
    char path[4096];
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating zero, so its result sets the length.
    return size > 0 ? QFile::decodeName(QByteArray(path, int(size))) : QString();
}

bool holdsCapabilities()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return true; // cannot tell: treated as privileged, so the owner file decides
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("CapPrm:")) {
            bool ok = false;
            const qulonglong bits = line.mid(7).trimmed().toULongLong(&ok, 16);
            return !ok || bits != 0;
        }
    }
    return true;
}

} // namespace HelperOwner
