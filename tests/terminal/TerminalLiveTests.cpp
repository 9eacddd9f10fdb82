// Terminals over a real sshd: a terminal the test daemon keeps (typed into, resized, its output in
// offset order across a gap, and still there with all its output after the link went and came
// back), an interactive shell on the SSH session itself, and snippets typed into that shell. Logins and traffic are real and take
// real time, bounded by guards; the connection's timed rules run on the manual clock.

#include "testing/RecordingServices.h"

#include "DaemonControlLine.h"
#include "LiveConnectionFixture.h"

#include "connection/ServerConnection.h"
#include "terminal/TerminalModel.h"
#include "terminal/snippets/Snippet.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using live_connection::await;
using live_connection::describe;
using live_connection::eventually;

class TerminalLiveTest : public live_connection::Fixture<> {
protected:
    testing_support::ControlLine control;

    // The daemon's own record of a terminal.
    QJsonObject listed(const QString &id)
    {
        const QJsonArray terminals = control.call(QStringLiteral("terminals.list")).value("terminals").toArray();
        for (const auto &t : terminals)
            if (t.toObject().value("id").toString() == id)
                return t.toObject();
        return {};
    }
    // Moves the manual clock past the terminal's resize debounce.
    void settle() { advance(0.2); }
};
} // namespace

TEST_F(TerminalLiveTest, ADaemonTerminalIsTypedIntoResizedAndFoundAgainWithItsOutput)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    control.open(daemon->socketPath());
    ASSERT_TRUE(eventually([&] { return c.supportsTerminals(); }));

    const TerminalInfo made = await(c.createTerminal(80, 24));
    const auto model = c.terminalModel(made.id);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->backend.isDaemon());

    // A view shows the terminal: a full attach, and the terminal takes the view's grid at once.
    RecordingScreen screen;
    screen.viewGrid = TerminalSizes::Grid{100, 30};
    control.call(QStringLiteral("test.terminal_output"), {{"terminal_id", made.id}, {"text", "$ "}});
    model->addScreen(&screen);
    ASSERT_TRUE(eventually([&] { return model->isAttached && screen.shown.startsWith("$ "); })) << screen.shown.toStdString();
    ASSERT_TRUE(eventually([&] { return listed(made.id).value("cols").toInt() == 100; }));
    EXPECT_EQ(listed(made.id).value("rows").toInt(), 30);

    // Typed input reaches the terminal (the test daemon echoes it as output).
    model->send("echo typed\r");
    ASSERT_TRUE(eventually([&] { return screen.shown.contains("echo typed\r"); }));

    // A later grid goes out once the requests settle.
    model->requestResize(120, 40);
    settle();
    ASSERT_TRUE(eventually([&] { return listed(made.id).value("cols").toInt() == 120; }));

    // Output this view never heard of (a gap) is fetched by offset and shown in order.
    control.call(QStringLiteral("test.terminal_output"), {{"terminal_id", made.id}, {"text", "quiet "}, {"quiet", true}});
    control.call(QStringLiteral("test.terminal_output"), {{"terminal_id", made.id}, {"text", "loud"}});
    ASSERT_TRUE(eventually([&] { return screen.shown.endsWith("quiet loud"); })) << screen.shown.toStdString();
    EXPECT_EQ(screen.shown.count("loud"), 1);

    // The view goes (detach), output goes on without it, and the link goes and comes back: the
    // daemon still has the terminal, and a new view gets everything it printed.
    model->removeScreen(&screen);
    ASSERT_TRUE(eventually([&] { return !model->isAttached; }));
    control.call(QStringLiteral("test.terminal_output"), {{"terminal_id", made.id}, {"text", " while away"}});
    c.rest();
    ASSERT_TRUE(eventually([&] { return !c.state().is(Kind::connected); })) << describe(c);
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.supportsTerminals(); })) << describe(c);
    ASSERT_EQ(c.terminals().size(), 1);
    EXPECT_EQ(c.terminals()[0].id, made.id);
    EXPECT_FALSE(c.terminals()[0].isEnded());

    const auto again = c.terminalModel(made.id);
    RecordingScreen later;
    again->addScreen(&later);
    ASSERT_TRUE(eventually([&] { return later.shown.endsWith("quiet loud while away"); })) << later.shown.toStdString();
    EXPECT_TRUE(later.shown.startsWith("$ echo typed\r"));
    again->removeScreen(&later);
}

