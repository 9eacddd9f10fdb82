/*
 * Derives the title, status mark and help text of a chat's row from its SessionInfo, computed at
 * each call with nothing stored. Absent optionals read as the quiet value: no title gives "New
 * chat", no question count is zero, no unread flag means read. needsAttention() decides whether
 * helpText() ends with a reason, while statusMark() goes by the status first and does not call it.
 */
#include "app/sidebar/SessionRowContent.h"

#include "agents/AgentDisplayName.h"
#include "core/Defaults.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString sessionRowContentText(const char *text)
{
    return QCoreApplication::translate("SessionRow", text);
}

bool runningGoal(const SessionInfo &session)
{
    return session.goal && session.goal->state == GoalPhase::running;
}

} // namespace

QString SessionRowContent::title() const
{
    return session.title.value_or(sessionRowContentText("New chat"));
}

bool SessionRowContent::needsAttention(const SessionInfo &s)
{
    return s.status == SessionStatus::needsApproval || s.status == SessionStatus::error || s.pendingApprovals > 0
        || s.pendingQuestions.value_or(0) >= 1 || (s.goal && s.goal->state == GoalPhase::blocked);
}

// Error and approval marks ignore the goal; the others swap the bubble for a flag while a goal is
// running.
SessionStatusMark SessionRowContent::statusMark(const SessionInfo &s)
{
    const bool goal = runningGoal(s);
    switch (s.status) {
    case SessionStatus::error:
        return {QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("red"), false, sessionRowContentText("Error")};
    case SessionStatus::needsApproval:
        // Questions show only when no approval is pending: two questions and no approvals give the
        // question bubble, and one approval added gives the hand.
        if (s.pendingQuestions.value_or(0) >= 1 && s.pendingApprovals == 0)
            return {QStringLiteral("questionmark.bubble.fill"), QStringLiteral("orange"), false,
                    sessionRowContentText("Question for you")};
        return {QStringLiteral("hand.raised.fill"), QStringLiteral("orange"), false, sessionRowContentText("Needs approval")};
    case SessionStatus::working:
        return {goal ? QStringLiteral("flag.fill") : QStringLiteral("bubble.left.fill"), QStringLiteral("tint"), true,
                sessionRowContentText("Working")};
    case SessionStatus::idle:
    case SessionStatus::closed:
    case SessionStatus::unknown:
        break;
    }
    // Reached by idle, closed and unknown chats alone, so a working or failed chat never shows as
    // unread here.
    if (s.unread.value_or(false))
        return {goal ? QStringLiteral("flag.fill") : QStringLiteral("bubble.left.fill"), QStringLiteral("tint"), false,
                sessionRowContentText("Unread")};
    return {goal ? QStringLiteral("flag") : QStringLiteral("bubble.left"), QStringLiteral("tint"), false, QString()};
}

// The first option with the id "model" decides, and without a current choice the model is left
// out. Of several reasons to wait one is named, in the order below; the last branch needs no test,
// because needsAttention() leaves only approvals by then.
QString SessionRowContent::helpText() const
{
    QStringList parts{agentDisplayName(session.agent)};
    for (const ConfigOption &option : session.config)
        if (option.id == QLatin1String("model")) {
            if (const auto choice = option.currentChoice())
                parts << choice->name;
            break;
        }
    if (needsAttention(session)) {
        if (session.goal && session.goal->state == GoalPhase::blocked)
            parts << sessionRowContentText("Goal blocked");
        else if (session.status == SessionStatus::error)
            parts << sessionRowContentText("Error");
        else if (session.pendingQuestions.value_or(0) >= 1)
            parts << sessionRowContentText("Question for you");
        else
            parts << sessionRowContentText("Needs approval");
    }
    return parts.join(QStringLiteral(" · "));
}
