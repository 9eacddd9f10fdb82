// The daemon session against the real test daemon over a local socket, plus its framing on a
// channel fed by hand.

#include "RecordingListener.h"
#include "TestDaemonProcess.h"
#include "TestSupport.h"

#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using testing_support::TestDaemonProcess;

namespace {
// A guard against a hang, not a timing: every wait below ends well before it.
constexpr auto guard = std::chrono::seconds(10);
// Pushing a 64 MiB line through the socket can take most of the short guard on a loaded machine.
constexpr auto bulkGuard = std::chrono::seconds(90);

// Lets a plain test body block on a coroutine. The task is wrapped in a deadline, so a reply that
// never comes ends in CallTimedOut after the limit instead of hanging the run.
template <typename T>
T await(QCoro::Task<T> task, Duration limit = guard)
{
    return testing_support::wait(withDeadline(limit, std::move(task)));
}

// Text that does not parse, or is not an object, gives an empty object here. A bad reply therefore
// shows up as a missing value in the checks that follow, not as an exception.
QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// Compact output has no line breaks, and QJsonObject writes its keys in sorted order, whatever
// order they were given in.
QString text(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The error a task ends with (CoreError), or fails the test.
template <typename T>
CoreError coreErrorOf(QCoro::Task<T> task, Duration limit = guard)
{
    // CoreError has to be caught ahead of std::exception, so that a failure of the expected type
    // is returned and not reported as unexpected.
    try {
        await(std::move(task), limit);
    } catch (const CoreError &e) {
        return e;
    } catch (const std::exception &e) {
        // ADD_FAILURE records the failure but does not leave the function, so some CoreError must
        // still be returned for the caller to compare.
        ADD_FAILURE() << "unexpected error: " << e.what();
        return CoreError::failed({});
    }
    ADD_FAILURE() << "the call succeeded";
    return CoreError::failed({});
}

using testing_support::RecordingListener;

// Polls the condition while the main thread's events keep being processed, and gives false after
// 10 seconds. It is needed wherever a listener hears something on the transport's thread, with no
// task to await for it.
bool eventually(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, int(std::chrono::milliseconds(guard).count()));
}

// The parameters are taken by value because the coroutine suspends: its frame keeps the copies,
// where references to a caller's temporaries could dangle by the time it resumes.
QCoro::Task<std::shared_ptr<DaemonSession>> openOn(QString socket, std::shared_ptr<DaemonListener> listener,
                                                   QStringList features = {QStringLiteral("browser")})
{
    // A failure to connect is thrown from this step, before there is a session or a greeting to
    // wait for.
    auto channel = co_await LocalDaemonChannel::connect(socket);
    co_return co_await DaemonSession::open(channel, QStringLiteral("Vantle macOS test"), features, listener);
}

// GoogleTest builds a new fixture for each test, so the listener starts empty. The daemon is not
// part of the fixture, because tests start it with different arguments.
class DaemonSessionTest : public ::testing::Test {
protected:
    // Returns once the greeting has arrived, so hello() can be read straight away.
    std::shared_ptr<DaemonSession> open(TestDaemonProcess &daemon) { return await(openOn(daemon.socketPath(), listener)); }

    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

TEST_F(DaemonSessionTest, GreetsWithTheHelloRecordAfterTheClientNamedItself)
{
    // The object given with --hello is laid over the daemon's usual greeting: features is
    // replaced, protocol_version and host stay, and the null for ssh leaves that key out
    // altogether.
    TestDaemonProcess daemon({"--hello", R"({"features":["browser_follow","x"],"ssh":null})"});
    auto session = open(daemon);

    const QJsonObject hello = object(session->hello());
    EXPECT_EQ(hello.value("protocol_version").toInt(), 1);
    EXPECT_EQ(hello.value("daemon").toObject().value("version").toString(), "0.6.23");
    const QJsonObject host = hello.value("host").toObject();
    for (const char *key : {"hostname", "os", "arch"})
        EXPECT_TRUE(host.value(key).isString()) << key;
    EXPECT_TRUE(host.value("desktop_session").isBool());
    EXPECT_EQ(hello.value("features").toArray(), (QJsonArray{"browser_follow", "x"}));
    EXPECT_FALSE(hello.contains("ssh"));

    // test.client gives back what the daemon was told about this client, to be compared with the
    // name and default features that openOn passes.
    const QJsonObject client = object(await(session->call("test.client", "{}")));
    EXPECT_EQ(client.value("client").toString(), "Vantle macOS test");
    EXPECT_EQ(client.value("features").toArray(), QJsonArray{"browser"});
}

TEST_F(DaemonSessionTest, MessagesBeforeTheGreetingNeverReachTheListener)
{
    // Junk and a notification sent ahead of the greeting are skipped; the session opens.
    TestDaemonProcess daemon({"--before-greeting",
                              "not json\n{\"jsonrpc\":\"2.0\",\"method\":\"early\",\"params\":{}}\n"
                              "{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"session_id\":\"s-1\"}}\n"});
    auto session = open(daemon);
    EXPECT_TRUE(object(session->hello()).contains("daemon"));
    // The late notification works as a marker. Messages are delivered in order, so an early one
    // that got through would stand ahead of it; a single entry named "late" shows that both were
    // dropped.
    await(session->call("test.emit", R"({"kind":"notification","method":"late","count":1})"));
    ASSERT_TRUE(eventually([&] { return listener->count() >= 1; }));
    const auto entries = listener->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].a, "late");
}

