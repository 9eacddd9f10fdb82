/*
 * Builds a ready-made chat for tests: events() turns a list of JSON objects into numbered
 * envelopes through event(), and model() applies them to a new SessionModel made from info(). The
 * info and the envelopes carry the same chatID, and entries of the list refer to each other by id.
 * Nothing is cached, so each call builds fresh objects that a test may change.
 */
#include "testing/SampleChat.h"

#include "chat/session/SessionModel.h"

#include <QJsonDocument>

namespace SampleChat {

// The pieces join into one unbroken string. events() pastes it straight between JSON quotes, which
// works because Base64 has no quote, backslash or line break to escape.
const QString picture = QStringLiteral(
    "iVBORw0KGgoAAAANSUhEUgAAAHgAAABICAIAAACyfKYoAAAApklEQVR42u3QMRGAMBAAwahDxCtJHTnUiIiSb9JEAligeApmZ66+YtsxrqL2jKLi"
    "7EU976IaaNCgQYMGDRo0aNCgQYMGDRo0aNCgQYMGDRo0aNCgQYMGDRo0aNCgQYMGDRo0aNCgQYMGDRo0aNCgQYMGDRo0aNCgQYMGDRo06F9AZy59"
    "EGjQoAUaNGgEoEELNGjQFECDFmjQoCmABi3QoEELNGi97AZhzkBuy8KhWwAAAABJRU5ErkJggg==");

// The chat as it stands before its first event: the events later change the folder and the agent,
// but not the values here. The working status fits the end of the list, where a turn is still
// running.
SessionInfo info()
{
    SessionInfo info;
    info.id = chatID;
    info.agent = QStringLiteral("claude");
    info.title = QStringLiteral("Fix the login test");
    info.cwd = QStringLiteral("/home/me/app");
    info.createdAt = Date::fromReference(800000000);
    info.updatedAt = Date::fromReference(800000000);
    info.status = SessionStatus::working;
    return info;
}

EventEnvelope event(qint64 seq, const QByteArray &json)
{
    EventEnvelope envelope;
    envelope.sessionId = chatID;
    envelope.seq = seq;
    // Counts on from the base time in info(), 7 for each seq: seq 1 falls at 800000007 and seq 26,
    // the last in events(), at 800000182.
    envelope.at = Date::fromReference(800000000.0 + double(seq) * 7);
    // Text that is not valid JSON parses to a null document, whose object is empty, so a typo
    // gives an event made from {} and no error here.
    envelope.event = SessionEvent::fromJson(QJsonDocument::fromJson(json).object());
    return envelope;
}

QList<EventEnvelope> events()
{
    const QByteArray pictureJson = picture.toLatin1();
    // In these raw strings \n stays a backslash and an n, which the JSON parser turns into a line
    // feed. Approval a2 is resolved with its own option "once" by the device id SampleConnection
    // has by default, while a1 and question q1 get no answer and stay open. The call run-3 has no
    // status and no turn_end follows it, so an entry that ends the turn must not be added after it
    // if the chat is to stay live.
    QList<QByteArray> json{
        R"({"type":"forked","from":"chat-original","title":"Login page work"})",
        R"({"type":"user_message","clientId":"c1","content":[
            {"type":"text","text":"The login test fails since yesterday. Can you find out why and fix it?"},
            {"type":"image","mimeType":"image/png","data":")"
            + pictureJson + R"("},
            {"type":"file","name":"login-failure.log","mimeType":"text/plain","size":20480,"path":"/home/me/app/login-failure.log"},
            {"type":"text","text":"FAIL src/login.test.ts\n  ● login › rejects a wrong password\n    expected 401, got 500"}]})",
        R"({"type":"agent_thought","text":"The test expects 401. Let me run it first and read the handler."})",
        R"({"type":"tool_call","toolCallId":"run-1","title":"`npm test -- login`","kind":"execute","status":"completed",
            "content":[{"type":"content","content":{"type":"text","text":"```\n> app@1.0.0 test\n> jest login\n\nFAIL src/login.test.ts\n  login\n    ✕ rejects a wrong password (12 ms)\n\nTests: 1 failed, 4 passed\n```"}}]})",
        R"({"type":"tool_call","toolCallId":"read-1","title":"Read src/login.ts","kind":"read","status":"completed"})",
        R"({"type":"tool_call","toolCallId":"edit-1","title":"Edit src/login.ts","kind":"edit","status":"completed",
            "rawInput":{"description":"Return 401 for a wrong password"},
            "content":[{"type":"diff","path":"/home/me/app/src/login.ts",
              "oldText":"export function login(user, password) {\n  const record = find(user);\n  if (!record) return 404;\n  if (!check(record, password)) throw new Error('bad');\n  return 200;\n}\n",
              "newText":"export function login(user, password) {\n  const record = find(user);\n  if (!record) return 404;\n  if (!check(record, password)) return 401;\n  return 200;\n}\n"}]})",
        R"({"type":"tool_call","toolCallId":"run-2","title":"`npm test`","kind":"execute","status":"failed",
            "content":[{"type":"content","content":{"type":"text","text":"npm ERR! missing script: lint"}}]})",
        R"({"type":"agent_message","text":"## Found it\n\nThe handler **threw** on a wrong password instead of answering `401`. I changed it to return the status:\n\n- `src/login.ts`: a wrong password now returns 401\n- the test passes again\n\n```bash\nnpm test -- login\n```\n\n| Check | Result |\n|---|---|\n| login | passes |\n| lint | no script |"})",
        R"({"type":"plan","entries":[{"content":"Run the failing test","status":"completed"},
            {"content":"Fix the handler","status":"completed"},{"content":"Add a test for a locked account","status":"in_progress"},
            {"content":"Update the changelog","status":"pending"}]})",
        R"({"type":"goal","goalId":"g1","text":"Keep the login tests green","state":"running","turns":3,"startedAt":"2026-05-01T10:00:00Z","message":"Working on the locked-account test."})",
        R"({"type":"question","questionId":"q1","message":"Which account states should the new test cover?","schema":{"type":"object",
            "properties":{"states":{"type":"array","title":"States","items":{"enum":["locked","expired","disabled"]}},
            "retries":{"type":"integer","title":"Retries","description":"How often a login is retried"},
            "notify":{"type":"boolean","title":"Email the owner"},
            "note":{"type":"string","title":"Anything else"}},"required":["states"]}})",
        R"({"type":"approval_request","approvalId":"a1","title":"rm -rf build && npm run build","kind":"execute",
            "rawInput":{"description":"Rebuild from scratch"},"actionHash":"abc123",
            "options":[{"id":"once","name":"Allow once","kind":"allow_once"},{"id":"always","name":"Always allow","kind":"allow_always"},{"id":"no","name":"Decline","kind":"reject_once"}]})",
        R"({"type":"approval_request","approvalId":"a2","title":"git push origin main","kind":"execute",
            "options":[{"id":"once","name":"Allow once","kind":"allow_once"},{"id":"no","name":"Decline","kind":"reject_once"}]})",
        R"({"type":"approval_resolved","approvalId":"a2","optionId":"once","deviceId":"DEVICE-1"})",
        R"({"type":"notice","level":"warning","text":"The model is busy; retrying in a moment."})",
        R"({"type":"notice","level":"info","text":"Context compacted","kind":"compact"})",
        R"({"type":"cwd","cwd":"/home/me/app/server"})",
        R"({"type":"keys","keys":{"ANTHROPIC_API_KEY":"key-1"}})",
        R"({"type":"error","message":"The agent stopped responding."})",
        R"({"type":"turn_end","stopReason":"max_tokens"})",
        R"({"type":"agent","agent":"codex","name":"Codex"})",
        R"({"type":"peer_message_out","messageId":"m1","to":{"name":"Docs chat","server":"box"},"text":"The login fix is in; please update the docs.","status":"delivered"})",
        R"({"type":"user_message","source":"peer","content":[{"type":"text","text":"Docs are updated."}],"from":{"linkId":"l1","name":"Docs chat","server":"box"}})",
        R"({"type":"user_message","source":"schedule","clientId":"c2","content":[{"type":"text","text":"Run the nightly checks."}]})",
        R"({"type":"agent_thought","text":"Running the checks."})",
        R"({"type":"tool_call","toolCallId":"run-3","title":"`npm run check`","kind":"execute"})",
    };
    QList<EventEnvelope> out;
    qint64 seq = 0;
    // The seq is raised before use, so numbering starts at 1 and has no gaps. An entry put in the
    // middle moves each later one up by one seq and by 7 in time.
    for (const QByteArray &one : json)
        out.append(event(++seq, one));
    return out;
}

// The connection stays the caller's and the model gets its address, so keep it alive as long as
// the model. The info is not added to connection.sessionList; a test that needs sessions() to list
// this chat must add it.
std::unique_ptr<SessionModel> model(SampleConnection &connection)
{
    auto model = std::make_unique<SessionModel>(info(), &connection, false);
    model->applyEvents(events());
    return model;
}

} // namespace SampleChat
