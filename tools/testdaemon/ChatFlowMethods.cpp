// A chat's turns in the test daemon: attaching with replay, history pages, prompts that the
// agent answers in streamed pieces, the queue behind a running turn, Stop, and questions. Every
// event of a chat is kept, so that an attach after a lost link replays what was missed.

#include "TestDaemon.h"

#include <QTimer>

#include <deque>

namespace {

// One message from the client, as it waits in a queue or starts a turn. content is the JSON array
// of parts as sent; clientId is the client's own id for it, by which session.unqueue and
// session.send_now find it again and which goes back out in the user_message event.
struct Prompt {
    QJsonArray content;
    QString clientId;
};

// The state of one chat's turns. Prompts gather in queue only while working is true: endTurn
// starts the next one, and session.cancel empties the queue before it stops the turn.
struct Flow {
    QJsonArray events; // every envelope of the chat, oldest first
    bool working = false;
    // Goes up at the start and again at the end of a turn: 0 when new, 1 in the first turn, 2
    // after it, 3 in the second. A timer set in turn 1 therefore matches neither the idle chat nor
    // a later turn.
    quint64 turn = 0; // the running turn's number; a stopped turn's timers find it changed
    std::deque<Prompt> queue;
    // Ids that were asked and not yet answered; an answer takes its id out, so a second answer to
    // the same question is refused.
    QSet<QString> openQuestions;
};

// The flows of all chats by session id. Looking one up with [] creates an empty flow when there is
// none, so handlers check the id with knownChat first.
QHash<QString, Flow> &flows()
{
    static QHash<QString, Flow> all;
    return all;
}

// Holds for every chat and is read when a turn's last timer fires, so it can still be set while a
// turn streams. Clearing it later does not end a turn whose last timer has already passed.
bool holdTurns = false; // test.hold_turns: turns stay running until test.finish_turn or Stop
int pieceDelayMs = 5;

// Numbers the event, keeps it for replay and sends it to each greeted connection. Storing the
// finished envelope means a later attach replays exactly what was sent live, with the same seq.
void emitEvent(TestDaemon &d, const QString &sessionId, const QJsonObject &event)
{
    const auto envelope = d.nextEvent(sessionId, event);
    flows()[sessionId].events.append(envelope);
    for (Connection *c : d.connections())
        if (c->greeted())
            c->notify("event", envelope);
}

// Copies the flow's state into the chat's info, which the session replies are built from, and then
// announces it. The event carries only the status; the queue's length goes into the info alone.
void setChatStatus(TestDaemon &d, const QString &sessionId)
{
    auto &flow = flows()[sessionId];
    if (auto chat = d.chats.find(sessionId); chat != d.chats.end()) {
        chat->second.info.insert("status", flow.working ? "working" : "idle");
        // The cast is needed because QJsonValue has no constructor for size_t and the conversion
        // would be ambiguous.
        chat->second.info.insert("queued_prompts", qint64(flow.queue.size()));
    }
    emitEvent(d, sessionId, QJsonObject{{"type", "status"}, {"status", flow.working ? "working" : "idle"}});
}

// Joins the text parts with line breaks and skips parts of other types; content without text gives
// an empty string.
QString textOf(const QJsonArray &content)
{
    QStringList parts;
    for (const auto &part : content)
        if (part.toObject().value("type").toString() == QLatin1String("text"))
            parts.append(part.toObject().value("text").toString());
    return parts.join('\n');
}

// Declared ahead because the two functions need each other: endTurn starts the next queued prompt,
// and the last timer of startTurn ends the turn.
void startTurn(TestDaemon &d, const QString &sessionId, const Prompt &prompt);

// Ends the running turn and moves on to the queue; does nothing in an idle chat, so Stop or
// test.finish_turn may come at any time. The reason "cancelled" leaves the queue alone, since the
// callers that pass it have either emptied it or start a prompt of their own next.
void endTurn(TestDaemon &d, const QString &sessionId, const QString &reason)
{
    auto &flow = flows()[sessionId];
    if (!flow.working)
        return;
    // Makes the timers still pending for this turn stale, so none of its remaining pieces appear
    // after turn_end.
    ++flow.turn;
    flow.working = false;
    emitEvent(d, sessionId, QJsonObject{{"type", "turn_end"}, {"stop_reason", reason}});
    if (!flow.queue.empty() && reason != QLatin1String("cancelled")) {
        // Copied before pop_front, which destroys the element that front refers to.
        const Prompt next = flow.queue.front();
        flow.queue.pop_front();
        startTurn(d, sessionId, next);
        // No idle status is sent between two queued turns; startTurn has already announced
        // "working".
        return;
    }
    setChatStatus(d, sessionId);
}

// The agent answers in three pieces, a few milliseconds apart, then ends its turn.
void startTurn(TestDaemon &d, const QString &sessionId, const Prompt &prompt)
{
    auto &flow = flows()[sessionId];
    flow.working = true;
    // The timers below carry this number and compare it with the flow's when they fire.
    const quint64 turn = ++flow.turn;
    emitEvent(d, sessionId, QJsonObject{{"type", "user_message"}, {"content", prompt.content}, {"client_id", prompt.clientId}});
    setChatStatus(d, sessionId);
    const QStringList pieces{QStringLiteral("You said: "), textOf(prompt.content), QStringLiteral(".")};
    // Runs one step past the pieces, and that extra step ends the turn. With a delay of 5 ms the
    // pieces come after 5, 10 and 15 ms and the end after 20 ms.
    for (int i = 0; i <= pieces.size(); ++i) {
        // With d as the context object, Qt drops the pending timers when the daemon is destroyed.
        // The delay is fixed here, so a change of pieceDelayMs touches only turns started later.
        QTimer::singleShot(pieceDelayMs * (i + 1), &d, [&d, sessionId, turn, i, pieces]() {
            auto &current = flows()[sessionId];
            if (current.turn != turn || !current.working)
                return; // stopped meanwhile
            if (i < pieces.size())
                emitEvent(d, sessionId, QJsonObject{{"type", "agent_message"}, {"text", pieces.at(i)}});
            else if (!holdTurns)
                endTurn(d, sessionId, QStringLiteral("end_turn"));
        });
    }
}

// Reads session_id into *sessionId and checks that the chat exists. On false the call has already
// been failed, so the caller must return without answering again.
bool knownChat(TestDaemon &d, const Call &call, QString *sessionId)
{
    *sessionId = call.params().value("session_id").toString();
    if (d.chats.find(*sessionId) == d.chats.end()) {
        call.fail(RpcError::notFound, QStringLiteral("No such chat."));
        return false;
    }
    return true;
}

QJsonObject listedInfo(TestDaemon &d, const QString &sessionId)
{
    const auto &chat = d.chats.at(sessionId);
    QJsonObject info = chat.info;
    info.insert("last_seq", chat.lastSeq);
    return info;
}

// An event as session.history lists it: the envelope without its session_id, which the request
// already names. Attach and live events keep the field.
QJsonObject stored(const QJsonValue &envelope)
{
    auto o = envelope.toObject();
    o.remove("session_id");
    return o;
}

} // namespace