TEST_F(DaemonSessionTest, ConcurrentCallsGetTheirOwnReplies)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);

    // Replies come back in another order than the requests went out.
    auto slow = session->call("test.delay", R"({"ms":300,"result":"slow"})");
    auto middle = session->call("test.delay", R"({"ms":100,"result":{"n":2}})");
    auto fast = session->call("test.echo", R"({"n":3})");
    // QCoro tasks start running when they are created, so all 203 requests are under way before
    // the first await below.
    std::vector<QCoro::Task<QString>> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(session->call("test.echo", text({{"i", i}})));

    // The order of the awaits need not match the order of the replies: each task holds its own
    // result until it is asked for.
    EXPECT_EQ(await(std::move(fast)), R"({"n":3})");
    EXPECT_EQ(await(std::move(slow)), R"("slow")");
    EXPECT_EQ(await(std::move(middle)), R"({"n":2})");
    // The default of -1 keeps a reply without "i" from passing as the answer to request 0.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(object(await(std::move(many[i]))).value("i").toInt(-1), i);
}

TEST_F(DaemonSessionTest, EventsAndNotificationsArriveInOrderWithTheDisconnectLast)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    // Kind "both" emits an event and a notification for each count, so 300 gives 600 entries. The
    // notification "other" and the disconnect bring the total to 602, which is 2 * count + 2.
    constexpr int count = 300;
    EXPECT_EQ(object(await(session->call("test.emit", text({{"kind", "both"}, {"count", count}, {"session_id", "s-7"}}))))
                  .value("emitted")
                  .toInt(),
              count);
    await(session->call("test.emit", R"({"kind":"notification","method":"other","count":1})"));
    // This call is never answered, so it can only end when the link does. Its failure tells the
    // test that the drop has been noticed.
    auto pending = session->call("test.hang", "{}");
    // The returned task is not awaited. It has already started, and the daemon drops the link
    // instead of leaving a reply to wait for.
    session->call("test.drop", "{}");

    EXPECT_EQ(coreErrorOf(std::move(pending), bulkGuard).kind(), CoreError::Kind::notConnected);
    ASSERT_TRUE(eventually([&] { return listener->disconnectedYet(); }));
    const auto entries = listener->entries();
    ASSERT_EQ(entries.size(), size_t(2 * count + 2));
    // Entries come in pairs, the event at 2 * i and its notification at 2 * i + 1. For i = 5 these
    // are entries 10 and 11, both numbered 6, because the daemon counts from 1.
    for (int i = 0; i < count; ++i) {
        const auto &event = entries[2 * i];
        const auto &notification = entries[2 * i + 1];
        ASSERT_EQ(event.kind, "event") << i;
        const QJsonObject envelope = object(event.a);
        EXPECT_EQ(envelope.value("session_id").toString(), "s-7");
        EXPECT_EQ(envelope.value("seq").toInt(), i + 1);
        EXPECT_TRUE(envelope.value("at").isString());
        EXPECT_EQ(envelope.value("event").toObject().value("type").toString(), "agent_message");
        ASSERT_EQ(notification.kind, "notification") << i;
        EXPECT_EQ(notification.a, "test.notice");
        EXPECT_EQ(object(notification.b).value("n").toInt(), i + 1);
    }
    // The pairs fill indexes 0 to 599, so "other" is at 600 and the disconnect at 601.
    EXPECT_EQ(entries[2 * count].a, "other");
    EXPECT_EQ(entries.back().kind, "disconnected");
    EXPECT_FALSE(entries.back().a.isEmpty());
    // Called on the transport's thread, not the main thread.
    EXPECT_FALSE(entries.front().onMainThread);

    // Nothing follows the disconnect; later calls fail at once.
    EXPECT_EQ(coreErrorOf(session->call("test.echo", "{}")).kind(), CoreError::Kind::notConnected);
    // Anything still queued is delivered first, so that a late entry would show up in the count.
    testing_support::drainEvents();
    EXPECT_EQ(listener->count(), entries.size());
}

