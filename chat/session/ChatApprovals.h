// ChatApprovals: answering the agent's approvals and questions, stopping its turn, and compaction.
#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>

struct ApprovalItem;
struct ApprovalOption;
struct EventEnvelope;
struct QuestionItem;
struct SessionInfo;
class JSONValue;
class SessionModel;

// What the user does to the agent's turn. An approval the daemon asks to be signed is signed
// with this device's approval key, off the main thread, before the answer goes; an answer that
// cannot be signed is not sent. A failed answer is worded into the chat's problem.
//
// New Chat with a Summary sends the agent's "/compact" command as its own message and watches
// it through the chat's events: recorded (by its client id) means begun, and the turn that
// followed it ending means done. The chat is then forked into a new one that starts from the
// summary.
class ChatApprovals {
public:
    // Seconds between looks at the compaction's watch, and the limits for its start and for the
    // whole run.
    static constexpr double compactStep = 0.2;
    static constexpr double compactStartLimit = 30;
    static constexpr double compactOverallLimit = 600;

    // The watch of one "/compact" message: when it was recorded and whether its turn ended since.
    struct CompactWatch {
        QString clientID;
        std::optional<qint64> recordedAt;
        bool turnEnded = false;
    };

    explicit ChatApprovals(SessionModel &model);
    Q_DISABLE_COPY_MOVE(ChatApprovals)

    std::optional<CompactWatch> compactWatch;

    QCoro::Task<void> respondToApproval(ApprovalItem item, ApprovalOption option);
    QCoro::Task<void> answerQuestion(QuestionItem item, QString action, std::optional<QMap<QString, JSONValue>> content);
    // Cancels the agent's turn, then gives back queued messages the daemon no longer holds.
    QCoro::Task<void> stop();

    // Whether the agent offers "/compact": by its command list, else by being Claude.
    bool canCompact() const;
    // New chat with a summary: the new chat, or none without a connection. Throws
    // CompactUnfinished when the compaction did not run to its end.
    QCoro::Task<std::optional<SessionInfo>> compact();
    // Follows an event of the chat while a compaction is watched.
    void watchCompaction(const EventEnvelope &envelope);

private:
    SessionModel &m_model;
};
