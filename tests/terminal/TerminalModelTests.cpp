// A terminal's model: daemon output in offset order (seen bytes dropped, gaps attached again,
// early output kept for after the attach), the attach rules, and an SSH shell's read loop.

#include "testing/RecordingServices.h"

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Async.h"
#include "core/Errors.h"
#include "connection/ConnectionTerminals.h"
#include "testing/FakeSsh.h"
#include "connection/ServerConnection.h"
#include "terminal/TerminalModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// A running 80 by 24 terminal with no sign-in set and no exit code. The resize tests count on this
// starting grid: asking for 80 by 24 again is a request that changes nothing.
TerminalInfo terminalInfo(const QString &id)
{
    TerminalInfo info;
    info.id = id;
    info.title = QStringLiteral("shell");
    info.cols = 80;
    info.rows = 24;
    info.status = QStringLiteral("running");
    return info;
}

// A piece of daemon output for terminal "t1". The text is Base64, while the offset counts the
// decoded bytes, so "abc" at 100 ends at 103 although its text is four characters long.
TerminalOutput output(qint64 offset, const QByteArray &bytes)
{
    return TerminalOutput{QStringLiteral("t1"), offset, QString::fromLatin1(bytes.toBase64())};
}

// The daemon's answer to an attach. `offset` is the stream position of the replay's first byte, so
// the model next expects `offset` plus the decoded length: a seven-byte replay from 0 leaves it at
// 7.
QString attachReply(qint64 offset, const QByteArray &replay, bool truncated = false)
{
    const QJsonObject terminal{{"id", "t1"},
                               {"title", "shell"},
                               {"cols", 80},
                               {"rows", 24},
                               {"created_at", "2025-01-01T00:00:00Z"},
                               {"updated_at", "2025-01-01T00:00:00Z"},
                               {"status", "running"}};
    const QJsonObject reply{
        {"terminal", terminal}, {"offset", offset}, {"replay", QString::fromLatin1(replay.toBase64())}, {"truncated", truncated}};
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// Each test gets its own manual clock, app, connection, fake daemon and screen. The members build
// on each other in the order they are declared: the clock is in place before anything that may
// read the time, and the app has the server's record before the connection takes its id. Tests
// hold the models as locals, so these are gone before the screen whose raw pointer they keep.
class TerminalModelTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    ServicesApp app;
    const Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    RecordingScreen screen;
    // The params of every "terminal.attach", and how the daemon answers the next one.
    QStringList attaches;
    // Tests replace this to give another replay, hold a reply back or fail. A lambda that is a
    // coroutine reads its captures from the lambda object and not from its own frame, so do not
    // assign a new one while a call to the old one still waits and needs its captures.
    std::function<QCoro::Task<QString>()> answerAttach = []() -> QCoro::Task<QString> { co_return attachReply(0, {}); };

    void SetUp() override
    {
        conn.setDaemon(daemon);
        // The parameters are taken by value because the coroutine may be suspended after the
        // caller's strings are gone.
        daemon->onCall = [this](QString method, QString params) -> QCoro::Task<QString> {
            if (method != QLatin1String("terminal.attach"))
                co_return FakeDaemon::defaultReply(method);
            // Recorded before the answer is awaited, so a test can see the request while it still
            // holds the reply back.
            attaches << params;
            co_return co_await answerAttach();
        };
    }
    // A detached model of the daemon terminal "t1" with no shell behind it.
    std::shared_ptr<TerminalModel> daemonModel()
    {
        auto model = std::make_shared<TerminalModel>(terminalInfo(QStringLiteral("t1")), conn.terminalConnection());
        // Put straight into the list: addScreen() would ask for a full attach and a resize, which
        // would mix with the calls a test counts.
        model->screens << &screen;
        return model;
    }
    // A model attached with `expected` as the next offset.
    std::shared_ptr<TerminalModel> attachedAt(qint64 expected)
    {
        // The state a successful attach would leave is set by hand, so no "terminal.attach" is
        // recorded before the test starts.
        auto model = daemonModel();
        model->expected = expected;
        model->isAttached = true;
        return model;
    }
};
} // namespace

