// ChatAttacher: attaching a chat to its daemon session and applying what the daemon replays.
#pragma once

#include "core/TaskHandle.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

struct EventEnvelope;
class SessionModel;

// An attach asks the daemon for every event after the last one applied; the daemon replays them
// as live events, and the reply says up to which seq. Meanwhile every live event of the chat is
// buffered, and the buffer is applied in one batch, in sequence order, once the replay reached
// that seq (or a second after the reply, whatever came).
class ChatAttacher {
public:
    explicit ChatAttacher(SessionModel &model);
    ~ChatAttacher();
    Q_DISABLE_COPY_MOVE(ChatAttacher)

    // The live events buffered while a replay is open; none while none is.
    std::optional<QList<EventEnvelope>> replay;
    // The seq the open replay reaches, once the attach reply told it.
    std::optional<qint64> replayedTo;
    // The wait after the attach reply for the rest of the replay.
    std::optional<TaskHandle> replayGrace;
    // True while the buffered events of a replay are being applied.
    bool replaying = false;
    // Set by the connection when a new daemon session opens, cleared when the next attach
    // starts. Meanwhile live events are left to that attach's replay, which brings every event
    // after the last one applied: one applied earlier could be newer than those missed while
    // the link was down, and the attach would then skip them.
    bool reattachPending = false;

    // Whether a live event is the attach's to deal with: left to the coming attach, or buffered
    // in the open replay (which is applied when the event completes it).
    bool takesLive(const EventEnvelope &envelope);
    // Attaches the chat from the state's last seq on; never throws.
    QCoro::Task<void> attach();
    // Takes the attach reply in; the error when it cannot be read.
    std::exception_ptr attached(const QByteArray &reply, bool sentTail);
    // The replay reaches `replayedTo`: applied now when the buffer got there, else after a grace.
    void finishReplay(qint64 replayedTo);
    // Closes an open replay and applies what it buffered in one batch.
    void applyReplay();

private:
    SessionModel &m_model;
};