TEST_F(DaemonSessionTest, ErrorRepliesBecomeDaemonErrors)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    // The cases cover three shapes of the error's data: a string becomes the detail as it is, an
    // object becomes its compact JSON text, and absent data leaves the detail empty.
    struct Case {
        const char *params;
        int code;
        const char *message;
        const char *detail;
    } cases[] = {
        {R"({"code":-32004,"message":"No such chat.","data":"s-9"})", -32004, "No such chat.", "s-9"},
        {R"({"code":-32008,"message":"AI is off.","data":{"why":"admin"}})", -32008, "AI is off.", R"({"why":"admin"})"},
        {R"({"code":-32601,"message":"Method not found"})", -32601, "Method not found", ""},
    };
    for (const Case &c : cases) {
        const CoreError error = coreErrorOf(session->call("test.fail", c.params));
        EXPECT_EQ(error.kind(), CoreError::Kind::daemonError) << c.params;
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.text(), c.message);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.detail(), c.detail);
    }
    // A method the daemon does not know.
    EXPECT_EQ(coreErrorOf(session->call("no.such_method", "{}")).code(), -32601);

    // An injected fault on a real method fails the next call only.
    await(session->call("test.fault", R"({"method":"sessions.list","action":"error","code":-32008,"message":"AI is off."})"));
    // The code tells the injected fault from a real answer; the same call then succeeds, which
    // shows that the fault was used up.
    EXPECT_EQ(coreErrorOf(session->call("sessions.list", "{}")).code(), -32008);
    EXPECT_TRUE(object(await(session->call("sessions.list", "{}"))).value("sessions").isArray());
    // The session stays usable after errors.
    EXPECT_EQ(await(session->call("test.echo", R"({"ok":true})")), R"({"ok":true})");
}

TEST_F(DaemonSessionTest, TheDaemonDyingMidCallFailsTheCallAndDisconnectsEverySession)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    // A second connection with its own listener shows that losing the daemon is reported
    // separately to each session.
    auto sideListener = std::make_shared<RecordingListener>();
    auto side = await(openOn(daemon.socketPath(), sideListener, {}));

    auto hanging = session->call("test.hang", "{}");
    // Five seconds is far longer than the test needs to reach the kill, so this reply cannot
    // arrive first.
    auto delayed = side->call("test.delay", R"({"ms":5000,"result":1})");
    // Both calls have reached the daemon once a later call is answered.
    await(session->call("test.echo", "{}"));
    daemon.kill();

    EXPECT_EQ(coreErrorOf(std::move(hanging)).kind(), CoreError::Kind::notConnected);
    EXPECT_EQ(coreErrorOf(std::move(delayed)).kind(), CoreError::Kind::notConnected);
    ASSERT_TRUE(eventually([&] { return listener->disconnectedYet() && sideListener->disconnectedYet(); }));
    // One entry each: the disconnect is told once per session, not once per failed call.
    EXPECT_EQ(listener->count(), 1u);
    EXPECT_EQ(sideListener->count(), 1u);
    EXPECT_EQ(coreErrorOf(session->call("test.echo", "{}")).kind(), CoreError::Kind::notConnected);
}