// While attached, a piece that starts at or before the expected offset is handled at once: the
// bytes below that offset are cut off and the rest is shown. None of these pieces may count as a
// gap, so the model stays attached and keeps nothing for later.
TEST_F(TerminalModelTest, AttachedOutputDropsSeenBytesAndTrimsOverlaps)
{
    struct Case {
        qint64 offset;
        QByteArray bytes;
        QByteArray shown;
        qint64 expectedAfter;
    };
    // The expected offset is 100 in each case. The second piece covers 90 to 110: its first ten
    // bytes were seen, the last ten are shown, and the next offset becomes 110.
    const Case cases[] = {
        {90, QByteArray(10, 'a'), "", 100},                          // wholly seen
        {90, QByteArray(10, 'a') + "0123456789", "0123456789", 110}, // overlapping: the new half
        {100, "abc", "abc", 103},                                    // the next bytes
        {100, "", "", 100},                                          // nothing
        {-1, "abc", "", 100},                                        // no place in a stream
    };
    for (const auto &c : cases) {
        screen.shown.clear();
        auto model = attachedAt(100);
        model->receive(output(c.offset, c.bytes));
        EXPECT_EQ(screen.shown, c.shown) << c.offset;
        EXPECT_EQ(model->expected, c.expectedAfter) << c.offset;
        EXPECT_TRUE(model->isAttached);
        EXPECT_TRUE(model->early.isEmpty());
    }

    // Undecodable data counts as no bytes.
    screen.shown.clear();
    auto model = attachedAt(100);
    // By default QByteArray::fromBase64 skips characters outside the alphabet and would make bytes
    // out of the letters here. The model has to refuse the text as a whole, or garbage would be
    // shown and the offset would move away from the daemon's.
    model->receive(TerminalOutput{QStringLiteral("t1"), 100, QStringLiteral("not base64!")});
    EXPECT_EQ(screen.shown, "");
    EXPECT_EQ(model->expected, 100);
}

// Output that starts past the expected offset means bytes in between are missing. The piece is set
// aside, the model counts as detached, and an incremental attach fetches the stream from the
// expected offset. Here the replay covers 100 to 120 and the kept "world" 120 to 125.
TEST_F(TerminalModelTest, AGapKeepsTheOutputAndAttachesForWhatFollowsTheExpectedOffset)
{
    auto model = attachedAt(100);
    answerAttach = []() -> QCoro::Task<QString> { co_return attachReply(100, "0123456789ABCDEFGHIJ"); };
    model->receive(output(120, "world"));
    EXPECT_FALSE(model->isAttached);
    ASSERT_EQ(model->early.size(), 1);
    EXPECT_TRUE(attaches.isEmpty()); // the attach runs once the current work is done
    testing_support::drainEvents();

    // The parameters are compared as exact text: compact JSON with its keys in alphabetical order.
    // "after" is the expected offset, not the offset of the piece that revealed the gap.
    EXPECT_EQ(attaches, QStringList{R"({"after":100,"terminal_id":"t1"})"});
    EXPECT_EQ(screen.shown, "0123456789ABCDEFGHIJworld");
    // The replay begins exactly where the screen stopped, so it is appended and the view keeps
    // what it has.
    EXPECT_EQ(screen.resets, 0);
    EXPECT_EQ(model->expected, 125);
    EXPECT_TRUE(model->isAttached);
    EXPECT_TRUE(model->early.isEmpty());
}

// The kept pieces arrive as 10 to 13, 5 to 10 and 3 to 5, and the replay covers 0 to 7. In offset
// order "de" is dropped as seen, "fghij" loses its first two bytes, and "klm" follows whole, which
// ends at 13. Shown in order of arrival, "klm" would come before the bytes that precede it.
TEST_F(TerminalModelTest, OutputBeforeTheAttachIsShownAfterTheReplayInOffsetOrder)
{
    auto model = daemonModel();
    // Detached: output is kept, nothing is shown.
    model->receive(output(10, "klm"));
    model->receive(output(5, "fghij")); // overlaps the replay's end
    // Holding the reply keeps the attach in flight, so that output can arrive in the middle of it.
    // The copy in the lambda is completed by fulfilling this one.
    Promise<QString> reply;
    answerAttach = [reply]() -> QCoro::Task<QString> { co_return co_await reply; };
    auto attaching = model->attach(true);
    EXPECT_TRUE(model->attaching);
    model->receive(output(3, "de")); // came while attaching, wholly inside the replay
    EXPECT_EQ(model->early.size(), 3);
    // The size is counted in Base64 characters: three bytes take 4, five take 8 with padding, and
    // two take 4.
    EXPECT_EQ(model->earlyBytes, 4 + 8 + 4);
    EXPECT_EQ(screen.shown, "");

    reply.fulfil(attachReply(0, "abcdefg"));
    testing_support::wait(std::move(attaching));
    EXPECT_EQ(attaches, QStringList{R"({"terminal_id":"t1"})"});
    // A full replay starts the screen over, once; the kept output is then added without another
    // reset.
    EXPECT_EQ(screen.resets, 1);
    EXPECT_EQ(screen.shown, "abcdefghijklm");
    EXPECT_EQ(model->expected, 13);
    EXPECT_TRUE(model->isAttached);
    EXPECT_FALSE(model->attaching);
    EXPECT_TRUE(model->early.isEmpty());
    EXPECT_EQ(model->earlyBytes, 0);
}

