/*
 * Fills a FileItem from a server's entry and holds the rules for paths, names and order that
 * listings share. The path functions work on the text alone: they follow no links and need nothing
 * to exist. Sorting runs from sortListing through listingOrder, which puts folders first, to
 * localizedStandardCompare for the names.
 */
#include "files/FileItem.h"

#include "core/ssh/FileEntry.h"
#include "core/ssh/RemoteNames.h"

#include <QStringList>

#include <algorithm>

FileItem FileItem::fromEntry(const FileEntry &entry)
{
    FileItem item;
    item.name = entry.name;
    item.path = entry.path;
    item.isFolder = entry.isFolder;
    item.isLink = entry.kind == FileEntry::Kind::link;
    item.size = entry.size;
    // An entry without a time leaves modified unset instead of showing the start of the Unix
    // epoch.
    if (entry.modified)
        item.modified = Date::fromUnix(double(*entry.modified));
    item.mode = entry.mode;
    item.uid = entry.uid;
    item.gid = entry.gid;
    return item;
}

QString fileName(const QString &path)
{
    QString trimmed = path;
    if (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QStringList pieces = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/a/b/" gives "b". For "/" there are no pieces, so the text itself comes back.
    return pieces.isEmpty() ? trimmed : pieces.last();
}

QString normalizedPath(const QString &path)
{
    QStringList kept;
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // A ".." with nothing before it is dropped, so the result never climbs above the root:
            // "/../a" becomes "/a", and "/a/./b/../c" becomes "/a/c". A relative path gains a
            // leading "/".
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

QString parentFolder(const QString &path)
{
    QString trimmed = path;
    if (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // Position 0 is an item directly in the root, -1 a text without any slash; both give "/".
    // "/a/b/" loses its last slash first and gives "/a".
    if (slash <= 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

QString joinedPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QList<std::pair<QString, QString>> pathCrumbs(const QString &path)
{
    QList<std::pair<QString, QString>> crumbs{{QStringLiteral("/"), QStringLiteral("/")}};
    QString running;
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // "/var/log" yields ("/", "/"), ("var", "/var") and ("log", "/var/log"), so each step
        // carries a path that can be opened by itself.
        running += QLatin1Char('/') + piece;
        crumbs.append({piece, running});
    }
    return crumbs;
}

QString permissionString(std::optional<quint32> mode, bool isFolder, bool isLink)
{
    if (!mode)
        return {};
    QString text = isLink ? QStringLiteral("l") : isFolder ? QStringLiteral("d") : QStringLiteral("-");
    static const char letters[] = "rwxrwxrwx";
    // 0400 is the owner's read bit, and each shift moves one letter to the right, down to 0001.
    // Mode 0640 gives "rw-r-----". Bits above these nine are not shown.
    for (int i = 0; i < 9; ++i)
        text += (*mode & (0400u >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return text;
}

QString asSentence(QString text)
{
    if (!text.isEmpty() && text[0].isLower())
        text[0] = text[0].toUpper();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))
        && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

static inline bool isListingDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 ? (u >= u'0' && u <= u'9') : c.isDigit();
}

QString localFileName(const QString &listedName)
{
    // Bytes of the server's name that are not UTF-8 become replacement characters here.
    const QString name = remote_names::shown(fileName(listedName));
    // Tested on the text after conversion, as that is what becomes the file name. The slash test
    // matters because fileName returns "/" unchanged for the root.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return QStringLiteral("file");
    return name;
}

// Returns -1, 0 or 1. "file2" comes before "file10": the letters match, then the runs "2" and "10"
// are compared as numbers.
int localizedStandardCompare(const QString &a, const QString &b)
{
    // Letter case ignored and runs of digits compared by their value, the same in every locale.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isListingDigit(a[i]) && isListingDigit(b[j])) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && isListingDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isListingDigit(b[ej]))
                ++ej;
            QStringView x = QStringView(a).mid(i, ei - i);
            QStringView y = QStringView(b).mid(j, ej - j);
            // Leading zeros do not count, but one digit is kept, so "000" becomes "0" and "007"
            // equals "7".
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            // With the zeros gone the longer run is the larger number, and runs of equal length
            // compare digit by digit. Nothing is converted to an integer, so a run of any length
            // works without overflow.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0)
                return c < 0 ? -1 : 1;
            // Equal numbers may differ in length, as in "a01" and "a1", so each index skips its
            // own run and the two can drift apart.
            i = ei;
            j = ej;
            continue;
        }
        char16_t p = a[i].unicode();
        char16_t q = b[j].unicode();
        if (p < 0x80 && q < 0x80) {
            // Most names are plain ASCII: folding their case needs no table.
            if (p >= u'A' && p <= u'Z')
                p += 32;
            if (q >= u'A' && q <= u'Z')
                q += 32;
        } else {
            p = a[i].toCaseFolded().unicode();
            q = b[j].toCaseFolded().unicode();
        }
        if (p != q)
            return p < q ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is the beginning of the other as far as this order sees; the shorter rest comes
    // first, "a" before "ab".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

bool listingOrder(const FileItem &a, const FileItem &b)
{
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    return localizedStandardCompare(a.name, b.name) < 0;
}

void sortListing(QList<FileItem> &items)
{
    // Stable, because different names can compare equal, such as "A1" and "a01"; these keep the
    // order in which they came.
    std::stable_sort(items.begin(), items.end(), listingOrder);
}
