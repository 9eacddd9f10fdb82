#pragma once

#include "chat/transcript/Tint.h"
#include "connection/wire/Content.h"
#include "connection/wire/SessionInfo.h"

#include <QString>

// The marks of a plan's steps and the header of a goal run.

struct PlanStepLook {
    QString symbol;
    Tint symbolTint = Tint::secondary;
    bool struck = false;
    Tint textTint = Tint::primary;

    bool operator==(const PlanStepLook &) const = default;
};
// "completed" and "in_progress" (exactly) are done and under way; every other word is not started.
PlanStepLook planStepLook(const PlanEntry &step);

struct GoalHeader {
    QString text;
    QString symbol;
    Tint tint = Tint::accent;

    bool operator==(const GoalHeader &) const = default;
};
GoalHeader goalHeader(const GoalState &goal);
// "1 turn", otherwise the number and " turns".
QString turnCount(qint64 turns);