// The limit is on Base64 text, and the oldest pieces go first. The third piece would bring the
// total to 3,000,000 characters, so the first one is dropped whole; exactly 2,000,000 may stay.
// What is dropped is not lost for good, since the next attach finds the gap.
TEST_F(TerminalModelTest, EarlyOutputKeepsOnlyTheNewestTwoMegabytesOfText)
{
    auto model = daemonModel();
    const QByteArray chunk(750000, 'x'); // 1,000,000 characters of Base64
    for (int i = 0; i < 3; ++i)
        model->receive(output(qint64(i) * chunk.size(), chunk));
    ASSERT_EQ(model->early.size(), 2);
    EXPECT_EQ(model->early[0].offset, chunk.size());
    EXPECT_EQ(model->earlyBytes, 2000000);
}

// An incremental replay is appended only if it connects to what the screen has. From 5 it covers 5
// to 15, so the five bytes from 10 on are added. From 12 the bytes 10 and 11 are missing, and a
// truncated replay is not taken as a continuation even when its offsets overlap; both reset the
// screen and show the replay from its first byte.
TEST_F(TerminalModelTest, AReplayResetsTheScreensOrShowsOnlyWhatFollowsTheExpectedOffset)
{
    struct Case {
        const char *name;
        bool full;
        qint64 replayOffset;
        bool truncated;
        QByteArray shown;
        int resets;
        qint64 expectedAfter;
    };
    // The model expects offset 10 and the replay holds 10 bytes.
    const Case cases[] = {
        {"incremental, replay from before", false, 5, false, "56789", 0, 15},
        {"replay beyond the expected offset", false, 12, false, "0123456789", 1, 22},
        {"truncated replay", false, 5, true, "0123456789", 1, 15},
        {"full replay", true, 0, false, "0123456789", 1, 10},
    };
    for (const auto &c : cases) {
        // Text already on the screen tells the two outcomes apart: it stays in front of an
        // appended replay and is gone after a reset.
        screen.shown = "old";
        screen.resets = 0;
        attaches.clear();
        auto model = daemonModel();
        model->expected = 10;
        const Case one = c;
        answerAttach = [one]() -> QCoro::Task<QString> { co_return attachReply(one.replayOffset, "0123456789", one.truncated); };
        testing_support::wait(model->attach(c.full));
        EXPECT_EQ(screen.resets, c.resets) << c.name;
        EXPECT_EQ(screen.shown, c.resets ? c.shown : QByteArray("old") + c.shown) << c.name;
        EXPECT_EQ(model->expected, c.expectedAfter) << c.name;
        EXPECT_EQ(attaches, QStringList{c.full ? R"({"terminal_id":"t1"})" : R"({"after":10,"terminal_id":"t1"})"}) << c.name;
    }
}

// Two attaches never overlap. An incremental request during another adds nothing, as the one in
// flight already brings the output; a full one cannot be met by it, so it is remembered and sent
// next. Both callers return at once without waiting for a reply.
TEST_F(TerminalModelTest, AFullAttachAskedForDuringAnotherRunsRightAfterIt)
{
    auto model = daemonModel();
    model->expected = 5;
    QList<Promise<QString>> replies{Promise<QString>(), Promise<QString>()};
    int next = 0;
    // The index moves on with each call, so the first attach waits for the first reply and the
    // owed one for the second. There is no third reply to take.
    answerAttach = [&replies, &next]() -> QCoro::Task<QString> { co_return co_await replies[next++]; };
    auto first = model->attach(false);
    testing_support::wait(model->attach(false)); // nothing more: one is in flight
    testing_support::wait(model->attach(true));  // owed: runs after the first
    EXPECT_EQ(attaches.size(), 1);

    replies[0].fulfil(attachReply(5, "ab"));
    testing_support::drainEvents();
    // The second request went out without a new call to attach(), and without "after", so the debt
    // for a full replay was kept.
    EXPECT_EQ(attaches, (QStringList{R"({"after":5,"terminal_id":"t1"})", R"({"terminal_id":"t1"})"}));
    replies[1].fulfil(attachReply(0, "abcdefg"));
    testing_support::wait(std::move(first));
    // The full replay replaced whatever the first reply had put on the screen, so "ab" does not
    // appear twice.
    EXPECT_EQ(screen.shown, "abcdefg");
    EXPECT_EQ(model->expected, 7);
    EXPECT_FALSE(model->attaching);

    // Attached and no replay owed: attaching again sends nothing.
    testing_support::wait(model->attach(false));
    EXPECT_EQ(attaches.size(), 2);
}