TEST_F(TerminalLiveTest, AShellOnTheSshSessionIsTypedIntoResizedAndClosed)
{
    // A daemon that keeps no terminals: the connection opens shells on its own SSH session.
    control.open(daemon->socketPath());
    control.call(QStringLiteral("test.fault"), {{"method", "terminals.list"}, {"action", "error"}, {"times", 0}});
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    ASSERT_FALSE(c.supportsTerminals());

    const TerminalInfo made = await(c.createTerminal(80, 24));
    EXPECT_TRUE(made.id.startsWith(QLatin1String("ssh-")));
    const auto model = c.terminalModel(made.id);
    ASSERT_TRUE(model && model->backend.isSsh());
    RecordingScreen screen;
    model->addScreen(&screen);

    model->send("stty size; echo mark-$((6*7))\r");
    ASSERT_TRUE(eventually([&] { return screen.shown.contains("24 80") && screen.shown.contains("mark-42"); }))
        << screen.shown.toStdString();

    model->resize(100, 30);
    model->send("stty size\r");
    ASSERT_TRUE(eventually([&] { return screen.shown.contains("30 100"); })) << screen.shown.toStdString();

    // A second view is filled from the kept history.
    RecordingScreen second;
    model->addScreen(&second);
    EXPECT_TRUE(second.shown.contains("mark-42"));

    await(c.closeTerminal(made.id));
    EXPECT_TRUE(model->info().isEnded());
    EXPECT_TRUE(c.terminals().isEmpty());
}

TEST_F(TerminalLiveTest, ASnippetGoesIntoAShellAsOnePasteAndRunsOnlyWhenItSaysSo)
{
    control.open(daemon->socketPath());
    control.call(QStringLiteral("test.fault"), {{"method", "terminals.list"}, {"action", "error"}, {"times", 0}});
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    const TerminalInfo made = await(c.createTerminal(80, 24));
    const auto model = c.terminalModel(made.id);
    ASSERT_TRUE(model && model->backend.isSsh());
    RecordingScreen screen;
    model->addScreen(&screen);
    // The shell (bash, as the test's account logs in) asks for bracketed paste at its prompt.
    ASSERT_TRUE(eventually([&] { return model->bracketedPaste().value_or(false); })) << screen.shown.toStdString();

    // Without `run` the filled-in lines wait at the prompt as one paste: neither the line break
    // between them nor the one at the end is typed as a Return.
    Snippet typed = Snippet::blank();
    typed.command = QStringLiteral("echo typed-$(({{a}}*7))\necho second\n");
    model->type(typed, {{QStringLiteral("a"), QStringLiteral("6")}});
    ASSERT_TRUE(eventually([&] { return screen.shown.contains("echo typed-$((6*7))"); })) << screen.shown.toStdString();
    QTest::qWait(400);
    EXPECT_FALSE(screen.shown.contains("typed-42")) << screen.shown.toStdString();
    model->send("\x03"); // drops the lines

    // Two lines in one paste: both wait together, and the snippet's Return runs them as one.
    Snippet twoLines = Snippet::blank();
    twoLines.command = QStringLiteral("echo one-$((40+{{n}}))\necho two-$((40+{{ n }}))");
    twoLines.run = true;
    const qsizetype before = screen.shown.size();
    model->type(twoLines, {{QStringLiteral("n"), QStringLiteral("2")}});
    ASSERT_TRUE(eventually([&] {
        const QByteArray after = screen.shown.mid(before);
        return after.contains("one-42") && after.contains("two-42");
    })) << screen.shown.mid(before).toStdString();
    await(c.closeTerminal(made.id));
}