TEST_F(DaemonSessionTest, TheDaemonExitingOnARequestEndsTheSession)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    // This only arms the fault and is answered normally. The daemon exits when devices.register is
    // next called, so that call gets no reply and fails through the lost link.
    await(session->call("test.fault", R"({"method":"devices.register","action":"exit"})"));
    EXPECT_EQ(coreErrorOf(session->call("devices.register", R"({"device_id":"D","name":"n","public_key":"k"})")).kind(),
              CoreError::Kind::notConnected);
    ASSERT_TRUE(eventually([&] { return listener->disconnectedYet(); }));
}

TEST_F(DaemonSessionTest, MalformedLinesAreSkippedAndTheSessionGoesOn)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    // The lines range from text that is not JSON, through JSON that is not an object, to objects
    // with an unknown id, params of the wrong type or no content, and an empty line.
    const char *junk[] = {
        "{not json",
        "[1,2,3]",
        "\"just a string\"",
        R"({"jsonrpc":"2.0","id":999999,"result":"for nobody"})",
        R"({"jsonrpc":"2.0","method":"event","params":[1]})",
        R"({"jsonrpc":"2.0","method":"odd","params":7})",
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
        R"({"jsonrpc":"2.0"})",
        "",
    };
    // Each junk line is sent at the request of a call whose own reply must still come back, so
    // awaiting it shows that the session outlived that line.
    for (const char *line : junk)
        await(session->call("test.send_raw", text({{"text", QString::fromLatin1(line)}})));
    // A reply cut short is lost with its line, and its caller waits on (here until its own
    // deadline); the link itself goes on.
    await(session->call("test.fault", R"({"method":"test.echo","action":"malformed"})"));
    // The short deadline is expected to run out. CallTimedOut, and not a notConnected error, shows
    // that the reply was lost while the link stayed up.
    EXPECT_THROW(testing_support::wait(withDeadline(std::chrono::milliseconds(300), session->call("test.echo", "{}"))),
                 CallTimedOut);

    // Two of kind "both" make four entries. An exact count of four also proves that none of the
    // junk lines above was handed to the listener.
    await(session->call("test.emit", R"({"kind":"both","count":2})"));
    ASSERT_TRUE(eventually([&] { return listener->count() >= 4; }));
    EXPECT_EQ(listener->count(), 4u);
    EXPECT_EQ(await(session->call("test.echo", R"({"still":"here"})")), R"({"still":"here"})");
}

TEST_F(DaemonSessionTest, AnOversizeLineEndsTheSession)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    auto pending = session->call("test.hang", "{}");
    // One byte over the limit is sent with no line end, so the session has to act on an unfinished
    // line and cannot wait for its newline before measuring it.
    session->call("test.send_raw", text({{"fill", double(DaemonSession::maxLineBytes + 1)}, {"newline", false}}));
    EXPECT_EQ(coreErrorOf(std::move(pending), bulkGuard).kind(), CoreError::Kind::notConnected);
    ASSERT_TRUE(eventually([&] { return listener->disconnectedYet(); }));
    // The oversize content itself is not delivered; the listener hears the disconnect alone, with
    // the reason in its text.
    EXPECT_EQ(listener->count(), 1u);
    EXPECT_TRUE(listener->entries().back().a.contains("too large"));
}

