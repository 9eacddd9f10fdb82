// The texts and states of the plan, goal and approval cards and of a work stretch's header.

#include "TranscriptTestSupport.h"

#include "chat/transcript/ApprovalTexts.h"
#include "chat/transcript/PlanGoalTexts.h"
#include "chat/transcript/WorkStretchHeader.h"

#include <gtest/gtest.h>

namespace {

// The name is derived from the id, so "once" is called "Name once" and a mix-up of the two would
// show.
ApprovalOption option(const char *id, const char *kind)
{
    return ApprovalOption{QString::fromLatin1(id), QStringLiteral("Name ") + QString::fromLatin1(id), QString::fromLatin1(kind)};
}

// Starts with neither a chosen option nor a closing reason, which is the open state; tests set
// these fields themselves.
ApprovalItem approval(QList<ApprovalOption> options)
{
    ApprovalItem item;
    item.id = QStringLiteral("approval:1");
    item.request.approvalId = QStringLiteral("1");
    item.request.title = QStringLiteral("rm -rf build");
    item.request.options = std::move(options);
    return item;
}

// The two times are in seconds and become the start and the last update, from which a stretch's
// duration is worked out. The title is in backticks so that a header can be seen to drop them.
ToolCallItem tool(const QString &id, std::optional<QString> kind, std::optional<QString> status, double at, double until)
{
    ToolCallItem item;
    item.id = id;
    item.kind = std::move(kind);
    item.status = std::move(status);
    item.title = QStringLiteral("`npm test`");
    item.at = Date::fromReference(at);
    item.updatedAt = Date::fromReference(until);
    return item;
}

// A tool call of kind "think" with this title is counted as a review: when it fails, the header
// says "denied" and not "failed".
ToolCallItem review(const QString &id, std::optional<QString> status)
{
    ToolCallItem item = tool(id, QStringLiteral("think"), std::move(status), 0, 1);
    item.title = QStringLiteral("Guardian Review");
    return item;
}

} // namespace

// Each status maps to an icon, its colour, a flag that is set only for the completed look, and a
// text colour. Anything but the two known words falls back to the empty circle, including other
// capitals or a hyphen.
TEST(PlanGoalTexts, StepMarks)
{
    const auto look = [](const char *status) {
        return planStepLook(PlanEntry{QStringLiteral("step"), QString::fromLatin1(status), {}});
    };
    EXPECT_EQ(look("completed"), (PlanStepLook{QStringLiteral("checkmark.circle.fill"), Tint::green, true, Tint::secondary}));
    EXPECT_EQ(look("in_progress"), (PlanStepLook{QStringLiteral("circle.dotted"), Tint::secondary, false, Tint::primary}));
    // Only the exact words count.
    for (const char *other : {"pending", "Completed", "in-progress", "done", ""})
        EXPECT_EQ(look(other), (PlanStepLook{QStringLiteral("circle"), Tint::secondary, false, Tint::primary})) << other;
}

// The number of turns appears while a goal runs and when it is complete; the other phases leave it
// out.
TEST(PlanGoalTexts, GoalHeaders)
{
    const auto header = [](GoalPhase phase, qint64 turns) {
        GoalState goal;
        goal.state = phase;
        goal.turns = turns;
        return goalHeader(goal);
    };
    EXPECT_EQ(header(GoalPhase::running, 1),
              (GoalHeader{QStringLiteral("Goal running \u00b7 1 turn"), QStringLiteral("flag.fill"), Tint::accent}));
    // Only exactly one turn takes the singular, so zero reads "0 turns".
    EXPECT_EQ(header(GoalPhase::running, 0).text, QStringLiteral("Goal running \u00b7 0 turns"));
    EXPECT_EQ(header(GoalPhase::complete, 2),
              (GoalHeader{QStringLiteral("Goal complete \u00b7 2 turns"), QStringLiteral("flag.checkered"), Tint::green}));
    EXPECT_EQ(header(GoalPhase::blocked, 5),
              (GoalHeader{QStringLiteral("Goal blocked: needs you"), QStringLiteral("hand.raised.fill"), Tint::orange}));
    EXPECT_EQ(header(GoalPhase::limit, 5),
              (GoalHeader{QStringLiteral("Goal stopped at its time limit"), QStringLiteral("stop.circle"), Tint::secondary}));
    EXPECT_EQ(header(GoalPhase::stopped, 5),
              (GoalHeader{QStringLiteral("Goal stopped"), QStringLiteral("stop.circle"), Tint::secondary}));
    EXPECT_EQ(header(GoalPhase::unknown, 5), (GoalHeader{QStringLiteral("Goal"), QStringLiteral("flag.fill"), Tint::accent}));
}