// After a failed full attach the screens still need everything from the start. The debt is kept in
// `wantsFullReplay`, so that a later incremental attach does not continue from the old offset 40
// and leave a hole in front of it.
TEST_F(TerminalModelTest, AFailedFullAttachOwesTheFullReplayAndShowsTheError)
{
    auto model = daemonModel();
    model->expected = 40;
    model->receive(output(40, "kept"));
    answerAttach = []() -> QCoro::Task<QString> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the plain call instead of being delivered through
        // the task.
        throw CoreError::daemonError(-32004, QStringLiteral("No such terminal."));
        co_return QString();
    };
    QSignalSpy problems(model.get(), &TerminalModel::problemChanged);
    testing_support::wait(model->attach(true));
    EXPECT_EQ(model->problem(), QStringLiteral("No such terminal."));
    EXPECT_TRUE(model->wantsFullReplay);
    EXPECT_FALSE(model->isAttached);
    // If this flag stayed set after a failure, later attaches would take this one for still
    // running and send nothing.
    EXPECT_FALSE(model->attaching);
    EXPECT_TRUE(model->early.isEmpty());

    // The next attach, though asked for incrementally, replays everything; success clears the error.
    answerAttach = []() -> QCoro::Task<QString> { co_return attachReply(0, "all of it"); };
    testing_support::wait(model->attach(false));
    EXPECT_EQ(testing_support::lastOf(attaches), R"({"terminal_id":"t1"})");
    EXPECT_EQ(screen.shown, "all of it");
    EXPECT_EQ(model->problem(), std::nullopt);
    // One change sets the error and one clears it.
    EXPECT_EQ(problems.count(), 2);
}

TEST_F(TerminalModelTest, WithoutItsConnectionAModelDoesNotAttach)
{
    auto model = daemonModel();
    // This stands for a connection that went away before its model. The attach must return without
    // a call and without leaving itself marked as in flight.
    model->connection.clear();
    testing_support::wait(model->attach(true));
    EXPECT_TRUE(attaches.isEmpty());
    EXPECT_FALSE(model->attaching);
}

// The end is announced in two steps. At the first signal the status already reads ended while the
// exit code is still empty, so an observer must not take the missing code as final. Setting values
// that are already there sends no signal.
TEST_F(TerminalModelTest, MarkEndedTellsObserversOfTheStatusThenTheCode)
{
    auto model = daemonModel();
    QList<std::pair<QString, std::optional<qint64>>> seen;
    QObject::connect(model.get(), &TerminalModel::infoChanged,
                     [&] { seen << std::pair(model->info().status, model->info().exitCode); });
    model->markEnded(3);
    EXPECT_EQ(seen, (QList<std::pair<QString, std::optional<qint64>>>{{"ended", std::nullopt}, {"ended", 3}}));
    model->markEnded(3);
    EXPECT_EQ(seen.size(), 2); // nothing changed
    model->setInfo(model->info());
    EXPECT_EQ(seen.size(), 2);
}

