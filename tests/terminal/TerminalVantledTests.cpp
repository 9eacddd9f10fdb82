// A terminal the real daemon keeps, from the app over a real sshd: made from the app, typed into
// and sized by its view, found again with everything it printed after the link went and came
// back (output printed meanwhile included), and ended by its shell.

#include "testing/RecordingServices.h"

#include "LiveConnectionFixture.h"

#include "connection/ServerConnection.h"
#include "terminal/TerminalModel.h"

#include <gtest/gtest.h>

namespace {
using live_connection::await;
using live_connection::describe;
using live_connection::eventually;

class TerminalVantledTest : public live_connection::Fixture<testing_support::LiveConnectionApp, testing_support::VantledProcess> {
protected:
    // Moves the manual clock past the terminal's resize debounce.
    void settle() { advance(0.2); }
};
} // namespace

TEST_F(TerminalVantledTest, ATerminalMadeFromTheAppIsTypedIntoAndFoundAgainAfterAReconnect)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.supportsTerminals(); })) << describe(c);

    const TerminalInfo made = await(c.createTerminal(80, 24));
    EXPECT_FALSE(made.id.startsWith(QLatin1String("ssh-")));
    const auto model = c.terminalModel(made.id);
    ASSERT_TRUE(model && model->backend.isDaemon());

    RecordingScreen screen;
    screen.viewGrid = TerminalSizes::Grid{100, 30};
    model->addScreen(&screen);
    ASSERT_TRUE(eventually([&] { return model->isAttached; }));
    model->send("stty size; echo typed-$((6*7))\r");
    ASSERT_TRUE(eventually([&] { return screen.shown.contains("30 100") && screen.shown.contains("typed-42"); }))
        << screen.shown.toStdString();

    // Text beyond ASCII, and a byte that is no text at all, come through as the shell wrote them.
    model->send("printf 'caf\\303\\251 \\342\\202\\254 \\377 end-of-%s\\n' bytes\r");
    ASSERT_TRUE(eventually([&] { return screen.shown.contains("end-of-bytes"); })) << screen.shown.toStdString();
    EXPECT_TRUE(screen.shown.contains("caf\xc3\xa9 \xe2\x82\xac \xff end-of-bytes")) << screen.shown.toStdString();

    model->requestResize(120, 40);
    settle();
    ASSERT_TRUE(eventually([&] { return model->info().cols == 120; }));
    model->send("stty size\r");
    ASSERT_TRUE(eventually([&] { return screen.shown.contains("40 120"); })) << screen.shown.toStdString();

    // The view goes, the shell prints while no one watches, and the link goes and comes back.
    model->send("sleep 2; echo while-$((6*8))-away\r");
    ASSERT_TRUE(eventually([&] { return screen.shown.contains("sleep 2; echo"); })) << screen.shown.toStdString();
    model->removeScreen(&screen);
    ASSERT_TRUE(eventually([&] { return !model->isAttached; }));
    EXPECT_FALSE(screen.shown.contains("while-48-away"));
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
    ASSERT_TRUE(eventually([&] { return later.shown.contains("while-48-away"); })) << later.shown.toStdString();
    EXPECT_TRUE(later.shown.contains("typed-42")) << "everything it printed is there";
    EXPECT_EQ(later.shown.count("typed-42\r\n"), 1);

    // Typing still reaches it; its shell's end ends it in the app.
    again->send("exit 3\r");
    ASSERT_TRUE(eventually([&] { return again->info().isEnded(); })) << later.shown.toStdString();
    EXPECT_EQ(again->info().exitCode, 3);
    again->removeScreen(&later);
}
