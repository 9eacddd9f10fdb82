#pragma once

// Chats of many rows for the chat window's tests: turns of a user message and a reply, so that
// every turn but the last is settled.

#include "chat/session/SessionModel.h"
#include "testing/SampleChat.h"

#include <memory>

namespace LongChat {

// The events of `turns` turns, from seq `firstSeq`; each reply has `paragraphs` more paragraphs
// after its first line.
inline QList<EventEnvelope> events(int turns, qint64 firstSeq = 1, int paragraphs = 0)
{
    QList<EventEnvelope> out;
    qint64 seq = firstSeq;
    for (int turn = 0; turn < turns; ++turn) {
        const QByteArray n = QByteArray::number(seq);
        out.append(SampleChat::event(seq++,
                                     R"({"type":"user_message","clientId":"c)" + n
                                         + R"(","content":[{"type":"text","text":"Question )" + n + R"("}]})"));
        QByteArray more;
        for (int p = 0; p < paragraphs; ++p)
            more += "\\n\\nA further paragraph of the answer, long enough to wrap over a second line in a "
                    "transcript column of the tests' width, and a little more.";
        out.append(SampleChat::event(seq++,
                                     R"({"type":"agent_message","text":"Answer to question )" + n
                                         + R"(: a short reply that fits on a line or two.)" + more + R"("})"));
    }
    return out;
}

// A chat with `settled` settled rows (an even number) and one live turn.
inline std::unique_ptr<SessionModel> model(SampleConnection &connection, int settled, int paragraphs = 0)
{
    SessionInfo info = SampleChat::info();
    info.status = SessionStatus::idle;
    auto model = std::make_unique<SessionModel>(info, &connection, false);
    model->applyEvents(events(settled / 2 + 1, 1, paragraphs));
    return model;
}

} // namespace LongChat
