// Each daemon notification reaching its consumer.

#include "testing/RecordingServices.h"

#include "TestSupport.h"
#include "core/Clock.h"
#include "connection/ConnectionTerminals.h"
#include "connection/ServerConnection.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/DaemonUpdate.h"

#include <QLoggingCategory>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// The pieces are pasted together with no escaping, so `id` and `status` must be plain text.
// `extra` lands right after the status value's closing quote and has to bring its own leading
// comma: `,"sign_in":"claude"` gives `"status":"running","sign_in":"claude"}`.
QByteArray terminal(const char *id, const char *status = "running", const char *extra = "")
{
    return QByteArray(R"({"id":")") + id
        + R"(","title":"t","cols":80,"rows":24,"created_at":"2025-01-01T00:00:00Z",)"
          R"("updated_at":"2025-01-01T00:00:00Z","status":")"
        + status + "\"" + extra + "}";
}

// The fixture logs in nowhere: notify() hands raw params straight to the connection, and a test
// reads the effect from `conn`'s own lists and signals or from the calls that `services` recorded.
class NotificationTest : public ::testing::Test {
protected:
    // Declaration order matters. `conn` is built from `record.id` and `&app`, so both must exist
    // first, and as the last object built it is destroyed while the app and the clock are still
    // there.
    ScopedManualClock time;
    ServicesApp app;
    const Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
    // A reference into `app`, not a copy: clearing `services.calls` clears what the app itself
    // records.
    RecordingServices &services = app.recorder;

    void notify(const char *method, const QByteArray &params) { conn.handleNotification(QString::fromLatin1(method), params); }
};
} // namespace

TEST_F(NotificationTest, TerminalOutputAndExitReachTheModelsAndLists)
{
    // The record starts with an id and no title, so finding the title "t" later proves that the
    // listed record was taken over.
    TerminalInfo stale;
    stale.id = QStringLiteral("t1");
    // The test keeps its own shared pointer, so the model can still be inspected whatever the
    // connection does with its map entry.
    auto model = std::make_shared<TerminalModel>(stale, conn.terminalConnection());
    conn.connectionTerminals().models.insert(QStringLiteral("t1"), model);
    // Three records go in and split by `sign_in`: t1 and t2 land in terminals(), "sign" in
    // signInTerminals(). The "live" call accordingly names t1 and t2 alone.
    notify("terminals.changed",
           QByteArray("{\"terminals\":[") + terminal("t1") + "," + terminal("t2") + ","
               + terminal("sign", "running", R"(,"sign_in":"claude")") + "]}");
    ASSERT_EQ(conn.terminals().size(), 2);
    EXPECT_EQ(conn.signInTerminals().size(), 1);
    EXPECT_EQ(model->info().title, "t"); // the listed record replaced the model's
    EXPECT_EQ(services.with("live"), QStringList{"live t1,t2"});

    // Output before any attach is kept for after it; output of a terminal without a model is dropped.
    notify("terminal.output", R"({"terminal_id":"t1","offset":42,"data":"aGk="})");
    notify("terminal.output", R"({"terminal_id":"nobody","offset":1,"data":""})");
    ASSERT_EQ(model->early.size(), 1);
    EXPECT_EQ(model->early[0].offset, 42);
    EXPECT_FALSE(conn.connectionTerminals().models.contains("nobody"));

    notify("terminal.exit", R"({"terminal_id":"t1"})");
    EXPECT_TRUE(model->info().isEnded());
    // The exit carried no "code". That leaves the exit code empty instead of 0, so an unknown
    // result can't be taken for a success.
    EXPECT_EQ(model->info().exitCode, std::nullopt);
    ASSERT_EQ(conn.terminals().size(), 2);
    // The position of t1 in the list isn't part of the rule, so either entry may be the ended one;
    // the loop below then finds t1 by its id.
    EXPECT_TRUE(conn.terminals()[0].isEnded() || conn.terminals()[1].isEnded());
    for (const auto &t : conn.terminals()) {
        if (t.id == "t1") {
            EXPECT_EQ(t.exitCode, std::nullopt);
        }
    }

    // An exit of a terminal listed only among the sign-in terminals updates that list alone.
    const auto before = conn.terminals();
    // Drops the earlier "live" calls. What follows is then due to the exit of "sign" alone, and
    // names t2 only because t1 has ended above.
    services.calls.clear();
    notify("terminal.exit", R"({"terminal_id":"sign","code":3})");
    EXPECT_EQ(conn.terminals(), before);
    ASSERT_EQ(conn.signInTerminals().size(), 1);
    EXPECT_EQ(conn.signInTerminals()[0].status, "ended");
    EXPECT_EQ(conn.signInTerminals()[0].exitCode, 3);
    EXPECT_EQ(services.with("live"), QStringList{"live t2"});

    // A list without t1 drops its model.
    notify("terminals.changed", QByteArray("{\"terminals\":[") + terminal("t2") + "]}");
    // Looks at the map entry, not at the object's life: `model` above still holds the terminal
    // model.
    EXPECT_FALSE(conn.connectionTerminals().models.contains("t1"));
}