TEST_F(DaemonSessionTest, ClosingFailsOutstandingCallsAndTellsTheListenerLast)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    auto pending = session->call("test.hang", "{}");
    // The three events are sent ahead of this call's reply, so once the await returns they have
    // been received and closing cannot cut them off.
    await(session->call("test.emit", R"({"kind":"event","count":3})"));
    // Closing twice must have the effect of closing once. A second disconnect would make five
    // entries, where three events and one disconnect make four.
    session->close();
    session->close();
    EXPECT_EQ(coreErrorOf(std::move(pending)).kind(), CoreError::Kind::notConnected);
    EXPECT_EQ(coreErrorOf(session->call("test.echo", "{}")).kind(), CoreError::Kind::notConnected);
    ASSERT_TRUE(eventually([&] { return listener->disconnectedYet(); }));
    const auto entries = listener->entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].kind, "event");

    // The daemon saw the client leave.
    auto other = await(openOn(daemon.socketPath(), std::make_shared<RecordingListener>()));
    // The state is polled because the daemon notices a closed socket in its own time. The one
    // client that remains is the session asking.
    ASSERT_TRUE(
        eventually([&] { return object(await(other->call("test.state", "{}"))).value("clients").toArray().size() == 1; }));
}

TEST_F(DaemonSessionTest, ParamsAreCheckedAndSentOnOneLine)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    // The kind "failed" marks a refusal on the client's side; an error reply from the daemon would
    // be daemonError. The second text is valid JSON but not an object, and is refused as well.
    EXPECT_EQ(coreErrorOf(session->call("test.echo", "{oops")).kind(), CoreError::Kind::failed);
    EXPECT_EQ(coreErrorOf(session->call("test.echo", "\"text\"")).kind(), CoreError::Kind::failed);
    // Line breaks inside the params do not split the message; no params at all is fine too.
    EXPECT_EQ(object(await(session->call("test.echo", "{\n  \"a\": \"x\\ny\",\n  \"b\": [1,\n2]\n}"))),
              (QJsonObject{{"a", "x\ny"}, {"b", QJsonArray{1, 2}}}));
    EXPECT_EQ(await(session->call("test.echo", "")), "{}");
    // A method name that needs escaping travels as one JSON string.
    EXPECT_EQ(coreErrorOf(session->call("bad\"\nname", "{}")).code(), -32601);
}

TEST_F(DaemonSessionTest, OpeningFailsWithoutAGreeting)
{
    {
        // Each case sits in its own block, so its daemon is gone before the next one starts. A
        // refused hello keeps the daemon's own error code.
        TestDaemonProcess daemon({"--refuse-hello", "-32010"});
        const CoreError error = coreErrorOf(openOn(daemon.socketPath(), listener));
        EXPECT_EQ(error.kind(), CoreError::Kind::daemonError);
        EXPECT_EQ(error.code(), -32010);
    }
    {
        // The link drops while the client waits for its greeting.
        TestDaemonProcess daemon({"--greeting-delay", "5000"});
        // The task is left running while the wait gives it 100 ms to connect. The kill then comes
        // long before the greeting, which is due after 5000 ms.
        auto opening = openOn(daemon.socketPath(), listener);
        QTest::qWait(100);
        daemon.kill();
        EXPECT_EQ(coreErrorOf(std::move(opening)).kind(), CoreError::Kind::notConnected);
    }
    {
        // The folder is empty, so there is no socket to connect to. The kind is connectionFailed,
        // apart from notConnected, which stands for a link that was lost.
        QTemporaryDir folder;
        const CoreError error = coreErrorOf(openOn(folder.filePath("none.sock"), listener));
        EXPECT_EQ(error.kind(), CoreError::Kind::connectionFailed);
    }
    testing_support::drainEvents();
    // A session that never opened must not report a disconnect either, so the listener shared by
    // all three cases stays empty.
    EXPECT_EQ(listener->count(), 0u);
}

