/*
 * Converts a location to and from a JSON object whose single known key tells its kind; toJson
 * writes what fromJson accepts.
 */
#include "files/FileLocation.h"

#include "core/Json.h"

FileLocation FileLocation::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "location");
    const bool here = o.contains(QStringLiteral("thisDevice"));
    const bool server = o.contains(QStringLiteral("server"));
    // Equal flags mean both keys or neither, and both cases are refused. Other keys do not count.
    if (here == server)
        json::fail(QStringLiteral("Invalid number of keys found, expected one."));
    if (here) {
        // Read only to have the value checked as an object; its content is ignored.
        json::read<QJsonObject>(o.value(QStringLiteral("thisDevice")), "thisDevice");
        return thisDevice();
    }
    const QJsonObject inner = json::read<QJsonObject>(o.value(QStringLiteral("server")), "server");
    return FileLocation::server(json::required<QUuid>(inner, "_0"));
}

QJsonObject FileLocation::toJson() const
{
    if (!serverID)
        return QJsonObject{{QStringLiteral("thisDevice"), QJsonObject()}};
    return QJsonObject{{QStringLiteral("server"), QJsonObject{{QStringLiteral("_0"), uuidText(*serverID)}}}};
}