TEST_F(NotificationTest, ListsOfSchedulesAgentsAndTheUpdateState)
{
    // A QSignalSpy counts from its construction on, so each spy is set up before the notifications
    // it has to count.
    QSignalSpy schedules(&conn, &ServerConnection::schedulesChanged);
    QSignalSpy agents(&conn, &ServerConnection::agentsChanged);
    notify("schedules.changed", R"({"schedules":[],"watching":true})");
    EXPECT_EQ(schedules.count(), 0); // same (empty) list as before: nothing written
    notify("agents.changed", R"({"agents":[{"id":"claude","name":"Claude","installed":true,"ready":true}]})");
    // "agents" is a string here, not a list. The notification is passed over and the one agent
    // from before stays, hence one signal and one agent at the end.
    notify("agents.changed", R"({"agents":"broken"})");
    QSignalSpy updates(&conn, &ServerConnection::daemonUpdateChanged);
    notify("update", R"({"auto":true,"available":"1.2.0","last":{"ok":false,"reason":"no_service","message":"No unit"}})");
    notify("update", R"({"auto":true,"available":"1.2.0","last":{"ok":false,"reason":"no_service","message":"No unit"}})");
    notify("update", R"({"available":"1.3.0"})"); // no "auto": not a record, nothing changes
    ASSERT_TRUE(conn.daemonUpdate().has_value());
    EXPECT_TRUE(conn.daemonUpdate()->automatic);
    EXPECT_EQ(conn.daemonUpdate()->available, QStringLiteral("1.2.0"));
    ASSERT_TRUE(conn.daemonUpdate()->last.has_value());
    EXPECT_EQ(conn.daemonUpdate()->last->reason, QStringLiteral("no_service"));
    // Three updates, one signal: the first is written, the second equals what is held, and the
    // third isn't a record.
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(agents.count(), 1);
    EXPECT_EQ(conn.agents().size(), 1);
}

TEST_F(NotificationTest, OpeningsChangedHandsTheListOrLogsOnce)
{
    QStringList logged;
    static QStringList *sink;
    // A Qt message handler is a plain function pointer, so the lambda can't capture `logged` and
    // reaches it through the static pointer. The pointer is assigned here, not in its initializer,
    // because a static is initialized once while `logged` is new on each run.
    sink = &logged;
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        if (QByteArray(context.category) == "openings")
            *sink << text;
    });
    QLoggingCategory::setFilterRules(QStringLiteral("openings.*=true"));
    notify("openings.changed",
           R"({"session_id":"s-1","openings":[{"id":"o1","session_id":"s-1","kind":"web","url":"http://localhost:3000",)"
           R"("position":1},{"id":"o2","kind":"video","position":2},{"id":"o3","kind":"files","path":"/srv","position":0}]})");
    EXPECT_EQ(services.with("openings"), QStringList{"openings s-1"});
    ASSERT_EQ(services.openingLists.size(), 1);
    const OpeningList &list = services.openingLists.first();
    ASSERT_EQ(list.openings.size(), 2); // the opening of an unknown kind is counted, not fatal
    EXPECT_EQ(list.skipped, 1);
    EXPECT_EQ(list.openings.at(0).url, QStringLiteral("http://localhost:3000"));
    // The list keeps the order in which it was sent: o3 has position 0 and still comes after o1
    // with position 1.
    EXPECT_EQ(list.openings.at(1).kind, Opening::Kind::files);

    notify("openings.changed", R"({"session_id":5,"openings":[]})");
    notify("openings.changed", R"({"session_id":"s-1"})");
    // The old handler goes back before the checks, so their output isn't captured, and before
    // `logged`, which `sink` points to, goes away.
    qInstallMessageHandler(previous);
    // One line for the skipped video opening, then one for each unreadable notification: a numeric
    // session id and a missing list. Neither of those two reached the consumer, so its call count
    // stays at 1.
    EXPECT_EQ(logged,
              (QStringList{"openings: passed over 1 this app can't read", "openings.changed: couldn't be read",
                           "openings.changed: couldn't be read"}));
    EXPECT_EQ(services.with("openings").size(), 1);
}

