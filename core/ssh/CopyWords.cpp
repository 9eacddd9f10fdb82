/*
 * Supplies the wording and path handling that the parts of a copy share: texts go through one
 * translation context, and a failed local call's errno becomes a thrown CoreError.
 */
#include "core/ssh/CopyWords.h"

#include "core/Errors.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace copy_words {
QString text(const char *source)
{
    return QCoreApplication::translate("FileCopy", source);
}

void failLocal(const QString &what, const QString &path, int error)
{
    if (error == EACCES || error == EPERM)
        throw CoreError::failed(text("Permission denied: %1 (%2)").arg(what, path));
    throw CoreError::failed(text("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

QString folderOf(const QString &path)
{
    QString trimmed = path;
    // Drops one trailing slash so that "/a/b/" gives "/a", as "/a/b" does; "/" alone is left
    // whole.
    if (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}
} // namespace copy_words
