#include "forwards/SavedForward.h"

#include "core/Json.h"

SavedForward SavedForward::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "forward");
    return SavedForward{json::required<QUuid>(o, "id"), json::required<QUuid>(o, "serverID"), o};
}

QJsonObject SavedForward::toJson() const
{
    QJsonObject o = fields;
    json::put(o, "id", id);
    json::put(o, "serverID", serverID);
    return o;
}