// The state is worked out from the item each time: an offered chosen option gives answered,
// otherwise a closing reason gives closed, otherwise the card is open. The steps change one item
// in turn, so each starts from the fields left by the one before.
TEST(ApprovalTexts, StateFollowsTheItem)
{
    ApprovalItem item = approval({option("once", "allow_once"), option("no", "reject_once")});
    EXPECT_EQ(approvalState(item), ApprovalState::open);
    item.closedReason = QStringLiteral("timeout");
    EXPECT_EQ(approvalState(item), ApprovalState::closed);
    // A chosen option wins over a closing reason.
    item.chosenOptionID = QStringLiteral("no");
    EXPECT_EQ(approvalState(item), ApprovalState::answered);
    // An option the request does not offer leaves the card open when nothing closed it.
    item.chosenOptionID = QStringLiteral("gone");
    item.closedReason.reset();
    EXPECT_EQ(approvalState(item), ApprovalState::open);
}

// Buttons come out in the reverse order of the request, so once, always, no becomes no, always,
// once. The option's kind sets the role and key: "reject_once" refuses with Ctrl+Alt+N,
// "allow_once" is primary with Ctrl+Y, and "allow_always" has no key.
TEST(ApprovalTexts, ButtonsStandInReverseWithTheirKeys)
{
    const auto buttons = approvalButtons(
        approval({option("once", "allow_once"), option("always", "allow_always"), option("no", "reject_once")}).request.options);
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0].option.id, QStringLiteral("no"));
    EXPECT_EQ(buttons[0].role, ApprovalButton::Role::refusing);
    EXPECT_EQ(buttons[0].shortcut, QStringLiteral("Ctrl+Alt+N"));
    EXPECT_EQ(buttons[1].option.id, QStringLiteral("always"));
    EXPECT_EQ(buttons[1].role, ApprovalButton::Role::other);
    EXPECT_EQ(buttons[1].shortcut, QString());
    EXPECT_EQ(buttons[2].option.id, QStringLiteral("once"));
    EXPECT_EQ(buttons[2].role, ApprovalButton::Role::primary);
    EXPECT_EQ(buttons[2].shortcut, QStringLiteral("Ctrl+Y"));

    // A role is given only where a kind calls for it: without a rejecting option no button
    // refuses, and without an approving one none is primary. No other button is promoted to fill
    // the gap.
    for (const auto &button : approvalButtons(approval({option("a", "allow_once"), option("b", "allow_always")}).request.options))
        EXPECT_NE(button.role, ApprovalButton::Role::refusing);
    for (const auto &button : approvalButtons(approval({option("a", "reject_once"), option("b", "deny")}).request.options))
        EXPECT_NE(button.role, ApprovalButton::Role::primary);
}

// The wording depends on the option's kind and on whether the key that answered equals this
// device's key.
TEST(ApprovalTexts, EveryApprovingKindReadsApproved)
{
    // Stands for this device's key. In the table the second column is the key that answered, so
    // only rows with the same value mention the device; nullopt or another key gives the plain
    // "Approved".
    const std::optional<QString> me = QStringLiteral("DEVICE-1");
    const std::tuple<const char *, std::optional<QString>, const char *> cases[] = {
        {"allow_always", me, "Approved, and allowed similar actions on this device"},
        {"allow_once", me, "Approved on this device"},
        {"allow_session", std::nullopt, "Approved"},
        {"allow", QStringLiteral("OTHER"), "Approved"},
        {"reject_once", QStringLiteral("OTHER"), "Declined"},
        {"Allow_once", std::nullopt, "Declined"},
    };
    // The kind is matched by its exact lower-case spelling: "Allow_once" is not an approving kind
    // and therefore reads "Declined".
    for (const auto &[kind, by, text] : cases)
        EXPECT_EQ(approvalOutcome(option("x", kind), by, me), QString::fromLatin1(text)) << kind;
    // Without this device's key nothing is said about the device.
    EXPECT_EQ(approvalOutcome(option("x", "allow_once"), me, std::nullopt), QStringLiteral("Approved"));
    EXPECT_TRUE(isAllowKind(QStringLiteral("allow_session")));
    EXPECT_FALSE(isAllowKind(QStringLiteral("Allow_once")));
}

