/*
 * Checks the ChatBars functions that choose what stands around a chat's transcript: the status of
 * a pending message, the bottom bar, the approval or question banner, the foot and the prompt of
 * an empty draft. They are called with plain values, so no chat, clock or event loop is set up.
 * Several flags are often true together, because the order in which they win is what these tests
 * fix.
 */
#include "chat/window/ChatBars.h"

#include "chat/session/ChatRecords.h"
#include "connection/wire/SessionInfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The four flags are bare bools told apart by position alone, so the table rows below read as
// queued, not sent, waiting for a credential, held.
PendingMessage message(bool queued, bool notSent, bool credential, bool held)
{
    PendingMessage m;
    m.clientID = QStringLiteral("m");
    m.queued = queued;
    m.notSent = notSent;
    m.waitsForCredential = credential;
    m.held = held;
    return m;
}

TEST(ChatBars, PendingStatusTakesTheFirstFlagThatHolds)
{
    using ChatBars::pendingStatus;
    // Rows with two flags fix the precedence: queued wins over not sent, and both not sent and the
    // credential wait win over held. With queue editing off, a queued message keeps its kind but
    // loses both buttons.
    const struct {
        const char *name;
        PendingMessage message;
        bool queueEditing;
        QString kind;
        QStringList buttons;
        bool below;
    } cases[] = {
        {"queued and held", message(true, false, false, true), true, "queued", {"edit", "sendNow"}, true},
        {"queued on an old daemon", message(true, false, false, false), false, "queued", {}, true},
        {"queued and not sent", message(true, true, false, false), true, "queued", {"edit", "sendNow"}, true},
        {"not sent", message(false, true, false, true), true, "notSent", {"edit", "send"}, true},
        {"waits for a credential", message(false, false, true, true), true, "waitsForCredential", {"edit"}, false},
        {"held", message(false, false, false, true), true, "held", {"edit"}, false},
        {"on its way", message(false, false, false, false), true, "", {}, false},
    };
    for (const auto &c : cases) {
        const auto status = pendingStatus(c.message, c.queueEditing, QStringLiteral("Codex"));
        EXPECT_EQ(status.kind, c.kind) << c.name;
        EXPECT_EQ(status.buttons, c.buttons) << c.name;
        EXPECT_EQ(ChatBars::standsBelowFoot(c.message), c.below) << c.name;
    }
    EXPECT_EQ(pendingStatus(message(false, false, true, false), true, QStringLiteral("Codex")).label,
              QStringLiteral("Sends once Codex is connected"));
    EXPECT_TRUE(pendingStatus(message(false, true, false, false), true, {}).orange);
}

TEST(ChatBars, BottomBarAndBannerAndFoot)
{
    using ChatBars::BottomBar;
    // Archived wins even though the second flag alone would give aiOff. The third flag brings the
    // composer back while the second is set.
    EXPECT_EQ(ChatBars::bottomBar(true, true, false), BottomBar::archived);
    EXPECT_EQ(ChatBars::bottomBar(false, true, false), BottomBar::aiOff);
    EXPECT_EQ(ChatBars::bottomBar(false, true, true), BottomBar::composer);
    EXPECT_EQ(ChatBars::bottomBar(false, false, false), BottomBar::composer);

    SessionInfo info;
    EXPECT_FALSE(ChatBars::findsQuestion(info)) << "nothing known: an approval";
    info.pendingQuestions = 1;
    EXPECT_TRUE(ChatBars::findsQuestion(info));
    // One pending approval outweighs the pending question, so the banner goes back to the
    // approval.
    info.pendingApprovals = 1;
    EXPECT_FALSE(ChatBars::findsQuestion(info));

    using ChatBars::Foot;
    EXPECT_EQ(ChatBars::foot(true, false, 2, true, false), Foot::wren);
    EXPECT_EQ(ChatBars::foot(false, false, 2, true, false), Foot::waitingText);
    EXPECT_EQ(ChatBars::foot(true, true, 2, true, false), Foot::working) << "a draft shows no wren or waiting text";
    EXPECT_EQ(ChatBars::foot(false, false, 0, true, true), Foot::none) << "the live stretch shows the work";
    EXPECT_EQ(ChatBars::foot(false, false, 0, false, false), Foot::none);
}

TEST(ChatBars, EmptyDraftPrompt)
{
    // The lower-case id comes out capitalised in the prompt. Turning any one of the three flags
    // round leaves no prompt at all.
    EXPECT_EQ(ChatBars::emptyPrompt(true, false, false, QStringLiteral("claude")), QStringLiteral("What should Claude work on?"));
    EXPECT_FALSE(ChatBars::emptyPrompt(true, true, false, QStringLiteral("claude")));
    EXPECT_FALSE(ChatBars::emptyPrompt(true, false, true, QStringLiteral("claude")));
    EXPECT_FALSE(ChatBars::emptyPrompt(false, false, false, QStringLiteral("claude")));
}

} // namespace