// A model given a shell starts reading in its constructor and needs no attach. Its output has no
// offsets: each piece goes straight to the screens and to the history, which is what later views
// are filled from.
TEST_F(TerminalModelTest, AnSshShellShowsAndKeepsItsOutputAndEndsWithItsStream)
{
    auto shell = std::make_shared<FakeSshTerminal>();
    auto model = std::make_shared<TerminalModel>(terminalInfo(QStringLiteral("ssh-1")), conn.terminalConnection(), shell);
    conn.setTerminals({model->info(), terminalInfo(QStringLiteral("t9"))});
    // The model is registered by hand, as the test does not open the shell through the connection.
    // The connection needs both its list entry and its model to follow the shell's end.
    conn.connectionTerminals().models.insert(QStringLiteral("ssh-1"), model);
    model->screens << &screen;
    ASSERT_TRUE(model->readTask);

    shell->push("$ ls\r\n");
    EXPECT_EQ(screen.shown, "$ ls\r\n");
    EXPECT_TRUE(model->lastOutputEndsLine);
    // The manual clock stands still here, so the times can be compared exactly.
    EXPECT_EQ(model->lastOutputAt, time.clock.now());

    // The last 1,048,576 bytes stay for a view opened later.
    QByteArray lots(1500000, 'a');
    // Marks the first byte that must survive: 1,500,000 minus 1,048,576 is index 451,424. Keeping
    // one byte more or less would move the 'b' from the front of the history and fail the
    // comparison below.
    lots[lots.size() - TerminalModel::historyLimit] = 'b';
    shell->push(lots);
    EXPECT_EQ(model->history.size(), TerminalModel::historyLimit);
    EXPECT_EQ(model->history, lots.right(TerminalModel::historyLimit));
    EXPECT_FALSE(model->lastOutputEndsLine);

    // Daemon paths do nothing for a shell.
    model->receive(output(0, "x"));
    testing_support::wait(model->attach(true));
    EXPECT_TRUE(model->early.isEmpty());
    EXPECT_TRUE(attaches.isEmpty());

    // The stream's end closes the model: it reads ended here and in the connection's list.
    shell->end();
    testing_support::drainEvents();
    EXPECT_TRUE(model->info().isEnded());
    EXPECT_FALSE(model->readTask);
    ASSERT_EQ(conn.terminals().size(), 2);
    EXPECT_TRUE(conn.terminals()[0].isEnded());
    EXPECT_FALSE(conn.terminals()[1].isEnded());
    // The ended shell is left out of the terminals reported as live, while its entry stays in the
    // connection's list.
    EXPECT_EQ(app.recorder.with("live"), QStringList{"live t9"});
}

// close() ends the model itself and drops the read at once, with no event loop turn in between.
// Output that the shell still delivers afterwards must not reach the screen.
TEST_F(TerminalModelTest, ClosingAShellStopsItsReadingBeforeItsStreamEnds)
{
    auto shell = std::make_shared<FakeSshTerminal>();
    auto model = std::make_shared<TerminalModel>(terminalInfo(QStringLiteral("ssh-1")), conn.terminalConnection(), shell);
    model->screens << &screen;
    model->close();
    EXPECT_TRUE(model->info().isEnded());
    EXPECT_FALSE(model->readTask);
    shell->push("late");
    EXPECT_EQ(screen.shown, "");
}

TEST_F(TerminalModelTest, AModelThatGoesTakesItsShellWithIt)
{
    // The waiting read must not keep the shell (and so its channel) open after the model.
    std::weak_ptr<FakeSshTerminal> watched;
    {
        auto shell = std::make_shared<FakeSshTerminal>();
        // A weak pointer watches the shell without keeping it alive. The local pointer and the
        // model go at the end of the block, so whatever still held the shell after that would be
        // the suspended read.
        watched = shell;
        auto model = std::make_shared<TerminalModel>(terminalInfo(QStringLiteral("ssh-1")), conn.terminalConnection(), shell);
        shell->push("$ ");
        // The read has to be waiting for more output when the model goes, as that is the state in
        // which it could hold on to the shell.
        ASSERT_TRUE(model->readTask);
    }
    testing_support::drainEvents();
    EXPECT_TRUE(watched.expired());
}

// ---- Screens, grid sizes and input ----

namespace {
// The params of the calls of one method the fake daemon saw.
QStringList callsOf(const FakeDaemon &daemon, const QString &method)
{
    QStringList found;
    // A recorded call is the method, a space and the parameters. Matching with the space keeps out
    // methods that merely begin with the same name, and the extra one in mid() skips it.
    for (const QString &call : daemon.calls)
        if (call.startsWith(method + QLatin1Char(' ')))
            found << call.mid(method.size() + 1);
    return found;
}
} // namespace