TEST(ApprovalTexts, ClosedTextsAndTheSigningCaption)
{
    // Only the exact word "cancelled" has its own text. Other reasons are put behind "Expired: "
    // unchanged, as the capitalised spelling shows.
    EXPECT_EQ(approvalClosedText(QStringLiteral("cancelled")), QStringLiteral("Cancelled"));
    EXPECT_EQ(approvalClosedText(QStringLiteral("Cancelled")), QStringLiteral("Expired: Cancelled"));
    EXPECT_EQ(approvalClosedText(QStringLiteral("timeout")), QStringLiteral("Expired: timeout"));
    // The caption says what the app does, and promises nothing the desktop does not give.
    const QString caption = approvalSigningCaption();
    EXPECT_TRUE(caption.contains(QStringLiteral("approval key")));
    EXPECT_TRUE(caption.contains(QStringLiteral("keyring")));
    // Compared without regard to case, so a promise in other capitals is caught as well.
    for (const char *promise : {"Face ID", "Touch ID", "passcode", "hardware", "Secure Enclave"})
        EXPECT_FALSE(caption.contains(QString::fromLatin1(promise), Qt::CaseInsensitive)) << promise;
}

// The second argument says whether the stretch is live. A live one names the step in progress if
// there is one; otherwise the header sums up the steps by kind, with failures in a separate part
// and a duration only once it is no longer live.
TEST(WorkStretchHeader, LiveShowsWhatRunsNowElseTheSummaryWithItsFailures)
{
    // Step b has no status yet, so it counts as running and its title is shown without the
    // backticks.
    const WorkStretch running{{tool(QStringLiteral("a"), QStringLiteral("execute"), QStringLiteral("completed"), 0, 10),
                               tool(QStringLiteral("b"), QStringLiteral("execute"), std::nullopt, 10, 20)}};
    EXPECT_EQ(workStretchHeader(running, true),
              (WorkStretchHeader{QStringLiteral("Running npm test\u2026"), QString(), std::nullopt}));

    // The two execute steps make "Ran 2 commands"; the review is not counted there. The failed
    // command gives "1 failed" and the failed review "1 denied".
    const WorkStretch failed{{tool(QStringLiteral("a"), QStringLiteral("execute"), QStringLiteral("failed"), 0, 100),
                              review(QStringLiteral("r"), QStringLiteral("failed")),
                              tool(QStringLiteral("c"), QStringLiteral("execute"), QStringLiteral("completed"), 100, 125)}};
    // Between steps a live stretch shows its summary, without the duration.
    EXPECT_EQ(workStretchHeader(failed, true),
              (WorkStretchHeader{QStringLiteral("Ran 2 commands"), QStringLiteral(" \u00b7 1 failed, 1 denied"), std::nullopt}));
    // The stretch runs from 0 to 125 seconds, which is 2 * 60 + 5.
    EXPECT_EQ(workStretchHeader(failed, false).duration, QStringLiteral("2m 5s"));

    // The steps overlap and end after 0.6 seconds in total, too short for a duration to be shown
    // even though the stretch is finished.
    const WorkStretch quick{{tool(QStringLiteral("a"), QStringLiteral("read"), QStringLiteral("completed"), 0, 0.5),
                             tool(QStringLiteral("b"), QStringLiteral("read"), QStringLiteral("completed"), 0.2, 0.6)}};
    EXPECT_EQ(workStretchHeader(quick, false), (WorkStretchHeader{QStringLiteral("Read 2 files"), QString(), std::nullopt}));
    // The argument tells whether the steps are showing now, and the hint names what toggling will
    // do.
    EXPECT_EQ(workStretchHint(true), QStringLiteral("Hides the steps"));
    EXPECT_EQ(workStretchHint(false), QStringLiteral("Shows each step"));
}
