/*
 * Builds a made-up chat whose JSON follows from the turn numbers alone. The model function makes a
 * session and applies turns to it in batches until enough rows have settled; each turn is a list
 * of JSON strings, with the Markdown from reply spliced into one of them, that SampleChat::event
 * then wraps. Remainders of the turn number choose the parts a turn holds, so the kinds mix at
 * different periods. One sequence counter runs through all the turns.
 */
#pragma once

// A long chat of mixed turns for the transcript benchmarks: user messages (some with a file), work
// stretches of thoughts and tool calls, single tool calls with their output or their diff, replies
// in Markdown (headings, lists, code blocks, tables, links), plans, approvals, and questions answered or open.

#include "chat/session/SessionModel.h"
#include "testing/SampleChat.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace MixedChat {

// The result goes unescaped between the quotes of a JSON string, so a line break is written as a
// backslash and an n; a bare quote or a real newline here would break the event's JSON.
inline QByteArray reply(int turn)
{
    const QByteArray n = QByteArray::number(turn);
    QByteArray text = "## Step " + n + ": the parser\\n\\nThe change in `src/parser/Reader.cpp:" + n
        + "` keeps **every** block and *each* inline mark; see [the notes](https://example.com/notes/" + n
        + ") for the figures.\\n\\n- first item with `code`\\n- second item\\n  - a nested item\\n- [x] a finished task\\n";
    // Turn 2 gets this code block, turn 3 the table below, turn 6 both and turn 1 neither.
    if (turn % 2 == 0)
        text += "\\n```cpp\\nint parse(const char *text) {\\n    Reader reader(text);\\n    while (reader.next())\\n"
                "        reader.keep();\\n    return reader.count() + "
            + n + ";\\n}\\n```\\n";
    if (turn % 3 == 0)
        text += "\\n| Check | Result | Time |\\n|---|---|---|\\n| unit | passes | 1.2 s |\\n| lint | 3 warnings | 0.4 s |\\n"
                "| e2e | passes | 31 s |\\n";
    text += "\\nNext I'll look at the writer.";
    return text;
}