TEST_F(NotificationTest, BrowserNotificationsReadOnlyTheirSnakeCaseKeys)
{
    struct Case {
        const char *method;
        const char *params;
        const char *expected; // the consumer's call, or "" when dropped
    };
    // The last number of a "browser" call is 1 for `{"x":1}` and 0 when args are absent or not an
    // object. A numeric request id is accepted, a numeric session id drops the request, and "-"
    // marks a move without a request id.
    const Case cases[] = {
        {"browser.request", R"({"request_id":7,"session_id":"c","op":"click","args":{"x":1}})", "browser 7 c click 1"},
        {"browser.request", R"({"request_id":"r","session_id":"c","op":"look"})", "browser r c look 0"},
        {"browser.request", R"({"request_id":"r","session_id":"c","op":"look","args":[1]})", "browser r c look 0"},
        {"browser.request", R"({"request_id":"r","session_id":5,"op":"look"})", ""},
        {"browser.request", R"({"requestId":"r","sessionId":"c","op":"look"})", ""},
        {"browser.request", R"([1,2])", ""},
        {"browser.moved", R"({"session_id":"c"})", "moved c -"},
        {"browser.moved", R"({"session_id":"c","request_id":12})", "moved c 12"},
        {"browser.cancel", R"({"request_id":"r9"})", "cancel r9"},
        {"browser.cancel", R"({})", ""},
    };
    for (const auto &c : cases) {
        services.calls.clear();
        notify(c.method, c.params);
        // Queued work has to run before the calls are compared. For the rows that expect nothing,
        // this also gives an unwanted call the time to show up.
        testing_support::drainEvents();
        // An empty text has to become an empty list; a list holding one empty string would not
        // equal "no calls".
        const QStringList expected = QString::fromLatin1(c.expected).isEmpty() ? QStringList() : QStringList{c.expected};
        EXPECT_EQ(services.calls, expected) << c.method << " " << c.params;
    }
}

TEST_F(NotificationTest, BrowserAnswerCarriesTheRequestIdBackInItsOwnType)
{
    auto daemon = std::make_shared<FakeDaemon>();
    conn.setDaemon(daemon);
    notify("browser.request", R"({"request_id":7,"session_id":"c","op":"click"})");
    // The first request must be answered before `browserResult` changes below, or it could pick up
    // the denial meant for the second.
    testing_support::drainEvents();
    services.browserResult = BrowserResult{std::nullopt, QStringLiteral("denied"), QStringLiteral("No.")};
    notify("browser.request", R"({"request_id":"x","session_id":"c","op":"click"})");
    testing_support::drainEvents();
    // The id 7 returns as a number and "x" as a string. QJsonObject writes its keys sorted, which
    // puts "error" before "request_id" and "request_id" before "result".
    EXPECT_EQ(daemon->calls,
              (QStringList{R"(browser.answer {"request_id":7,"result":"done"})",
                           R"(browser.answer {"error":{"kind":"denied","message":"No."},"request_id":"x"})"}));

    // Keys travel as the agent wrote them.
    daemon->calls.clear();
    testing_support::wait(conn.answerBrowserRequest(QJsonObject{{"requestID", 1}}));
    EXPECT_EQ(daemon->calls, QStringList{R"(browser.answer {"requestID":1})"});
}

TEST_F(NotificationTest, LinkMessagesAndConnectionRequests)
{
    notify("links.outgoing",
           R"({"message":{"message_id":"m1","session_id":"s","link_id":"l","to":{"name":"n","server":"x"},"ask":false,)"
           R"("text":"hi","attachments":[],"created_at":"2025-01-01T00:00:00Z","status":"sent"}})");
    testing_support::drainEvents();
    notify("links.requested", R"({"session_id":"s","request_id":"q"})");
    notify("links.requested", R"({"session_id":"s","request_id":"q"})");
    notify("links.requested", R"({"session_id":"s","request_id":"q","reason":"help"})");
    notify("links.requested", R"({"session_id":"s"})");
    // Four notifications leave two requests: the exact repeat is dropped, the one with a reason
    // differs and counts, and the one without a request id isn't taken.
    ASSERT_EQ(services.requests.size(), 2);
    EXPECT_EQ(services.requests[0], (RelayRequest{record.id, "s", "q", ""}));
    EXPECT_EQ(services.requests[1].reason, "help");
    EXPECT_EQ(services.with("relay"), QStringList{"relay m1"}) << services.calls.join("; ").toStdString();
}

TEST_F(NotificationTest, UnknownMethodsChangeNothing)
{
    QSignalSpy any(&conn, &ServerConnection::sessionsChanged);
    notify("something.newer", R"({"a":1})");
    notify("sessions.changed", R"({"sessions":[]})"); // never routed here: handled by the stream
    testing_support::drainEvents();
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_EQ(any.count(), 0);
}
