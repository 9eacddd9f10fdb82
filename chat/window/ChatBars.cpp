/*
 * Decides what stands around a chat's transcript from the values passed in, keeping no state of
 * its own. Where several conditions can hold at once, the order of the tests is their priority, so
 * moving a test changes what the reader sees.
 */
#include "chat/window/ChatBars.h"

#include "agents/AgentDisplayName.h"
#include "chat/session/ChatRecords.h"
#include "connection/wire/SessionInfo.h"

#include <QCoreApplication>

namespace ChatBars {

namespace {
QString chatBarsText(const char *text)
{
    return QCoreApplication::translate("ChatBars", text);
}
} // namespace

PendingStatus pendingStatus(const PendingMessage &message, bool queueEditing, const QString &agentName)
{
    // Queued is tested first, so a queued message shows this line even when another flag is set
    // too. Without queue editing it has no buttons.
    if (message.queued) {
        PendingStatus status{
            QStringLiteral("queued"), chatBarsText("Queued: sends when the reply ends"), QStringLiteral("clock"), false, {}};
        if (queueEditing)
            status.buttons = {QStringLiteral("edit"), QStringLiteral("sendNow")};
        return status;
    }
    if (message.notSent)
        return {QStringLiteral("notSent"),
                chatBarsText("Not sent"),
                QStringLiteral("exclamationmark.circle"),
                true,
                {QStringLiteral("edit"), QStringLiteral("send")}};
    if (message.waitsForCredential)
        return {QStringLiteral("waitsForCredential"),
                chatBarsText("Sends once %1 is connected").arg(agentName),
                QStringLiteral("key"),
                false,
                {QStringLiteral("edit")}};
    if (message.held)
        return {QStringLiteral("held"),
                chatBarsText("Sends when reconnected"),
                QStringLiteral("wifi.exclamationmark"),
                false,
                {QStringLiteral("edit")}};
    // No flag is set: the empty kind means that no line shows.
    return {};
}

bool standsBelowFoot(const PendingMessage &message)
{
    return message.queued || message.notSent;
}

BottomBar bottomBar(bool archived, bool aiOff, bool draft)
{
    if (archived)
        return BottomBar::archived;
    // A draft keeps the composer even with aiOff set; an archived chat has been dealt with above.
    if (aiOff && !draft)
        return BottomBar::aiOff;
    return BottomBar::composer;
}

bool findsQuestion(const SessionInfo &info)
{
    // A missing question count is taken as zero. Two questions beside one approval give false.
    return info.pendingQuestions.value_or(0) > 0 && info.pendingApprovals == 0;
}

Foot foot(bool wrens, bool draft, int waitingAsks, bool working, bool liveWork)
{
    if (wrens && !draft)
        return Foot::wren;
    // Waiting asks come before the working note: with one ask waiting and work going on, the foot
    // is waitingText.
    if (!draft && waitingAsks > 0)
        return Foot::waitingText;
    // A live work stretch suppresses the working foot.
    if (working && !liveWork)
        return Foot::working;
    return Foot::none;
}

std::optional<QString> emptyPrompt(bool draft, bool hasRows, bool connectCard, const QString &agentID)
{
    if (!draft || hasRows || connectCard)
        return std::nullopt;
    return chatBarsText("What should %1 work on?").arg(agentDisplayName(agentID));
}

} // namespace ChatBars
