#include "core/StoreFile.h"

#include "core/AppPaths.h"
#include "core/Log.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
StoreFile::State unreadable(const QString &path, const char *why)
{
    qCWarning(lcStore, "The file %s is unreadable: %s", qPrintable(QFileInfo(path).fileName()), why);
    return StoreFile::State::unreadable;
}
} // namespace

bool StoreFile::present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

StoreFile StoreFile::read(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return StoreFile(State::missing);
    // Checked before opening: opening a pipe would wait for a writer.
    if (!info.isFile())
        return StoreFile(unreadable(path, "not a regular file"));
    if (info.size() > maximumSize)
        return StoreFile(unreadable(path, "larger than any store file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!present(path))
            return StoreFile(State::missing); // removed since the check above
        return StoreFile(unreadable(path, "it could not be opened"));
    }
    // Read in chunks up to one byte past the limit, so that a file growing meanwhile still stops it.
    QByteArray bytes;
    bytes.reserve(info.size());
    while (bytes.size() <= maximumSize) {
        const QByteArray chunk = file.read(std::min<qint64>(1 << 20, maximumSize + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (file.error() != QFileDevice::NoError)
        return StoreFile(unreadable(path, "reading it failed"));
    if (bytes.size() > maximumSize)
        return StoreFile(unreadable(path, "larger than any store file"));
    return StoreFile(State::read, std::move(bytes));
}

bool StoreFile::keepAside(const QString &path)
{
    if (!moveAsideUnreadable(path).isEmpty())
        return true;
    return !present(path);
}