// Each request restarts the wait, so a window being dragged does not send a resize for every step.
// The last request comes at 0.1 s; at 0.249 s nothing has gone out although the first request is
// long past 0.15 s, and one more millisecond sends 120 by 32.
TEST_F(TerminalModelTest, GridRequestsSettleIntoOneResizeOfTheLastGrid)
{
    auto model = daemonModel();
    // Too small, then a burst: one resize 0.15 s after the last request.
    model->requestResize(19, 40);
    model->requestResize(80, 3);
    model->requestResize(100, 30);
    time.clock.advanceSeconds(0.1);
    model->requestResize(110, 31);
    model->requestResize(120, 32);
    time.clock.advanceSeconds(0.149);
    testing_support::drainEvents();
    EXPECT_TRUE(callsOf(*daemon, "terminal.resize").isEmpty());
    time.clock.advanceSeconds(0.001);
    testing_support::drainEvents();
    EXPECT_EQ(callsOf(*daemon, "terminal.resize"), QStringList{R"({"cols":120,"rows":32,"terminal_id":"t1"})"});
    EXPECT_EQ(model->info().cols, 120);

    // A daemon terminal already at the grid is left alone; an ended one takes no resize.
    model->resize(120, 32);
    testing_support::drainEvents();
    EXPECT_EQ(callsOf(*daemon, "terminal.resize").size(), 1);
    model->markEnded(0);
    model->resize(90, 30);
    EXPECT_EQ(model->info().cols, 120);

    // A shell is resized even to the grid it has.
    auto shell = std::make_shared<FakeSshTerminal>();
    auto shellModel = std::make_shared<TerminalModel>(terminalInfo(QStringLiteral("ssh-1")), conn.terminalConnection(), shell);
    shellModel->resize(80, 24);
    testing_support::drainEvents();
    // The shell started with 80 by 24 in its info, so this counts a resize that changed nothing.
    // For a daemon terminal the same request was left out.
    EXPECT_EQ(shell->resizes, 1);
    EXPECT_EQ(shell->cols, 80u);
}

// The newest view decides the grid and gives the content a reason to be sent again: a shell's
// history is written to that view alone, while a daemon replay goes to every view. When views
// close, the grid passes to one that stays, and the daemon is told to detach only after the last
// one.
TEST_F(TerminalModelTest, ScreensGetTheContentAndTheTerminalFollowsTheViewThatStays)
{
    // A new view of a shell is filled with what the shell printed so far.
    auto shell = std::make_shared<FakeSshTerminal>();
    auto shellModel = std::make_shared<TerminalModel>(terminalInfo(QStringLiteral("ssh-1")), conn.terminalConnection(), shell);
    shell->push("$ echo hi\r\nhi\r\n");
    RecordingScreen later;
    // Text from before the view was added, which the reset has to remove.
    later.shown = "stale";
    shellModel->addScreen(&later);
    EXPECT_EQ(later.resets, 1);
    EXPECT_EQ(later.shown, "$ echo hi\r\nhi\r\n");
    shellModel->addScreen(&later);
    EXPECT_EQ(later.resets, 1) << "a screen is added once";

    // A new view of a daemon terminal asks for a full replay, which resets every view.
    auto model = std::make_shared<TerminalModel>(terminalInfo(QStringLiteral("t1")), conn.terminalConnection());
    // The model above was not made with daemonModel(), so the fixture's screen is not in its list
    // and these two are its only views.
    RecordingScreen first, second;
    first.viewGrid = TerminalSizes::Grid{100, 30};
    second.viewGrid = TerminalSizes::Grid{90, 25};
    answerAttach = []() -> QCoro::Task<QString> { co_return attachReply(0, "replayed"); };
    model->addScreen(&first);
    testing_support::drainEvents();
    EXPECT_EQ(attaches, QStringList{R"({"terminal_id":"t1"})"});
    EXPECT_EQ(first.shown, "replayed");
    // The terminal took the new view's size at once.
    EXPECT_EQ(callsOf(*daemon, "terminal.resize"), QStringList{R"({"cols":100,"rows":30,"terminal_id":"t1"})"});
    model->addScreen(&second);
    testing_support::drainEvents();
    EXPECT_EQ(attaches.size(), 2);
    EXPECT_EQ(first.resets, 2);
    // The second replay starts at 0 again. Without a reset of the older view too, its text would
    // appear there twice.
    EXPECT_EQ(first.shown, "replayed");
    EXPECT_EQ(second.shown, "replayed");
    EXPECT_EQ(model->sizingScreen(), &second);
    EXPECT_EQ(model->firstScreen(), &first);

    // Closing the newest view: the terminal takes the grid of the one that stays.
    model->removeScreen(&second);
    // Unlike a new view's size, which was sent with the clock standing still, the change after a
    // closed view waits for the 0.15 s to pass.
    time.clock.advanceSeconds(0.15);
    testing_support::drainEvents();
    EXPECT_EQ(callsOf(*daemon, "terminal.resize").last(), R"({"cols":100,"rows":30,"terminal_id":"t1"})");
    EXPECT_TRUE(callsOf(*daemon, "terminal.detach").isEmpty());

    // Closing the last view detaches once; output then waits for the next attach.
    model->removeScreen(&first);
    testing_support::drainEvents();
    EXPECT_EQ(callsOf(*daemon, "terminal.detach"), QStringList{R"({"terminal_id":"t1"})"});
    EXPECT_FALSE(model->isAttached);
    // Offset 8 is exactly what follows "replayed", so there is no gap; the piece is kept back
    // because no view is attached.
    model->receive(output(8, "later"));
    EXPECT_EQ(model->early.size(), 1);
    // Asking again with no views left must not send a second detach.
    model->screensGone();
    testing_support::drainEvents();
    EXPECT_EQ(callsOf(*daemon, "terminal.detach").size(), 1);
}