TEST_F(DaemonSessionTest, TheTestDaemonKeepsChatsAndDevicesAndTellsWatchers)
{
    TestDaemonProcess daemon;
    auto session = open(daemon);
    auto sideListener = std::make_shared<RecordingListener>();
    auto side = await(openOn(daemon.socketPath(), sideListener, {}));

    // The watch flag subscribes this session to changes of the list. The chat is then created
    // through the other session, so the notification checked below is about another client's
    // action.
    EXPECT_EQ(object(await(session->call("sessions.list", R"({"watch":true})"))),
              (QJsonObject{{"sessions", QJsonArray{}}, {"watching", true}}));
    const QJsonObject created = object(await(side->call("session.create",
                                                        R"({"agent":"claude","cwd":"/srv","permissions":"ask","config":{}})")))
                                    .value("session")
                                    .toObject();
    EXPECT_EQ(created.value("agent").toString(), "claude");
    EXPECT_EQ(created.value("cwd").toString(), "/srv");
    for (const char *key : {"id", "status", "created_at", "updated_at"})
        EXPECT_TRUE(created.value(key).isString()) << key;
    for (const char *key : {"last_seq", "pending_approvals", "queued_prompts"})
        EXPECT_TRUE(created.value(key).isDouble()) << key;

    ASSERT_TRUE(eventually([&] { return listener->count() == 1; }));
    EXPECT_EQ(listener->entries()[0].a, "sessions.changed");
    EXPECT_EQ(object(listener->entries()[0].b).value("sessions").toArray().at(0).toObject().value("id"), created.value("id"));
    EXPECT_EQ(sideListener->count(), 0u); // the side session did not ask to watch

    // Listing without the watch flag gives the same chats but does not subscribe the caller.
    const QJsonArray listed = object(await(side->call("sessions.list", "{}"))).value("sessions").toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0).toObject().value("id"), created.value("id"));

    // The generator of P-256 as an X9.63 point stands in for a device's approval key.
    await(session->call("devices.register",
                        R"({"device_id":"D-1","name":"Desk","public_key":)"
                        R"("BGsX0fLhLEJH+Lzm5WOkQPJ3A32BLeszoPShOUXYmMKWT+NC4v4af5uO5+tKfA+eFivOM1drMV7Oy7ZAaDe/UfU="})"));
    // Code -32602 is JSON-RPC's "Invalid params". The first request lacks its id and key, and the
    // second has a key in SSH's text form. Neither may leave a trace, so the device list below
    // holds D-1 alone.
    EXPECT_EQ(coreErrorOf(session->call("devices.register", R"({"name":"Desk"})")).code(), -32602);
    EXPECT_EQ(coreErrorOf(session->call("devices.register",
                                        R"({"device_id":"D-2","name":"Desk","public_key":"ecdsa-sha2-nistp256 AAAA"})"))
                  .code(),
              -32602);
    const QJsonArray devices = object(await(side->call("test.state", "{}"))).value("devices").toArray();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.at(0).toObject().value("device_id").toString(), "D-1");
}

// --- Framing, on a channel fed by hand ------------------------------------------------------------

// A channel whose daemon side is the test itself; bytes are delivered on the main thread.
class HandChannel final : public DaemonChannel {
public:
    // The receiver is kept so that feed() and end() can call it directly, with no socket or second
    // thread in between.
    void start(std::shared_ptr<Receiver> r) override { receiver = std::move(r); }
    // Everything written is gathered in one buffer that is never cleared, which is why the tests
    // compare its start or its end.
    void write(QByteArray bytes) override { written += bytes; }
    // Closing is only noted. The receiver hears nothing until the test calls end(), so the request
    // to close and the actual end can be checked one after the other.
    void close() override { closeRequested = true; }

    // The transport's end: the receiver hears it once and is let go.
    void end(const QString &reason) { std::exchange(receiver, nullptr)->closed(reason); }

    // Hands the bytes over in chunks, the last one shorter if need be: 10 bytes with a piece of 7
    // arrive as 7 and 3. The piece must be above zero or the loop would not advance, and feeding
    // after end() is not allowed, since the receiver is null by then.
    void feed(const QByteArray &bytes, int piece)
    {
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            receiver->received(bytes.mid(at, piece));
    }

    std::shared_ptr<Receiver> receiver;
    QByteArray written;
    bool closeRequested = false;
};

