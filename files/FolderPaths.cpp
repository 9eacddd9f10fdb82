/*
 * Resolves typed paths, finds parents and converts drive paths as text alone, without asking the
 * server whether anything exists. PathStyle decides the separator and what counts as a root: "/"
 * for posix, a drive such as "C:\" for windows, and "/C:/" for windowsSftp. The last two functions
 * belong together: one builds the shell command that lists subfolders, the other reads its output.
 */
#include "files/FolderPaths.h"

#include "core/ssh/RemoteScripts.h"
#include "files/FileItem.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
QString trimmed(QString text)
{
    while (!text.isEmpty() && (text.front() == QLatin1Char(' ') || text.front() == QLatin1Char('\t')))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    return text;
}

// Adds the separator only where the folder lacks it: "/" and "etc" give "/etc", "/home" and "me"
// give "/home/me".
QString under(const QString &folder, const QString &rest, QChar separator)
{
    return folder.endsWith(separator) ? folder + rest : folder + separator + rest;
}

QString backslashed(QString text)
{
    return text.replace(QLatin1Char('/'), QLatin1Char('\\'));
}
} // namespace

bool isDrivePath(const QString &path)
{
    // Takes "C:", "C:\x" and "C:/x" but not "C:x", as a separator or the end must follow the
    // colon.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    return drive.match(path).hasMatch();
}

QString sftpPath(const QString &path)
{
    QString result = QLatin1Char('/') + QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Three characters are what a bare drive comes to: "C:" has become "/C:" and ends as "/C:/".
    if (result.size() == 3)
        result += QLatin1Char('/');
    return result;
}

QString resolveTypedPath(const QString &typed, const QString &current, const std::optional<QString> &home)
{
    const QString t = trimmed(typed);
    if (t.isEmpty())
        return current;
    if (t == QLatin1String("~"))
        return home.value_or(current);
    // With no home known, "~/x" falls through and is taken as a name under the current folder.
    if (t.startsWith(QLatin1String("~/")) && home)
        return under(*home, t.mid(2), QLatin1Char('/'));
    if (t.startsWith(QLatin1Char('/')))
        return t;
    return under(current, t, QLatin1Char('/'));
}

QString resolveTypedPath(const QString &typed, const QString &current, const std::optional<QString> &home, PathStyle style)
{
    if (style == PathStyle::posix)
        return resolveTypedPath(typed, current, home);
    const QString t = trimmed(typed);
    if (t.isEmpty())
        return current;
    std::optional<QString> base = home;
    // The home may be in Windows form, and the result has to be an SFTP path: "C:\Users\me"
    // becomes "/C:/Users/me". A home that already starts with "/" is no drive path and stays.
    if (style == PathStyle::windowsSftp && base && isDrivePath(*base))
        base = sftpPath(*base);
    if (t == QLatin1String("~"))
        return base.value_or(current);
    if ((t.startsWith(QLatin1String("~/")) || t.startsWith(QLatin1String("~\\"))) && base) {
        const QString rest = t.mid(2);
        return style == PathStyle::windows ? under(*base, backslashed(rest), QLatin1Char('\\'))
                                           : under(*base, rest, QLatin1Char('/'));
    }
    // Has to come before the joins below, which would put "D:\x" under the current folder.
    if (isDrivePath(t))
        return style == PathStyle::windows ? backslashed(t) : sftpPath(t);
    if (style == PathStyle::windows)
        return under(current, backslashed(t), QLatin1Char('\\'));
    return t.startsWith(QLatin1Char('/')) ? t : under(current, t, QLatin1Char('/'));
}

QString parentPath(const QString &path, PathStyle style)
{
    QString p = path;
    switch (style) {
    case PathStyle::posix: {
        if (p == QLatin1String("/"))
            return p;
        if (p.size() >= 2 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        // "/home/me/" loses its last slash and gives "/home"; "/home" has its slash at 0 and gives
        // "/".
        return slash <= 0 ? QStringLiteral("/") : p.left(slash);
    }
    case PathStyle::windows: {
        // The length check spares "C:\", whose backslash is part of the root.
        if (p.size() >= 4 && p.endsWith(QLatin1Char('\\')))
            p.chop(1);
        const qsizetype slash = p.lastIndexOf(QLatin1Char('\\'));
        if (slash < 0)
            return path;
        const QString parent = p.left(slash);
        // Cutting "C:\Users" leaves "C:", which gets its backslash back. "C:\" comes out as
        // itself, so a drive is its own parent.
        return parent.size() == 2 ? parent + QLatin1Char('\\') : parent;
    }
    case PathStyle::windowsSftp: {
        // "/C:" and "/C:/" are roots here: without the leading slash they are bare drives.
        if (path.size() <= 4 && isDrivePath(path.mid(1)))
            return path;
        if (p.size() >= 2 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        const QString candidate = slash <= 0 ? QStringLiteral("/") : p.left(slash);
        return candidate == QLatin1String("/") ? path : candidate;
    }
    }
    return path;
}

QString subfolderListCommand(const QString &path)
{
    const QString script = QStringLiteral(
        "PATH=/usr/sbin:/usr/bin:/sbin:/bin; export PATH\n"
        "cd -- \"$1\" 2>/dev/null || exit 2; for d in */; do [ -d \"$d\" ] && printf '%s\\n' \"${d%/}\"; done; exit 0");
    // The word "sh" after the script fills $0, so that the path arrives as $1.
    return QStringLiteral("/bin/sh -c ") + QString::fromUtf8(remote::shellQuote(script)) + QStringLiteral(" sh ")
        + QString::fromUtf8(remote::shellQuote(path));
}

QStringList parseSubfolderList(const QString &output)
{
    QStringList names;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (!line.isEmpty() && line != QLatin1String("*"))
            names.append(line);
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return localizedStandardCompare(a, b) < 0; });
    return names;
}