// A layout reads the grid from the sizing view, but a view outside a window is passed over, since
// its size means nothing to the terminal. Two layouts 0.1 s apart share one wait, which runs from
// the second, and lead to one resize.
TEST_F(TerminalModelTest, ALayoutResizesToTheSizingViewOnceLayoutsSettle)
{
    auto model = attachedAt(0);
    screen.viewGrid = TerminalSizes::Grid{132, 40};
    screen.windowed = false;
    model->viewLaidOut();
    time.clock.advanceSeconds(0.15);
    testing_support::drainEvents();
    EXPECT_TRUE(callsOf(*daemon, "terminal.resize").isEmpty()) << "a view outside a window";
    screen.windowed = true;
    model->viewLaidOut();
    time.clock.advanceSeconds(0.1);
    model->viewLaidOut();
    time.clock.advanceSeconds(0.15);
    testing_support::drainEvents();
    EXPECT_EQ(callsOf(*daemon, "terminal.resize"), QStringList{R"({"cols":132,"rows":40,"terminal_id":"t1"})"});
}

// The answer has three states: empty while there is no view to ask, true once the program has
// switched the mode on in the output, and false when the view is still listed but no longer alive.
// Callers must not treat empty and false as the same.
TEST_F(TerminalModelTest, BracketedPasteIsReadFromTheOutputTheScreensGet)
{
    auto model = std::make_shared<TerminalModel>(terminalInfo(QStringLiteral("t1")), conn.terminalConnection());
    EXPECT_EQ(model->bracketedPaste(), std::nullopt);
    model->screens << &screen;
    model->expected = 0;
    model->isAttached = true;
    model->receive(output(0, "\x1b[?2004h"));
    EXPECT_EQ(model->bracketedPaste(), true);
    screen.viewAlive = false;
    EXPECT_EQ(model->bracketedPaste(), false);
}

// Order is kept by having a single write in flight. What is typed meanwhile is collected and sent
// as one block when the reply comes, so "b" and "c" share the second call. A failed block is not
// sent again and does not stop the queue.
TEST_F(TerminalModelTest, InputGoesOutInOrderOneWriteAtATime)
{
    // The daemon holds the first write until the test lets it go.
    std::optional<Promise<QString>> held;
    QStringList inputs;
    daemon->onCall = [&](QString method, QString params) -> QCoro::Task<QString> {
        if (method != QLatin1String("terminal.input"))
            co_return FakeDaemon::defaultReply(method);
        inputs << params;
        if (inputs.size() == 1) {
            held.emplace();
            // The coroutine awaits its own copy, and fulfilling `held` completes that copy as
            // well.
            Promise<QString> waiting = *held;
            co_return co_await std::move(waiting);
        }
        // Input travels as Base64, so this picks out the block "fail" that is sent further down.
        if (params.contains(QLatin1String("ZmFpbA==")))
            throw CoreError::failed(QStringLiteral("The terminal is gone."));
        co_return QStringLiteral("{}");
    };
    auto model = daemonModel();
    model->send("a");
    testing_support::drainEvents();
    model->send("b");
    model->send("c");
    EXPECT_EQ(inputs.size(), 1) << "one write in flight";
    held->fulfil(QStringLiteral("{}"));
    testing_support::drainEvents();
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs[1], R"({"data":"YmM=","terminal_id":"t1"})"); // "bc" together

    // A failed block shows its sentence; later input still goes.
    model->send("fail");
    testing_support::drainEvents();
    EXPECT_TRUE(model->problem().has_value());
    model->send("d");
    testing_support::drainEvents();
    // The four calls are "a", "bc", "fail" and "d".
    EXPECT_EQ(inputs.size(), 4);

    // Bytes for an ended terminal are discarded.
    model->markEnded(std::nullopt);
    model->send("e");
    testing_support::drainEvents();
    EXPECT_EQ(inputs.size(), 4);
}

