/*
 * Picks a free path in a folder for a suggested file name. The name is cut to its last component
 * and passed through safeFileName, then freePath tries it and after it the numbered variants,
 * until one is free or proves to lie outside the folder.
 */
#include "chat/reply/UniqueFileURL.h"

#include "core/SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The last path component of a suggested name, without NUL characters.
QString lastComponent(QString name)
{
    name.remove(QChar(u'\0'));
    // Both slash kinds separate on every platform, so "a\b/c.txt" gives "c.txt".
    static const QRegularExpression separators(QStringLiteral(R"([/\\])"));
    const QStringList parts = name.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

QString standardized(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

std::optional<QUrl> uniqueFileURL(const QString &suggested, const QUrl &folder, bool spaced, const QSet<QUrl> &avoid)
{
    const QString last = lastComponent(suggested);
    if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral(".."))
        return std::nullopt;
    const QString name = safeFileName(last);
    const QString base = QDir::cleanPath(folder.toLocalFile());
    // A folder URL that isn't a local file has no local path; going on would build paths from the
    // root.
    if (base.isEmpty())
        return std::nullopt;

    // Claimed destinations are cleaned the same way as the candidates, so that the comparison of
    // plain strings below can match them.
    QSet<QString> taken;
    for (const QUrl &url : avoid)
        taken.insert(standardized(url));

    const auto freePath = [&](const QString &fileName) -> std::optional<QString> {
        const QString path = QDir::cleanPath(base + QLatin1Char('/') + fileName);
        if (QFileInfo(path).absolutePath() != QFileInfo(base).absoluteFilePath())
            return std::nullopt;
        // exists() follows links and is false for a link whose target is gone, so links are
        // checked on their own and count as taken.
        const QFileInfo info(path);
        if (taken.contains(path) || info.exists() || info.isSymLink())
            return std::nullopt;
        return path;
    };

    if (const auto path = freePath(name))
        return QUrl::fromLocalFile(*path);

    // The extension is the text after the last dot, unless that dot starts the name or ends it.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".profile" and "name." have no extension and get the number at their end. "a.tar.gz" splits
    // at its last dot and becomes "a.tar 2.gz" when spaced.
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot + 1) : QString();
    for (qint64 number = spaced ? 2 : 1;; ++number) {
        QString variant = spaced ? stem + QLatin1Char(' ') + QString::number(number)
                                 : stem + QStringLiteral(" (") + QString::number(number) + QLatin1Char(')');
        if (hasExtension)
            variant += QLatin1Char('.') + extension;
        if (const auto path = freePath(variant))
            return QUrl::fromLocalFile(*path);
        // A name that can never be inside the folder is refused rather than counted up forever.
        if (QFileInfo(QDir::cleanPath(base + QLatin1Char('/') + variant)).absolutePath() != QFileInfo(base).absoluteFilePath())
            return std::nullopt;
    }
}
