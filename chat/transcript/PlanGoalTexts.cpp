/*
 * Looks up the fixed symbols, texts and tints for plan steps and goal phases, and the names of the
 * tints. The functions keep no state, and only the running and complete goal headers include the
 * turn count.
 */
#include "chat/transcript/PlanGoalTexts.h"

const char *tintName(Tint tint)
{
    switch (tint) {
    case Tint::primary:
        return "primary";
    case Tint::secondary:
        return "secondary";
    case Tint::tertiary:
        return "tertiary";
    case Tint::accent:
        return "accent";
    case Tint::green:
        return "green";
    case Tint::red:
        return "red";
    case Tint::orange:
        return "orange";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new tint lacks a case.
    return "primary";
}

PlanStepLook planStepLook(const PlanEntry &step)
{
    // Only a completed step has its text struck through and dimmed to the secondary tint.
    if (step.status == QLatin1String("completed"))
        return PlanStepLook{QStringLiteral("checkmark.circle.fill"), Tint::green, true, Tint::secondary};
    if (step.status == QLatin1String("in_progress"))
        return PlanStepLook{QStringLiteral("circle.dotted"), Tint::secondary, false, Tint::primary};
    return PlanStepLook{QStringLiteral("circle"), Tint::secondary, false, Tint::primary};
}

QString turnCount(qint64 turns)
{
    // Only exactly 1 is singular; 0 gives "0 turns".
    if (turns == 1)
        return QStringLiteral("1 turn");
    return QStringLiteral("%1 turns").arg(turns);
}

GoalHeader goalHeader(const GoalState &goal)
{
    switch (goal.state) {
    case GoalPhase::running:
        return GoalHeader{QStringLiteral("Goal running \u00b7 ") + turnCount(goal.turns), QStringLiteral("flag.fill"),
                          Tint::accent};
    case GoalPhase::complete:
        return GoalHeader{QStringLiteral("Goal complete \u00b7 ") + turnCount(goal.turns), QStringLiteral("flag.checkered"),
                          Tint::green};
    case GoalPhase::blocked:
        return GoalHeader{QStringLiteral("Goal blocked: needs you"), QStringLiteral("hand.raised.fill"), Tint::orange};
    case GoalPhase::limit:
        return GoalHeader{QStringLiteral("Goal stopped at its time limit"), QStringLiteral("stop.circle"), Tint::secondary};
    case GoalPhase::stopped:
        return GoalHeader{QStringLiteral("Goal stopped"), QStringLiteral("stop.circle"), Tint::secondary};
    // Leaves the switch for the neutral header below, which names no phase.
    case GoalPhase::unknown:
        break;
    }
    return GoalHeader{QStringLiteral("Goal"), QStringLiteral("flag.fill"), Tint::accent};
}