TEST(DaemonSessionFraming, MessagesSplitAnywhereReadTheSame)
{
    // This line ends in a carriage return and a newline, while most others end in a newline alone;
    // both must be read alike.
    const QByteArray greeting = R"({"jsonrpc":"2.0","id":1,"result":{"protocol_version":1}})"
                                "\r\n";
    // Six lines give four listener entries: the empty line is skipped and the reply with id 2 goes
    // to its caller, which leaves the event, the notification and two terminal outputs.
    const QByteArray stream =
        R"({"jsonrpc":"2.0","method":"event","params":{"session_id":"s","seq":1}})"
        "\n"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"result":[1,"ä"]})"
        "\n"
        R"({"jsonrpc":"2.0","method":"n","params":{"k":"v"}})"
        "\n"
        // A terminal's output in the daemon's own form passes as it came;
        // in any other form it is read like every message.
        R"({"jsonrpc":"2.0","method":"terminal.output","params":{"terminal_id":"t","offset":0,"data":"aGk="}})"
        "\r\n"
        R"({"method":"terminal.output","jsonrpc":"2.0","params":{"terminal_id":"t","offset":2,"data":"aGk="}})"
        "\n";
    // One byte at a time splits even the two-byte "ä" and the pair that ends a line, while 1000
    // delivers the whole stream at once.
    for (int piece : {1, 2, 7, 1000}) {
        auto channel = std::make_shared<HandChannel>();
        auto listener = std::make_shared<RecordingListener>();
        auto opening = DaemonSession::open(channel, "c", {}, listener);
        // The hello is written as soon as open() is called, before anything is awaited. It takes
        // id 1 and the first call takes id 2, and the replies written by hand above depend on
        // those numbers.
        ASSERT_TRUE(channel->written.startsWith(R"({"jsonrpc":"2.0","id":1,"method":"hello","params":{)"));
        EXPECT_TRUE(channel->written.endsWith("}\n"));
        // Must come before the await: nothing but the test feeds this channel, so waiting first
        // would run into the deadline.
        channel->feed(greeting, piece);
        auto session = await(std::move(opening));
        EXPECT_EQ(session->hello(), R"({"protocol_version":1})");

        auto call = session->call("m", "{}");
        EXPECT_TRUE(channel->written.endsWith(R"({"jsonrpc":"2.0","id":2,"method":"m","params":{}})"
                                              "\n"));
        channel->feed(stream, piece);
        EXPECT_EQ(await(std::move(call)), QString::fromUtf8(R"([1,"ä"])")) << piece;
        const auto entries = listener->entries();
        ASSERT_EQ(entries.size(), 4u) << piece;
        EXPECT_EQ(entries[0].kind, "event");
        EXPECT_EQ(object(entries[0].a).value("seq").toInt(), 1);
        EXPECT_EQ(entries[1].a, "n");
        EXPECT_EQ(entries[1].b, R"({"k":"v"})");
        // The keys keep the order in which they were sent, where a message parsed and written
        // again would have them sorted. The entry after it was sent in another form, so only its
        // values are compared.
        EXPECT_EQ(entries[2].b, R"({"terminal_id":"t","offset":0,"data":"aGk="})");
        for (int i : {2, 3}) {
            EXPECT_EQ(entries[i].a, "terminal.output");
            // Gives offset 0 for entry 2 and offset 2 for entry 3, as in the stream.
            EXPECT_EQ(object(entries[i].b).value("offset").toInt(), 2 * (i - 2));
            EXPECT_EQ(object(entries[i].b).value("data").toString(), "aGk=");
        }

        session->close();
        EXPECT_TRUE(channel->closeRequested);
        // The channel ends with "gone", but the listener is told the session's own reason, because
        // close() was called first.
        channel->end("gone");
        EXPECT_EQ(listener->entries().back().kind, "disconnected");
        EXPECT_EQ(listener->entries().back().a, "The daemon session was closed.");
    }
}

