/*
 * Decodes the daemon's self-update record member by member through DaemonObject, with the latest
 * attempt nested inside it as a record of its own.
 */
#include "connection/wire/DaemonUpdate.h"

DaemonUpdate::Attempt DaemonUpdate::Attempt::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    Attempt attempt;
    attempt.at = o.optional<qint64>("at");
    attempt.from = o.optional<QString>("from");
    attempt.to = o.optional<QString>("to");
    // The only member an attempt must have: without an outcome the attempt does not read, while
    // the rest may be absent.
    attempt.ok = o.required<bool>("ok");
    attempt.reason = o.optional<QString>("reason");
    attempt.message = o.optional<QString>("message");
    return attempt;
}

DaemonUpdate DaemonUpdate::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    DaemonUpdate update;
    update.automatic = o.required<bool>("auto");
    update.version = o.optional<QString>("version");
    update.available = o.optional<QString>("available");
    update.checkedAt = o.optional<qint64>("checkedAt");
    update.last = o.optional<Attempt>("last");
    return update;
}
