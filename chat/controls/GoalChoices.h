#pragma once

// The goal control's appearances and texts, and the goal options kept in the app's defaults.

#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>

#include <optional>

class Defaults;

class GoalChoices {
public:
    enum class Appearance { running, lit, off };

    static constexpr const char *minutesKey = "goal.minutes";
    static constexpr const char *switchToAutoKey = "goal.switchToAuto";
    static constexpr qint64 defaultMinutes = 120;

    GoalChoices() = delete;

    // The time limits offered, in minutes.
    static const QList<qint64> &timeLimits();
    // A running goal in the chat's record wins over goal mode being lit.
    static Appearance appearance(const std::optional<GoalState> &goal, bool lit);
    // "· 2h": the time half of the lit pair.
    static QString timeText(qint64 minutes);
    // Whether the options offer the switch to Auto: only while the chat is on Ask or has no mode.
    static bool offersAuto(const std::optional<Permissions> &permissions);
    static QString autoCaption(bool switchToAuto);
    // The permission mode a goal run is sent with: Auto when the switch is on and the chat asks.
    static std::optional<Permissions> runPermissions(const std::optional<Permissions> &permissions, bool switchToAuto);

    static qint64 minutes(const Defaults &defaults);
    static void setMinutes(Defaults &defaults, qint64 minutes);
    static bool switchToAuto(const Defaults &defaults);
    static void setSwitchToAuto(Defaults &defaults, bool on);
};
