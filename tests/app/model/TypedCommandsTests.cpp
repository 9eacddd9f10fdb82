// Commands from a chat's reply typed into a terminal: what is typed (never a control character,
// so a command cannot end a bracketed paste or start a sequence of its own), when a terminal looks
// ready, which terminal is used, and what is copied instead.

#include "AppModelFixture.h"

#include "chat/panes/ChatCommands.h"
#include "chat/reply/ReplyTextActions.h"
#include "core/Async.h"
#include "testing/RecordingServices.h"
#include "terminal/PrivateModeScanner.h"

namespace app_model_test {
namespace {

using testing_support::eventually;

// This is the marker that closes a bracketed paste. If it got through inside a command, the paste
// would end there and the rest would count as typed keys.
const QString pasteEnd = QStringLiteral("\x1b[201~");

TEST(TerminalCommandInputTest, ControlCharactersNeverReachTheTerminal)
{
    // CR LF and a lone CR each become one line feed, and other control characters go, including
    // tab, DEL and the range 0x80 to 0x9f. Only the control character itself is removed, so ESC
    // followed by [201~ leaves the harmless text [201~. The third command is split into pieces
    // because a hex escape takes every hex digit after it: \x07c would be one character.
    const struct {
        QString command;
        QString normalized;
    } cases[] = {
        {QStringLiteral("ls -la\r\ncd /tmp\rpwd"), QStringLiteral("ls -la\ncd /tmp\npwd")},
        {QStringLiteral("echo hi") + pasteEnd + QStringLiteral("; rm -rf ~"), QStringLiteral("echo hi[201~; rm -rf ~")},
        {QStringLiteral("a\tb\x07"
                        "c\x7f"
                        "d"),
         QStringLiteral("abcd")},
        {QStringLiteral("x") + QChar(0x9b) + QStringLiteral("201~y") + QChar(0x85) + QChar(0x9f), QStringLiteral("x201~y")},
        {QStringLiteral("caf\u00e9 \u2603 ok"), QStringLiteral("caf\u00e9 \u2603 ok")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizedCommand(c.command), c.normalized) << c.command.toStdString();

    // Whatever the command holds, a bracketed paste has exactly one start and one end, at its ends.
    const QString hostile = QStringLiteral("make\n") + pasteEnd + QChar(0x9b) + QStringLiteral("201~\x1b]0;title\x07");
    // The arguments after the command are: bracketed paste is on, no program is busy in the
    // terminal, and there is no program name to show.
    const auto input = terminalCommandInput(hostile, true, false, std::nullopt);
    ASSERT_TRUE(input.send());
    const QByteArray bytes = input.send()->bytes;
    EXPECT_TRUE(bytes.startsWith("\x1b[200~"));
    EXPECT_TRUE(bytes.endsWith("\x1b[201~"));
    // One ESC belongs to the start marker and one to the end marker. The two inside the command,
    // in its own end marker and before the title sequence, must be gone.
    EXPECT_EQ(bytes.count("\x1b"), 2);
    // C2 9B is the UTF-8 form of U+009B, which can introduce a control sequence without any ESC,
    // so counting ESC alone would miss it.
    EXPECT_EQ(bytes.count("\xc2\x9b"), 0);
}

TEST(TerminalCommandInputTest, BusyTerminalsAndShellsWithoutBracketedPasteGetANotice)
{
    const QString copied = QStringLiteral(
        " running in this terminal, so the command was copied instead. Paste it when you're ready.");
    // A busy terminal gets a copy even though bracketed paste is on here: the text would go to the
    // running program and not to a shell.
    EXPECT_EQ(terminalCommandInput(QStringLiteral("ls"), true, true, QStringLiteral("vim")).copied()->notice,
              QStringLiteral("vim is") + copied);
    EXPECT_EQ(terminalCommandInput(QStringLiteral("ls"), false, true, std::nullopt).copied()->notice,
              QStringLiteral("A program is") + copied);
    // Without bracketed paste the line feed between a and b would act as Enter, so a command of
    // several lines is not typed even into a free shell.
    EXPECT_EQ(terminalCommandInput(QStringLiteral("a\nb"), false, false, std::nullopt).copied()->notice,
              QStringLiteral("This shell would run each line as it's pasted, so the command was copied instead. Paste it when "
                             "you're ready."));
    // One line needs no paste markers. The bytes carry no line end either, so the command is typed
    // but not run.
    EXPECT_EQ(terminalCommandInput(QStringLiteral("uptime"), false, false, std::nullopt).send()->bytes, QByteArray("uptime"));
}

TEST(PrivateModeScannerTest, BracketedPasteFollowsTheOutputAcrossChunks)
{
    // The cases cover a sequence cut between two chunks, 2004 as the second mode of a list,
    // switching off with l, and a full reset (ESC c). Without the question mark it is not a
    // private mode, and 12004 shows that the whole number has to match, not just its last digits.
    const struct {
        QList<QByteArray> chunks;
        bool on;
    } cases[] = {
        {{"\x1b[?2004h"}, true},
        {{"prompt\x1b[?20", "04h$ "}, true},
        {{"\x1b[?1049;2004h"}, true},
        {{"\x1b[?2004h", "\x1b[?2004l"}, false},
        {{"\x1b[?2004h",
          "\x1b"
          "c"},
         false},
        {{"\x1b[2004h"}, false},
        {{"\x1b[?12004h"}, false},
    };
    for (const auto &c : cases) {
        // Each case needs a new scanner, because the mode and any half-read sequence carry over
        // from one feed to the next.
        PrivateModeScanner scanner;
        for (const auto &chunk : c.chunks)
            scanner.feed(chunk);
        EXPECT_EQ(scanner.bracketedPaste(), c.on) << c.chunks.join('|').toStdString();
    }
}

// Sets up one connected server with one chat. Tests push terminal lists and output in as daemon
// notifications and read back what was typed from the recorded terminal.input calls.
class TypedCommandsTest : public AppModelTest {
protected:
    Server server;
    // Null until SetUp has connected the server; list, notify, output and shown all go through it.
    ServerConnection *c = nullptr;
    const QString chatID = QStringLiteral("chat-1");
    // Terminal models are given its address in shown, so it has to live longer than that call.
    RecordingScreen screen;
    // Counts the terminal.create calls and numbers the new terminals, so the first one is t-new-1.
    int created = 0;

    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
        server = add(QStringLiteral("Alpha"));
        // The reply repeats from_chat, so a terminal made for a chat is also listed as that
        // chat's; without it the terminal belongs to none.
        answers["terminal.create"] = [this](const QString &params) {
            const QString id = QStringLiteral("t-new-%1").arg(++created);
            const QString from = QJsonDocument::fromJson(params.toUtf8()).object().value("from_chat").toString();
            return text({{"terminal", terminalJson(id, from.isEmpty() ? std::nullopt : std::optional(from))}});
        };
        c = &connected(server);
        c->setSessions({chat(chatID)});
    }
    // Each call sends the complete list: a terminal left out of it is gone from the server.
    void list(const QJsonArray &terminals) { notify("terminals.changed", QJsonObject{{"terminals", terminals}}); }
    void notify(const char *method, const QJsonObject &params)
    {
        c->handleNotification(QString::fromLatin1(method), QJsonDocument(params).toJson(QJsonDocument::Compact));
    }
    // The terminal's output, as the daemon streams it.
    void output(const QString &id, const QByteArray &bytes)
    {
        auto model = c->terminalModel(id);
        // Output has to continue at the byte the model expects next; a model that has no position
        // yet starts at 0.
        const qint64 offset = model->expected.value_or(0);
        notify("terminal.output",
               QJsonObject{{"terminal_id", id}, {"offset", offset}, {"data", QString::fromLatin1(bytes.toBase64())}});
    }
    // Gives one decoded entry for each write, in the order sent, so the size of the list is the
    // number of writes and not of bytes.
    QStringList inputs(const QString &id) const
    {
        QStringList out;
        for (const auto &p : sent("terminal.input")) {
            const QJsonObject o = QJsonDocument::fromJson(p.toUtf8()).object();
            if (o.value("terminal_id").toString() == id)
                out << QString::fromUtf8(QByteArray::fromBase64(o.value("data").toString().toLatin1()));
        }
        return out;
    }
    // A terminal of the chat, attached, with a screen.
    std::shared_ptr<TerminalModel> shown(const QString &id)
    {
        // The replay is empty and ends at offset 0, so the first call of output starts the stream.
        // The answer ignores its parameters and stands for any later attach until it is replaced.
        answers["terminal.attach"] = [id](const QString &) {
            return text(
                {{"terminal", terminalJson(id, QStringLiteral("chat-1"))}, {"offset", 0}, {"replay", ""}, {"truncated", false}});
        };
        auto model = c->terminalModel(id);
        model->screens << &screen;
        testing_support::wait(model->attach(true));
        return model;
    }
};

TEST_F(TypedCommandsTest, AFreeTerminalOfTheChatIsReusedTheLastOneFirst)
{
    // Of the three, only t-1 can take a command: t-busy is running top and t-ended is over. Both
    // were added to the pane after t-1, so they have to be passed over to reach it.
    list({terminalJson("t-1", chatID), terminalJson("t-busy", chatID, "running", true, QStringLiteral("top")),
          terminalJson("t-ended", chatID, "ended")});
    app->chatOpenings().updatePane(server.id, chatID, [&](ChatPane &p) {
        p.add(ChatOpening::terminal(server.id, "t-1"));
        p.add(ChatOpening::terminal(server.id, "t-busy"));
        p.add(ChatOpening::terminal(server.id, "t-ended"));
    });
    auto model = shown("t-1");
    // Switching bracketed paste on marks the shell as ready, so the run below finishes without the
    // manual clock being moved.
    output("t-1", "\x1b[?2004h$ ");
    testing_support::wait(app->runCommandBesideChat(QStringLiteral("make test"), ChatCommands{chatID, server.id}));
    EXPECT_EQ(created, 0);
    EXPECT_EQ(inputs("t-1"), QStringList{QStringLiteral("\x1b[200~make test\x1b[201~")});
    const ChatPane pane = app->chatOpenings().pane(server.id, chatID);
    // The run also brings the terminal it used to the front of the pane, in place of t-ended,
    // which was added last.
    EXPECT_EQ(pane.front(), ChatOpening::terminal(server.id, "t-1"));
    EXPECT_EQ(pane.commands.value(QStringLiteral("make test")), QStringLiteral("t-1"));
    EXPECT_TRUE(model->focusRequested());
    // A later success removes an earlier notice of the chat.
    app->chatOpenings().setNote(server.id, chatID, QStringLiteral("old notice"));
    testing_support::wait(app->runCommandBesideChat(QStringLiteral("make"), ChatCommands{chatID, server.id}));
    EXPECT_FALSE(app->chatOpenings().notes().contains(ChatKey{server.id, chatID}));
}

TEST_F(TypedCommandsTest, ASecondClickShowsTheTerminalTheCommandWentIntoWhileItLives)
{
    const ChatCommands chat{chatID, server.id};
    // t-2 is no terminal of the chat's: the run goes to t-1.
    list({terminalJson("t-1", chatID), terminalJson("t-2")});
    app->chatOpenings().updatePane(server.id, chatID, [&](ChatPane &p) { p.add(ChatOpening::terminal(server.id, "t-1")); });
    auto model = shown("t-1");
    output("t-1", "\x1b[?2004h$ ");
    EXPECT_EQ(app->commandTerminal(QStringLiteral("make test"), chat), std::nullopt);
    // Remembered in its typed form: line ends and trailing spaces are no part of it.
    testing_support::wait(app->runCommandBesideChat(QStringLiteral("make test  \r\n\n"), chat));
    EXPECT_EQ(app->chatOpenings().pane(server.id, chatID).commands.keys(), QStringList{QStringLiteral("make test")});
    EXPECT_EQ(app->commandTerminal(QStringLiteral("make test\n"), chat), QStringLiteral("t-1"));

    // Another tab in front: showing brings the terminal back and asks it for the keys, typing nothing.
    app->chatOpenings().updatePane(server.id, chatID, [&](ChatPane &p) { p.add(ChatOpening::terminal(server.id, "t-2")); });
    // The run has already asked for focus; clearing the flag lets the check below prove that
    // showing the terminal asks again.
    model->setFocusRequested(false);
    const qsizetype typed = inputs("t-1").size();
    app->showCommandTerminal(chat, QStringLiteral("t-1"));
    EXPECT_EQ(app->chatOpenings().pane(server.id, chatID).front(), ChatOpening::terminal(server.id, "t-1"));
    EXPECT_TRUE(model->focusRequested());
    EXPECT_EQ(inputs("t-1").size(), typed);

    // Once it ends, or leaves the server's list, the command runs afresh.
    list({terminalJson("t-1", chatID, "ended"), terminalJson("t-2")});
    // The remembered terminal is still listed here but has ended, which alone is enough to stop
    // offering it.
    EXPECT_EQ(app->commandTerminal(QStringLiteral("make test"), chat), std::nullopt);
    list({terminalJson("t-2")});
    EXPECT_EQ(app->commandTerminal(QStringLiteral("make test"), chat), std::nullopt);
}

TEST_F(TypedCommandsTest, OnlyBusyOrEndedTerminalsMeanANewTerminalWithoutAFolder)
{
    list({terminalJson("t-busy", chatID, "running", true)});
    app->chatOpenings().updatePane(server.id, chatID, [&](ChatPane &p) { p.add(ChatOpening::terminal(server.id, "t-busy")); });
    // The new terminal shows no screen here: after the 3 s wait the line is typed all the same.
    testing_support::Pending<void> run(app->runCommandBesideChat(QStringLiteral("ls"), ChatCommands{chatID, server.id}));
    ASSERT_TRUE(eventually([&] { return created == 1; }));
    EXPECT_FALSE(sent("terminal.create").first().contains(QStringLiteral("cwd")));
    // 2.9 s is just short of the 3 s limit, and the next 0.2 s goes past it.
    advance(2.9);
    EXPECT_FALSE(run.done());
    advance(0.2);
    run.result();
    // The new terminal never reported bracketed paste, so the line goes out bare, without markers.
    EXPECT_EQ(inputs("t-new-1"), QStringList{QStringLiteral("ls")});
    EXPECT_FALSE(app->chatOpenings().notes().contains(ChatKey{server.id, chatID}));
    EXPECT_EQ(app->chatOpenings().pane(server.id, chatID).front(), ChatOpening::terminal(server.id, "t-new-1"));
}

TEST_F(TypedCommandsTest, SeveralLinesForAShellWithoutBracketedPasteAreCopiedWithANotice)
{
    list({terminalJson("t-1", chatID)});
    app->chatOpenings().updatePane(server.id, chatID, [&](ChatPane &p) { p.add(ChatOpening::terminal(server.id, "t-1")); });
    shown("t-1");
    // This prompt does not switch bracketed paste on, which two lines would need.
    output("t-1", "$ ");
    testing_support::Pending<void> run(
        app->runCommandBesideChat(QStringLiteral("cd /srv\r\nmake"), ChatCommands{chatID, server.id}));
    advance(3.1);
    run.result();
    EXPECT_TRUE(inputs("t-1").isEmpty());
    // The clipboard gets the normalized command, with CR LF turned into a single line feed.
    EXPECT_EQ(copied, QStringList{QStringLiteral("cd /srv\nmake")});
    EXPECT_EQ(
        app->chatOpenings().note(server.id, chatID),
        QStringLiteral("This shell would run each line as it's pasted, so the command was copied instead. Paste it when you're "
                       "ready."));
}

TEST_F(TypedCommandsTest, ASingleLineWaitsForOutputThatSettledWithoutALineBreak)
{
    list({terminalJson("t-1", chatID)});
    app->chatOpenings().updatePane(server.id, chatID, [&](ChatPane &p) { p.add(ChatOpening::terminal(server.id, "t-1")); });
    shown("t-1");
    output("t-1", "building...\n");
    testing_support::Pending<void> run(app->runCommandBesideChat(QStringLiteral("uptime"), ChatCommands{chatID, server.id}));
    advance(1);
    EXPECT_FALSE(run.done()); // the last output ended a line: the shell may still be busy
    output("t-1", "$ ");
    advance(0.2);
    EXPECT_FALSE(run.done()); // a prompt that is not 0.4 s old yet
    // The prompt is now 0.5 s old, past the 0.4 s it must settle. Only 1.5 s have gone by in all,
    // so it is the prompt that ends the wait and not the 3 s limit.
    advance(0.3);
    run.result();
    EXPECT_EQ(inputs("t-1"), QStringList{QStringLiteral("uptime")});
}

TEST_F(TypedCommandsTest, AClockSetBackCountsAsTimeThatPassed)
{
    list({terminalJson("t-1", chatID)});
    app->chatOpenings().updatePane(server.id, chatID, [&](ChatPane &p) { p.add(ChatOpening::terminal(server.id, "t-1")); });
    shown("t-1");
    output("t-1", "$ ");
    // The last output now lies an hour in the future. Taken as it is, its age of -3600 s would
    // stay under 0.4 s and hold the command back.
    time.clock.setNow(time.clock.now().addingSeconds(-3600)); // the wall clock went back an hour
    testing_support::Pending<void> run(app->runCommandBesideChat(QStringLiteral("uptime"), ChatCommands{chatID, server.id}));
    // Far less than 0.4 s, so the run can only finish this soon if the negative age counts as
    // settled.
    advance(0.03);
    run.result();
    EXPECT_EQ(inputs("t-1"), QStringList{QStringLiteral("uptime")});
}

TEST_F(TypedCommandsTest, ACommandForNoChatOpensATerminalInTheMainWindowOrTheAlert)
{
    // The daemon refuses the new terminal. With no chat to carry a note, the failure has to show
    // up in terminalProblem.
    answers["terminal.create"] = [](const QString &) -> QString {
        throw CoreError::daemonError(-32000, QStringLiteral("No more terminals."));
    };
    testing_support::wait(app->runCommandOnServer(QStringLiteral("ls"), server));
    EXPECT_TRUE(app->terminalProblem().has_value());
    EXPECT_TRUE(sent("terminal.input").isEmpty());
}

TEST_F(TypedCommandsTest, TypedBytesGoOutInOrderOneWriteAtATime)
{
    list({terminalJson("t-1", chatID)});
    auto model = c->terminalModel("t-1");
    // The daemon holds the first write until the test lets it go.
    Promise<void> firstWrite;
    int writes = 0;
    // This handler takes over all calls, so it looks up the canned answers itself and then falls
    // back to the default reply. Method and parameters are taken by value because a held call
    // still needs them after it resumes.
    daemon->onCall = [this, &firstWrite, &writes](QString method, QString params) -> QCoro::Task<QString> {
        // The counter only moves for terminal.input, so other calls pass freely and just the first
        // write is held.
        if (method == QLatin1String("terminal.input") && ++writes == 1)
            co_await firstWrite;
        if (const auto it = answers.find(method); it != answers.end())
            co_return (*it)(params);
        co_return FakeDaemon::defaultReply(method);
    };
    model->send("a");
    model->send("b");
    model->send("c");
    testing_support::drainEvents();
    EXPECT_EQ(inputs("t-1"), QStringList{QStringLiteral("a")}); // one write in flight
    firstWrite.fulfil();
    ASSERT_TRUE(eventually([&] { return !model->writing; }));
    // The bytes of b and c queued up behind the held write and left together as one, in the order
    // they were typed.
    EXPECT_EQ(inputs("t-1"), (QStringList{QStringLiteral("a"), QStringLiteral("bc")}));
    // Bytes for an ended terminal are dropped.
    model->markEnded(std::nullopt);
    model->send("d");
    testing_support::drainEvents();
    // Still the two writes from before: d was not sent after the terminal was marked as ended.
    EXPECT_EQ(inputs("t-1").size(), 2);
}

} // namespace
} // namespace app_model_test