void registerChatFlowMethods(TestDaemon &d)
{
    d.addMethod("session.attach", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        // The replay goes to the calling connection only. A missing after_seq reads as 0 and
        // replays from the beginning, unless tail shortens it.
        const auto &events = flows()[sessionId].events;
        const qint64 after = call.params().value("after_seq").toInteger();
        qsizetype start = 0;
        while (start < events.size() && events.at(start).toObject().value("seq").toInteger() <= after)
            ++start;
        // tail counts only for a client that has nothing yet. With 10 events and a tail of 3,
        // start becomes 7 and the last three are sent; a tail of 20 gives -10, and max keeps start
        // at 0.
        if (call.params().contains("tail") && after == 0)
            start = std::max<qsizetype>(start, events.size() - call.params().value("tail").toInteger());
        // Sent before the reply, so that a client which has the reply also has every event the
        // reply speaks of.
        for (qsizetype i = start; i < events.size(); ++i)
            call.connection()->notify("event", events.at(i));
        QJsonObject reply{{"session", listedInfo(d, sessionId)}, {"replayed_to", d.chats.at(sessionId).lastSeq}};
        if (call.params().contains("tail")) {
            // Tells the client whether older events were skipped; first_seq is then the before_seq
            // for its first session.history request.
            reply.insert("earlier", start > 0);
            if (start < events.size())
                reply.insert("first_seq", events.at(start).toObject().value("seq"));
        }
        call.reply(reply);
    });

    d.addMethod("session.history", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        const auto &events = flows()[sessionId].events;
        // Exclusive, so the first_seq of one page asks for the page before it. With seqs 1 to 10,
        // before_seq 8 and limit 3, end is 7 and start 4: the page holds 5, 6 and 7, earlier is
        // true and first_seq is 5. Without before_seq the page is empty.
        const qint64 before = call.params().value("before_seq").toInteger();
        const qint64 limit = call.params().value("limit").toInteger(200);
        qsizetype end = 0;
        while (end < events.size() && events.at(end).toObject().value("seq").toInteger() < before)
            ++end;
        const qsizetype start = std::max<qsizetype>(0, end - limit);
        QJsonArray page;
        for (qsizetype i = start; i < end; ++i)
            page.append(stored(events.at(i)));
        QJsonObject reply{{"events", page}, {"earlier", start > 0}};
        if (!page.isEmpty())
            reply.insert("first_seq", page.first().toObject().value("seq"));
        call.reply(reply);
    });

    d.addMethod("session.prompt", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        const Prompt prompt{call.params().value("content").toArray(), call.params().value("client_id").toString()};
        auto &flow = flows()[sessionId];
        // A prompt waits behind the running turn unless "now" is set, which cancels that turn and
        // starts this prompt at once. Prompts already queued stay queued and follow it.
        if (flow.working && !call.params().value("now").toBool()) {
            flow.queue.push_back(prompt);
            call.reply(QJsonObject{{"queued", true}});
            setChatStatus(d, sessionId);
            return;
        }
        call.reply(QJsonObject{{"queued", false}});
        if (flow.working)
            endTurn(d, sessionId, QStringLiteral("cancelled"));
        startTurn(d, sessionId, prompt);
    });

    d.addMethod("session.cancel", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        call.reply(QJsonObject{});
        // A stopped chat drops its queue; the client gives those messages back to the user.
        flows()[sessionId].queue.clear();
        // The queue is cleared first so that the status set in here records no queued prompts. An
        // idle chat gets the reply but no event.
        endTurn(d, sessionId, QStringLiteral("cancelled"));
    });

    d.addMethod("session.unqueue", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        auto &queue = flows()[sessionId].queue;
        const auto clientId = call.params().value("client_id").toString();
        const auto found = std::find_if(queue.begin(), queue.end(), [&](const Prompt &p) { return p.clientId == clientId; });
        // Worked out before erase, which makes the iterator invalid.
        const bool removed = found != queue.end();
        if (removed)
            queue.erase(found);
        call.reply(QJsonObject{{"removed", removed}});
        if (removed)
            setChatStatus(d, sessionId);
    });

    d.addMethod("session.send_now", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        auto &flow = flows()[sessionId];
        const auto clientId = call.params().value("client_id").toString();
        const auto found = std::find_if(flow.queue.begin(), flow.queue.end(),
                                        [&](const Prompt &p) { return p.clientId == clientId; });
        if (found == flow.queue.end()) {
            call.reply(QJsonObject{{"sent", false}});
            return;
        }
        // Copied out because erase destroys the queued element.
        const Prompt prompt = *found;
        flow.queue.erase(found);
        call.reply(QJsonObject{{"sent", true}});
        // Ends the turn in place instead of through endTurn, so no idle status comes between
        // turn_end and the new turn's user_message. The rest of the queue is kept.
        if (flow.working) {
            ++flow.turn;
            flow.working = false;
            emitEvent(d, sessionId, QJsonObject{{"type", "turn_end"}, {"stop_reason", "cancelled"}});
        }
        startTurn(d, sessionId, prompt);
    });

    // test.ask_question {session_id, question_id}: the agent asks the person a question.
    d.addMethod("test.ask_question", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        const auto questionId = call.params().value("question_id").toString();
        flows()[sessionId].openQuestions.insert(questionId);
        emitEvent(d, sessionId,
                  QJsonObject{{"type", "question"},
                              {"question_id", questionId},
                              {"message", "Which folder?"},
                              {"schema", QJsonObject{{"type", "object"}}}});
        call.reply(QJsonObject{});
    });

    d.addMethod("question.answer", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        const auto questionId = call.params().value("question_id").toString();
        // remove returns false for an id that was never asked or is already answered, so one
        // lookup both checks the question and closes it.
        if (!flows()[sessionId].openQuestions.remove(questionId)) {
            call.fail(-32002, QStringLiteral("The question is closed."));
            return;
        }
        call.reply(QJsonObject{});
        QJsonObject closed{{"type", "question_closed"}, {"question_id", questionId}, {"action", call.params().value("action")}};
        if (call.params().contains("content"))
            closed.insert("content", call.params().value("content"));
        emitEvent(d, sessionId, closed);
    });

    // test.hold_turns {on}: turns stay running after their pieces until test.finish_turn.
    d.addMethod("test.hold_turns", [](const Call &call) {
        holdTurns = call.params().value("on").toBool();
        call.reply(QJsonObject{});
    });
    d.addMethod("test.finish_turn", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        call.reply(QJsonObject{});
        // Ends the turn as the agent would, so a queued prompt starts next. It works whether or
        // not turns are held.
        endTurn(d, sessionId, QStringLiteral("end_turn"));
    });
    // test.piece_delay {ms}: the time between the agent's streamed pieces.
    d.addMethod("test.piece_delay", [](const Call &call) {
        pieceDelayMs = call.params().value("ms").toInt(5);
        call.reply(QJsonObject{});
    });
    // test.seed_history {session_id, count, marks}: appends `count` events to the chat's history
    // without sending them (a chat that grew while no one watched): turn n is a user message
    // "Step n, please look at the build." followed by the agent's reply "Working on step n.";
    // `marks` maps an event's number (1-based, as text) to words added to its text. Answers
    // {"last_seq"}.
    d.addMethod("test.seed_history", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        const int count = call.params().value("count").toInt();
        const QJsonObject marks = call.params().value("marks").toObject();
        auto &events = flows()[sessionId].events;
        for (int n = 1; n <= count; ++n) {
            // Two events share a step: n of 1 and 2 give step 1, 3 and 4 give step 2. An odd count
            // ends on a user message without a reply.
            const QString turn = QString::number((n + 1) / 2);
            QString text = n % 2 ? QStringLiteral("Step %1, please look at the build.").arg(turn)
                                 : QStringLiteral("Working on step %1.").arg(turn);
            if (const QString mark = marks.value(QString::number(n)).toString(); !mark.isEmpty())
                text += QLatin1Char(' ') + mark;
            const QJsonObject event = n % 2 ? QJsonObject{{"type", "user_message"},
                                                          {"clientId", QStringLiteral("seed-%1").arg(n)},
                                                          {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}}
                                            : QJsonObject{{"type", "agent_message"}, {"text", text}};
            // Goes past emitEvent on purpose of the silence: the event is numbered and kept, and
            // clients meet it only through attach or history.
            events.append(d.nextEvent(sessionId, event));
        }
        call.reply(QJsonObject{{"last_seq", d.chats.at(sessionId).lastSeq}});
    });
    // test.flow {session_id}: the chat's queue and whether a turn runs.
    d.addMethod("test.flow", [&d](const Call &call) {
        QString sessionId;
        if (!knownChat(d, call, &sessionId))
            return;
        const auto &flow = flows()[sessionId];
        QJsonArray queue;
        for (const auto &p : flow.queue)
            queue.append(QJsonObject{{"client_id", p.clientId}, {"text", textOf(p.content)}});
        call.reply(QJsonObject{{"working", flow.working}, {"queue", queue}, {"events", flow.events.size()}});
    });
}

// The way for code outside this file to send a chat event; going through emitEvent keeps it in the
// history, so settings changes are replayed too.
void emitChatEvent(TestDaemon &d, const QString &sessionId, const QJsonObject &event)
{
    emitEvent(d, sessionId, event);
}
