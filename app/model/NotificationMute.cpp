/*
 * Holds the end of the mute as one optional date; choose, unmute and expire change it through
 * setUntil, which stores and shares it. Questions about the present go through active, so a mute
 * that has run out already reads as none before expire clears it.
 */
#include "app/model/NotificationMute.h"

#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/push/PushMute.h"

namespace {
const QString mutedUntilKey = QStringLiteral("notifications.mutedUntil");

} // namespace

NotificationMute::NotificationMute(Defaults &defaults, std::function<void(const std::optional<Date> &)> share, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_share(std::move(share))
{
    if (const auto seconds = defaults.doubleValue(mutedUntilKey))
        m_until = Date::fromReference(*seconds);
}

std::optional<Date> NotificationMute::active(const Date &now) const
{
    // The end itself is outside the mute: at exactly 08:00 a mute until 08:00 is over.
    if (m_until && now < *m_until)
        return m_until;
    return std::nullopt;
}

void NotificationMute::setUntil(std::optional<Date> until)
{
    // Only the signal depends on a change; the setting is written and shared even when the same
    // end is set again.
    if (until != m_until) {
        m_until = until;
        Q_EMIT untilChanged();
    }
    if (until)
        m_defaults.setDouble(mutedUntilKey, until->secondsSinceReferenceDate);
    else
        m_defaults.remove(mutedUntilKey);
    if (m_share)
        m_share(until);
}

void NotificationMute::expire(const Date &now)
{
    // Without the first test, a call with no mute set would remove the setting and share once
    // more.
    if (m_until && !isMuted(now))
        setUntil(std::nullopt);
}

void NotificationMute::expireNow()
{
    expire(Clock::current().now());
}

QString NotificationMute::label(const Date &until) const
{
    // The indefinite end is a marker date, so it is caught before its time of day could be
    // printed.
    if (until == PushMute::indefinitely())
        return tr("Muted");
    const QTime time = until.toQDateTime().toTimeZone(zone).time();
    return tr("Muted until ") + locale.toString(time, QLocale::ShortFormat);
}

QString NotificationMute::choiceText(Choice choice)
{
    switch (choice) {
    case Choice::hour:
        return tr("For 1 Hour");
    case Choice::morning:
        return tr("Until 8 AM");
    case Choice::indefinitely:
        return tr("Until I Turn It Back On");
    }
    return {};
}

QStringList NotificationMute::choiceTexts()
{
    return {choiceText(Choice::hour), choiceText(Choice::morning), choiceText(Choice::indefinitely)};
}

Date NotificationMute::end(Choice choice, const Date &at) const
{
    switch (choice) {
    case Choice::hour:
        return at.addingSeconds(3600);
    case Choice::morning:
        return PushMute::nextMorning(at, zone);
    case Choice::indefinitely:
        return PushMute::indefinitely();
    }
    return at;
}

void NotificationMute::choose(int choice)
{
    // The choice comes in as a plain int, so only 0 to 2 pass before the cast.
    if (choice < int(Choice::hour) || choice > int(Choice::indefinitely))
        return;
    setUntil(end(Choice(choice), Clock::current().now()));
}

NotificationMute::Look NotificationMute::menuLook(const Date &at) const
{
    if (const auto end = active(at))
        return {label(*end), QStringLiteral("bell.slash"), label(*end)};
    return {tr("Mute Notifications"), QStringLiteral("bell"), tr("Mute Vantle's notifications on this device")};
}

NotificationMute::Look NotificationMute::bellLook(const Date &at) const
{
    // isMuted holds only when m_until has a value, which makes the dereference valid.
    if (isMuted(at))
        return {tr("Notifications Muted"), QStringLiteral("bell.slash"), label(*m_until)};
    return {tr("Mute Notifications"), QStringLiteral("bell"), tr("Mute Vantle's notifications on this device")};
}

bool NotificationMute::mutedNow() const
{
    return isMuted(Clock::current().now());
}

QString NotificationMute::labelNow() const
{
    const auto end = active(Clock::current().now());
    return end ? label(*end) : QString();
}