TEST_F(TerminalModelTest, ASignInTerminalFindsItsLinkAndCountsRefusedCodes)
{
    struct Case {
        const char *name;
        QList<QByteArray> outputs;
        QString link;
    };
    const Case cases[] = {
        {"a hyperlink wins over plain text",
         {"see https://plain.example/x and \x1b]8;id=1;https://hyper.example/login\x07here\x1b]8;;\x07"},
         "https://hyper.example/login"},
        {"closing punctuation is left out", {"Open (https://example.com/auth?c=1).\r\n"}, "https://example.com/auth?c=1"},
        {"a quoted link ends at the quote", {"open this url: \"https://example.com/q\" now"}, "https://example.com/q"},
        {"http is never taken", {"Open http://example.com/a\r\n"}, ""},
        {"a link cut by the end of an output waits for the rest",
         {"go to https://exa", "mple.com/z\r\n"},
         "https://example.com/z"},
        {"the first link stays",
         {"Visit https://first.example/a\r\n", "Visit https://second.example/b\r\n"},
         "https://first.example/a"},
        // Only an address the program asked the person to open is a sign-in page.
        {"a help page in an error is none",
         {"Error: not available in your region. See https://www.example.com/supported-countries\r\n"},
         ""},
        {"the invited link after a help page",
         {"See https://help.example/countries\r\nOpen this link to sign in:\r\n\r\n", "https://auth.example/x?c=1\r\n"},
         "https://auth.example/x?c=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalInfo info = terminalInfo(QStringLiteral("t1"));
        info.signIn = QStringLiteral("claude");
        auto model = std::make_shared<TerminalModel>(info, conn.terminalConnection());
        model->expected = 0;
        model->isAttached = true;
        qint64 offset = 0;
        for (const QByteArray &bytes : c.outputs) {
            model->receive(output(offset, bytes));
            // Each piece must start where the last one ended; otherwise the model would see a gap,
            // keep the piece back and not search it.
            offset += bytes.size();
        }
        // No link found becomes an empty URL, whose text equals the empty string in the table.
        EXPECT_EQ(model->signInLink().value_or(QUrl()).toString(), c.link);
    }

    // A plain terminal never looks.
    auto plain = attachedAt(0);
    plain->receive(output(0, "https://example.com/a\r\n"));
    EXPECT_FALSE(plain->signInLink());

    // "invalid code" after a pasted code counts once, whatever its letter case.
    auto model = attachedAt(0);
    model->receive(output(0, "Paste code: "));
    EXPECT_EQ(model->codesRefused(), 0);
    // An empty but present text means a code was pasted and its outcome is awaited. The refusal is
    // counted and the value removed, so the program's second "invalid code" finds nothing to
    // count. The offsets follow the lengths: 12 bytes, then 21, which makes 33.
    model->sinceCode = QString();
    model->receive(output(12, "Error: INVALID Code\r\n"));
    model->receive(output(33, "invalid code again\r\n"));
    EXPECT_EQ(model->codesRefused(), 1);
    EXPECT_FALSE(model->sinceCode);
}

// A code is accepted from 20 to 1024 characters, both included, once the white space around it is
// removed. Letters, digits, "_", "-" and "#" pass.
TEST(TerminalSignInCode, TakesLongCodesOfSafeCharactersOnly)
{
    EXPECT_EQ(TerminalModel::signInCode(QString(19, QLatin1Char('a'))), std::nullopt);
    EXPECT_EQ(TerminalModel::signInCode(QString(20, QLatin1Char('a'))), QString(20, QLatin1Char('a')));
    EXPECT_TRUE(TerminalModel::signInCode(QString(1024, QLatin1Char('Z'))));
    EXPECT_FALSE(TerminalModel::signInCode(QString(1025, QLatin1Char('Z'))));
    EXPECT_EQ(TerminalModel::signInCode(QStringLiteral("  \nabc_DEF-123#ghijklmnop\r\n")),
              QStringLiteral("abc_DEF-123#ghijklmnop"));
    // Both texts are 22 characters long, so it is the space or the dot inside that gets them
    // refused, not their length.
    EXPECT_FALSE(TerminalModel::signInCode(QStringLiteral("abcdefghij klmnopqrstu")));
    EXPECT_FALSE(TerminalModel::signInCode(QStringLiteral("abcdefghij.klmnopqrstu")));
}
