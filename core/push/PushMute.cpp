/*
 * Shares the end of the mute through a small JSON file and works out the ends themselves. save and
 * load use the same path and key, and quiets compares a loaded end with the current time.
 */
#include "core/push/PushMute.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Log.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString muteFilePath()
{
    return AppPaths::appSupport() + QStringLiteral("/push-mute.json");
}
const QString untilKey = QStringLiteral("mutedUntil");
} // namespace

namespace PushMute {

void save(const std::optional<Date> &until)
{
    // Without an end the file becomes an empty object, which load() reads as not muted.
    QJsonObject o;
    if (until)
        o.insert(untilKey, until->secondsSinceReferenceDate);
    try {
        writeFileAtomically(muteFilePath(), QJsonDocument(o).toJson(QJsonDocument::Compact));
    } catch (const std::exception &error) {
        // The helper keeps the end it read last; the app's own setting still holds the new one.
        qCWarning(lcPush, "the mute couldn't be shared with the notification helper: %s", qUtf8Printable(errorText(error)));
    }
}

std::optional<Date> load()
{
    QFile file(muteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Broken JSON gives an empty object, so it ends up as none, like a missing key.
    const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(untilKey);
    if (!value.isDouble())
        return std::nullopt;
    return Date::fromReference(value.toDouble());
}

Date nextMorning(const Date &after, const QTimeZone &zone)
{
    const QDateTime local = after.toQDateTime().toTimeZone(zone);
    QDateTime morning(local.date(), QTime(8, 0), zone);
    // At exactly 08:00 the result is the next day. Adding a calendar day instead of 24 hours keeps
    // it at 08:00 across a clock change.
    if (morning <= local)
        morning = QDateTime(local.date().addDays(1), QTime(8, 0), zone);
    return Date::fromQDateTime(morning);
}

// An ordinary end, so save, load and quiets need no special case for it.
Date indefinitely()
{
    // The first of January 4001.
    return Date::fromReference(63113904000.0);
}

bool quiets(const std::optional<Date> &until, const Date &now)
{
    // The end itself is no longer muted.
    return until && now < *until;
}

} // namespace PushMute
