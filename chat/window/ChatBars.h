#pragma once

// ChatBars: what the bars and notes around a chat's transcript show: a pending message's status
// line and whether it stands below the transcript's foot, which bar goes under the chat, the kind
// of the banner shown while an approval or question is looked for, the transcript's foot and the
// prompt of an empty new chat.

#include <QString>
#include <QStringList>

#include <optional>

struct PendingMessage;
struct SessionInfo;

namespace ChatBars {

// The daemon version from which a queued message can be edited or sent at once.
inline const QString queueEditingVersion = QStringLiteral("0.5.2");

// The status line under a pending message; `kind` is empty when no line shows.
struct PendingStatus {
    QString kind; // "queued", "notSent", "waitsForCredential", "held" or empty
    QString label;
    QString symbol;
    bool orange = false;
    // "edit", "sendNow", "send"
    QStringList buttons;

    bool operator==(const PendingStatus &) const = default;
};
// `agentName` is the display name of the agent a credential is awaited for.
PendingStatus pendingStatus(const PendingMessage &message, bool queueEditing, const QString &agentName);
// Queued and failed messages stand below the foot; messages on their way above it.
bool standsBelowFoot(const PendingMessage &message);

enum class BottomBar { archived, aiOff, composer };
BottomBar bottomBar(bool archived, bool aiOff, bool draft);

// The banner while a pending approval or question is loaded: a question only when questions
// wait and no approval does.
bool findsQuestion(const SessionInfo &info);

enum class Foot { wren, waitingText, working, none };
// The end of the live turn. `wrens` is the chat icon style; `waitingAsks` the browser requests
// waiting for the chat; `liveWork` whether the last live row is a work stretch being worked on.
Foot foot(bool wrens, bool draft, int waitingAsks, bool working, bool liveWork);

// The prompt of an empty new chat; none once it has rows, is made, or shows the card that
// connects its agent.
std::optional<QString> emptyPrompt(bool draft, bool hasRows, bool connectCard, const QString &agentID);

} // namespace ChatBars
