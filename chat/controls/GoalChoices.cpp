/*
 * Holds the rules behind the goal control as static functions: the goal, the permissions and the
 * Defaults store are passed in. The two saved options are read with a fallback, so they have a
 * value before one is stored.
 */
#include "chat/controls/GoalChoices.h"

#include "chat/transcript/DurationTexts.h"
#include "core/Defaults.h"

#include <QCoreApplication>

const QList<qint64> &GoalChoices::timeLimits()
{
    // GoalControlModel::timeIndex() reports positions in this list, so reordering it changes that
    // index.
    static const QList<qint64> limits{15, 30, 60, 120, 240, 480};
    return limits;
}

GoalChoices::Appearance GoalChoices::appearance(const std::optional<GoalState> &goal, bool lit)
{
    // A goal in another phase is treated like no goal, so lit decides.
    if (goal && goal->state == GoalPhase::running)
        return Appearance::running;
    return lit ? Appearance::lit : Appearance::off;
}

QString GoalChoices::timeText(qint64 minutes)
{
    return QCoreApplication::translate("GoalControl", "· %1").arg(shortDuration(minutes));
}

bool GoalChoices::offersAuto(const std::optional<Permissions> &permissions)
{
    return !permissions || *permissions == Permissions::ask;
}

QString GoalChoices::autoCaption(bool switchToAuto)
{
    return switchToAuto
        ? QCoreApplication::translate("GoalOptions", "The agent decides what's safe, and asks about the rest.")
        : QCoreApplication::translate("GoalOptions", "With Ask, the goal pauses at every change until you approve it.");
}

std::optional<Permissions> GoalChoices::runPermissions(const std::optional<Permissions> &permissions, bool switchToAuto)
{
    // offersAuto() is asked again here, so a saved switch has no effect on a chat already in a
    // mode other than ask.
    if (switchToAuto && offersAuto(permissions))
        return Permissions::autoMode;
    return std::nullopt;
}

qint64 GoalChoices::minutes(const Defaults &defaults)
{
    // The stored number is passed on as it is and need not be one of timeLimits().
    return defaults.integerValue(QString::fromLatin1(minutesKey)).value_or(defaultMinutes);
}

void GoalChoices::setMinutes(Defaults &defaults, qint64 minutes)
{
    defaults.setValue(QString::fromLatin1(minutesKey), minutes);
}

bool GoalChoices::switchToAuto(const Defaults &defaults)
{
    return defaults.boolValue(QString::fromLatin1(switchToAutoKey)).value_or(true);
}

void GoalChoices::setSwitchToAuto(Defaults &defaults, bool on)
{
    defaults.setBool(QString::fromLatin1(switchToAutoKey), on);
}