// A listener that takes terminal output as bytes.
class OutputListener final : public DaemonListener {
public:
    void event(QString) override {}
    void notification(QString method, QString params) override { notifications << method + QLatin1Char(' ') + params; }
    // Joins the three arguments into one comparable string, such as "t-1 5 hi". Latin-1 maps each
    // byte to one character, so no byte is lost or merged.
    void terminalOutput(QString terminalId, qint64 offset, QByteArray bytes) override
    {
        outputs << terminalId + QLatin1Char(' ') + QString::number(offset) + QLatin1Char(' ') + QString::fromLatin1(bytes);
    }
    void disconnected(QString) override {}
    QStringList notifications;
    QStringList outputs;
};

TEST(DaemonSessionFraming, TerminalOutputInTheDaemonsFormArrivesDecoded)
{
    auto channel = std::make_shared<HandChannel>();
    auto listener = std::make_shared<OutputListener>();
    auto opening = DaemonSession::open(channel, "c", {}, listener);
    // Output before the greeting is no output.
    channel->feed(R"({"jsonrpc":"2.0","method":"terminal.output","params":{"terminal_id":"t","offset":0,"data":"aGk="}})"
                  "\n"
                  R"({"jsonrpc":"2.0","id":1,"result":{}})"
                  "\n",
                  1000);
    auto session = await(std::move(opening));
    // 200000 bytes become 266668 Base64 characters, so in pieces of 4096 this one line spans more
    // than 65 deliveries and has to be put together before it is decoded.
    const QByteArray big(200000, 'z');
    channel->feed(R"({"jsonrpc":"2.0","method":"terminal.output","params":{"terminal_id":"t-1","offset":5,"data":"aGk="}})"
                  "\r\n"
                  R"({"jsonrpc":"2.0","method":"terminal.output","params":{"terminal_id":"t-2","offset":7,"data":")"
                      + big.toBase64()
                      + R"("}})"
                        "\n"
                        // Not the daemon's form, or not Base64: read as JSON and handed on as a notification.
                        R"({"jsonrpc":"2.0","method":"terminal.output","params":{"offset":1,"terminal_id":"t","data":"aGk="}})"
                        "\n"
                        R"({"jsonrpc":"2.0","method":"terminal.output","params":{"terminal_id":"t","offset":1,"data":"a$k="}})"
                        "\n",
                  4096);
    ASSERT_EQ(listener->outputs.size(), 2);
    EXPECT_EQ(listener->outputs[0], "t-1 5 hi");
    EXPECT_EQ(listener->outputs[1], "t-2 7 " + QString::fromLatin1(big));
    // Both lines arrive with their keys sorted, which shows that they went through the JSON
    // parser. The second has the right form, but the "$" in its data is not Base64, so the text is
    // handed on undecoded.
    EXPECT_EQ(listener->notifications,
              QStringList({R"(terminal.output {"data":"aGk=","offset":1,"terminal_id":"t"})",
                           R"(terminal.output {"data":"a$k=","offset":1,"terminal_id":"t"})"}));
    // Ending the channel also empties its receiver pointer, so the channel no longer keeps the
    // receiver alive.
    channel->end("gone");
}

TEST(DaemonSessionFraming, ARequestFromTheDaemonIsAnsweredMethodNotFound)
{
    auto channel = std::make_shared<HandChannel>();
    auto opening = DaemonSession::open(channel, "c", {}, std::make_shared<RecordingListener>());
    // The greeting and the daemon's request come in a single piece, so the request is handled
    // right behind the greeting, before the test holds the opened session.
    channel->feed(R"({"jsonrpc":"2.0","id":1,"result":{}})"
                  "\n"
                  R"({"jsonrpc":"2.0","id":"x","method":"ask"})"
                  "\n",
                  1000);
    await(std::move(opening));
    // The answer repeats the id as the string "x", although the session numbers its own requests;
    // the daemon needs it unchanged to match the answer to its request.
    EXPECT_TRUE(channel->written.endsWith(R"({"jsonrpc":"2.0","id":"x","error":{"code":-32601,"message":"Method not found"}})"
                                          "\n"));
    channel->end("gone");
}
} // namespace