// The events of one turn from `seq` on; `seq` is moved past them.
inline QList<EventEnvelope> turn(int turn, qint64 &seq)
{
    // Part of the ids too, so that turns do not share them: turn 14 has c14, edit-14 and q14.
    const QByteArray n = QByteArray::number(turn);
    QList<QByteArray> json;
    if (turn % 6 == 0)
        json << R"({"type":"user_message","clientId":"c)" + n + R"(","content":[{"type":"text","text":"Turn )" + n
                + R"(: the build log is attached; why does it fail?"},{"type":"file","name":"build-)" + n
                + R"(.log","mimeType":"text/plain","size":20480,"path":"/home/me/app/build.log"}]})";
    else
        json << R"({"type":"user_message","clientId":"c)" + n + R"(","content":[{"type":"text","text":"Turn )" + n
                + R"(: please look at the parser.\nIt drops the last block of a list."}]})";
    // One member of an object, not a whole one: the text put before it ends in a comma, and the
    // closing brace is added after it. The diff below has the same form.
    const QByteArray output =
        R"("content":[{"type":"content","content":{"type":"text","text":"```\n> app@1.0.0 test\n> jest parser\n\nPASS src/parser.test.ts\n  parser\n    keeps lists (4 ms)\n    keeps tables (2 ms)\n\nTests: 12 passed\n```"}}])";
    const QByteArray diff =
        R"("content":[{"type":"diff","path":"/home/me/app/src/parser/Reader.cpp","oldText":"int Reader::next() {\n  if (at >= end) return 0;\n  ++at;\n  return 1;\n}\n","newText":"int Reader::next() {\n  if (at >= end)\n    return 0;\n  at += step;\n  return 1;\n}\n"}])";
    switch (turn % 3) {
    case 0: // a stretch of work
        json << R"({"type":"agent_thought","text":"The list ends early; let me run the tests and read the reader."})"
             << R"({"type":"tool_call","toolCallId":"run-)" + n
                + R"(","title":"`npm test -- parser`","kind":"execute","status":"completed",)" + output + "}"
             << R"({"type":"tool_call","toolCallId":"read-)" + n
                + R"(","title":"Read src/parser/Reader.cpp","kind":"read","status":"completed"})"
             << R"({"type":"tool_call","toolCallId":"edit-)" + n
                + R"(","title":"Edit src/parser/Reader.cpp","kind":"edit","status":"completed",)" + diff + "}";
        break;
    case 1: // one command and its output
        json << R"({"type":"tool_call","toolCallId":"run-)" + n
                + R"(","title":"`npm test -- parser`","kind":"execute","status":"completed",)" + output + "}";
        break;
    default: // one edit and its diff
        json << R"({"type":"tool_call","toolCallId":"edit-)" + n
                + R"(","title":"Edit src/parser/Reader.cpp","kind":"edit","status":"completed",)" + diff + "}";
        break;
    }
    json << R"({"type":"agent_message","text":")" + reply(turn) + R"("})";
    if (turn % 4 == 0)
        json
            << R"({"type":"plan","entries":[{"content":"Read the reader","status":"completed"},{"content":"Fix the last block","status":"completed"},{"content":"Add a test for nested lists","status":"in_progress"},{"content":"Update the changelog","status":"pending"}]})";
    // The request and its answer share an id, and the answer picks an option that was offered, so
    // no approval is left waiting.
    if (turn % 5 == 0)
        json << R"({"type":"approval_request","approvalId":"a)" + n
                + R"(","title":"rm -rf build && npm run build","kind":"execute","rawInput":{"description":"Rebuild from scratch"},"actionHash":"h)"
                + n
                + R"(","options":[{"id":"once","name":"Allow once","kind":"allow_once"},{"id":"no","name":"Decline","kind":"reject_once"}]})"
             << R"({"type":"approval_resolved","approvalId":"a)" + n + R"(","optionId":"once","deviceId":"DEVICE-1"})";
    // Turns 7, 14, 21 and 28 ask and are answered; turn 35 only asks, so q35 stays open, and the
    // next open one is q70.
    if (turn % 7 == 0)
        json << R"({"type":"question","questionId":"q)" + n
                + R"(","message":"Which cases should the new test cover?","schema":{"type":"object","properties":{"cases":{"type":"array","title":"Cases","items":{"enum":["nested","empty","long"]}},"note":{"type":"string","title":"Anything else"}},"required":["cases"]}})";
    // Most questions were answered; now and then one was left open.
    if (turn % 7 == 0 && turn % 35 != 0)
        json << R"({"type":"question_closed","questionId":"q)" + n
                + R"(","action":"accept","content":{"cases":["nested","empty"]}})";
    json << R"({"type":"turn_end","stopReason":"end_turn"})";
    QList<EventEnvelope> out;
    // The first event takes the caller's seq, and seq ends one past the last: turn 1 has four
    // events (message, tool call, reply, end), so from 1 it uses 1 to 4 and leaves 5.
    for (const QByteArray &one : json)
        out.append(SampleChat::event(seq++, one));
    return out;
}

// A settled chat of at least `rows` rows.
inline std::unique_ptr<SessionModel> model(SampleConnection &connection, int rows)
{
    SessionInfo info = SampleChat::info();
    info.status = SessionStatus::idle;
    auto model = std::make_unique<SessionModel>(info, &connection, false);
    qint64 seq = 1;
    // Rows are counted only between batches of fifty turns, so the chat may hold more than asked
    // for: turns 1 to 50 go in whole, then 51 to 100. With `rows` at 0 no turn is made.
    for (int n = 1; model->settledRows().size() < rows; n += 50) {
        QList<EventEnvelope> events;
        for (int k = n; k < n + 50; ++k)
            events += turn(k, seq);
        model->applyEvents(events);
    }
    return model;
}

} // namespace MixedChat
