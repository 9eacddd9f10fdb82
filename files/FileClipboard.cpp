#include "files/FileClipboard.h"

#include "core/AppInfo.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

FileDragPayload FileDragPayload::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "payload");
    if (!o.contains(QStringLiteral("location")) || !o.contains(QStringLiteral("paths")))
        json::fail(QStringLiteral("A file payload needs \"location\" and \"paths\"."));
    FileDragPayload payload;
    payload.location = FileLocation::fromJson(o.value(QStringLiteral("location")));
    for (const QJsonValue &path : json::read<QJsonArray>(o.value(QStringLiteral("paths")), "paths"))
        payload.paths.append(json::read<QString>(path, "path"));
    return payload;
}

QJsonObject FileDragPayload::toJson() const
{
    return QJsonObject{{QStringLiteral("location"), location.toJson()},
                       {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
}

QByteArray FileDragPayload::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

QString fileReferenceType()
{
    return QStringLiteral("application/x-") + AppInfo::bundleIdentifier() + QStringLiteral(".file-ref");
}

void FileClipboard::write(const QList<FileItem> &items, const FileLocation &location)
{
    m_items = items;
    m_location = location;
    QStringList paths;
    for (const FileItem &item : items)
        paths.append(item.path);
    m_written = paths.join(QLatin1Char('\n'));
    if (writeText)
        writeText(m_written);
}

std::optional<std::pair<FileLocation, QList<FileItem>>> FileClipboard::read() const
{
    if (!m_location || m_items.isEmpty())
        return std::nullopt;
    if (readText && readText() != m_written)
        return std::nullopt;
    return std::make_pair(*m_location, m_items);
}

FileClipboard &FileClipboard::shared()
{
    static FileClipboard clipboard;
    return clipboard;
}
