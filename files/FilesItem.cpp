/*
 * Turns saved files views and their parts to and from JSON, picks the title a view is shown under
 * and orders the rows of a pane. Reading is nested: a view reads its two places, and a place reads
 * its location and sort. Writing uses the same member names as reading, which makes each name part
 * of the saved format. Ordering goes through inOrder, which settles folders first and leaves the
 * chosen column to compare.
 */
#include "files/FilesItem.h"

#include "core/Json.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
// These texts are stored, and FileSort::fromJson matches them one by one, so a new column has to
// be added in both places.
QString columnText(FileSort::Column column)
{
    switch (column) {
    case FileSort::Column::name:
        return QStringLiteral("name");
    case FileSort::Column::size:
        return QStringLiteral("size");
    case FileSort::Column::modified:
        return QStringLiteral("modified");
    case FileSort::Column::mode:
        return QStringLiteral("mode");
    }
    return QStringLiteral("name");
}
} // namespace

FileSort FileSort::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "sort");
    const QString column = json::required<QString>(o, "column");
    FileSort sort;
    if (column == QLatin1String("name"))
        sort.column = Column::name;
    else if (column == QLatin1String("size"))
        sort.column = Column::size;
    else if (column == QLatin1String("modified"))
        sort.column = Column::modified;
    else if (column == QLatin1String("mode"))
        sort.column = Column::mode;
    else
        json::fail(QStringLiteral("unknown sort column \"%1\"").arg(column));
    sort.ascending = json::required<bool>(o, "ascending");
    return sort;
}

QJsonObject FileSort::toJson() const
{
    return QJsonObject{{QStringLiteral("column"), columnText(column)}, {QStringLiteral("ascending"), ascending}};
}

FilesPlace FilesPlace::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "place");
    return FilesPlace{json::required<FileLocation>(o, "location"), json::optional<QString>(o, "path"),
                      json::optional<FileSort>(o, "sort")};
}

QJsonObject FilesPlace::toJson() const
{
    QJsonObject o;
    json::put(o, "location", location);
    json::put(o, "path", path);
    json::put(o, "sort", sort);
    return o;
}

QString FilesItem::title() const
{
    if (!fromChat || renamed.value_or(false))
        return name;
    const QString path = right.path.value_or(QString());
    if (path.isEmpty())
        return QCoreApplication::translate("FilesItem", "Home");
    if (path == QLatin1String("/"))
        return path;
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/srv/www/" splits into "srv" and "www" and shows "www"; a path of slashes alone, such as
    // "//", leaves no piece and falls back to the name.
    return pieces.isEmpty() ? name : pieces.last();
}

FilesItem FilesItem::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "files view");
    FilesItem item;
    item.id = json::required<QUuid>(o, "id");
    item.serverID = json::required<QUuid>(o, "serverID");
    item.name = json::required<QString>(o, "name");
    item.left = json::required<FilesPlace>(o, "left");
    item.right = json::required<FilesPlace>(o, "right");
    item.createdAt = json::required<Date>(o, "createdAt");
    // The last three members are optional, so a view stored without them still reads.
    item.fromChat = json::optional<QString>(o, "fromChat");
    item.renamed = json::optional<bool>(o, "renamed");
    item.openingID = json::optional<QString>(o, "openingID");
    return item;
}

QJsonObject FilesItem::toJson() const
{
    QJsonObject o;
    json::put(o, "id", id);
    json::put(o, "serverID", serverID);
    json::put(o, "name", name);
    json::put(o, "left", left);
    json::put(o, "right", right);
    json::put(o, "createdAt", createdAt);
    json::put(o, "fromChat", fromChat);
    json::put(o, "renamed", renamed);
    json::put(o, "openingID", openingID);
    return o;
}

int FileSort::compare(Column column, const FileItem &a, const FileItem &b)
{
    // Compares with < alone, so one helper serves sizes, seconds and permission bits without a
    // subtraction that could overflow.
    const auto three = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (column) {
    case Column::name:
        return localizedStandardCompare(a.name, b.name);
    case Column::size:
        return three(a.size, b.size);
    case Column::modified:
        // -1e300 seconds lies before any real date, so undated items come first when ascending and
        // last when descending; two undated ones compare equal and go on to the name.
        return three(a.modified ? a.modified->secondsSinceReferenceDate : -1e300,
                     b.modified ? b.modified->secondsSinceReferenceDate : -1e300);
    case Column::mode:
        return three(a.mode.value_or(0), b.mode.value_or(0));
    }
    return 0;
}

bool FileSort::inOrder(const FileItem &a, const FileItem &b) const
{
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    const int order = compare(column, a, b);
    if (order != 0)
        return ascending ? order < 0 : order > 0;
    // Ties go by name in both directions: files "a" and "b" of 5 bytes each keep "a" first even
    // when sizes descend. Items whose names are equal too give false both ways round, which a
    // sort's comparison must do.
    return localizedStandardCompare(a.name, b.name) < 0;
}
