// The other windows and the window manager: the Settings window and its pages, one Chat, Files or
// Terminal window per value, the one Usage window.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "app/model/AppStatus.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "app/model/ConnectionUpkeep.h"
#include "app/window/views/WindowManager.h"
#include "chat/screens/SessionActionHost.h"
#include "connection/ServerConnection.h"
#include "connection/ConnectionAgents.h"
#include "connection/ConnectionSchedules.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/ScheduleInfo.h"
#include "connection/wire/TerminalInfo.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "chat/panes/ChatOpenings.h"
#include "core/AppEnvironment.h"
#include "core/Defaults.h"
#include "files/FilesItemStore.h"
#include "servers/views/EngineApp.h"
#include "chat/session/SessionModel.h"
#include "testing/FakeSsh.h"
#include "testing/SampleChat.h"

#include <algorithm>

#include <QPointer>
#include <QScopeGuard>
#include <QColor>
#include <QLineF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opens the app's windows through one WindowManager, or loads a single view, and checks by object
// name what they show and how many windows are open as the models change. A test usually fills the
// app model `t` with servers, chats or schedules, opens a window and drains the event loop before
// it reads anything, because bindings, first frames and closing settle there. Buttons and menu
// entries are worked by invoking their signals, so no pointer position matters; where real keys
// are sent, the window must be active first. The manager is made once the engine knows the app,
// and it is deleted before the engine and the app go.
class WindowsTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    WindowManager *windows = nullptr;
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        EngineApp::set(engine(), t->app.get());
        // The engine is the parent, but TearDown deletes the manager sooner. Deleting a child
        // takes it off its parent's list, so it is not deleted twice.
        windows = new WindowManager(engine(), t->app.get(), &engine());
    }
    void TearDown() override
    {
        delete windows; // its windows go before the engine
        ViewTest::TearDown();
        t.reset();
    }
    // Returns the first object of that name below `in`, or null if there is none. Names such as
    // "scheduleSubtitle" occur once in each row, so a test finds the row first and then searches
    // inside it.
    static QObject *named(QObject *in, const char *name)
    {
        const QList<QObject *> found = view_test::findAll(in, QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(WindowsTest, TheSettingsWindowOpensOnTheStoredPageAndFollowsWrites)
{
    QQuickWindow *settings = windows->openSettings();
    ASSERT_NE(settings, nullptr);
    view_test::drain();
    EXPECT_EQ(settings->title(), QStringLiteral("Settings"));
    QObject *pages = named(settings, "pages");
    ASSERT_NE(pages, nullptr);
    // The index is the page's place in the tab order: account is 0, apiKeys 1, passwords 2,
    // snippets 3, and device, the last of eight, is 7. The stored setting holds the name and not
    // this number.
    EXPECT_EQ(pages->property("currentIndex").toInt(), 0); // Account on first launch
    EXPECT_EQ(qobject_cast<QQuickItem *>(pages)->width(), 640);
    EXPECT_EQ(qobject_cast<QQuickItem *>(pages)->height(), 520);
    // The dot in the pattern matters: it keeps names such as "tabSymbol.account" out of the count
    // of eight.
    EXPECT_EQ(view_test::findAll(settings, QRegularExpression(QStringLiteral("^tab\\."))).size(), 8);
    EXPECT_NE(named(settings, "serviceAddress"), nullptr); // the account page's own view

    // Choosing a tab writes the page; opening the window on a page switches the open one.
    QMetaObject::invokeMethod(named(settings, "tab.snippets"), "clicked");
    view_test::drain();
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("settings.tab")), QStringLiteral("snippets"));
    EXPECT_EQ(pages->property("currentIndex").toInt(), 3);
    // The snippets page is the snippet library, empty so far.
    QObject *library = named(settings, "snippetLibrary");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(named(library, "emptyState")->property("visible").toBool());
    EXPECT_EQ(windows->openSettings(QStringLiteral("device")), settings);
    view_test::drain();
    EXPECT_EQ(pages->property("currentIndex").toInt(), 7);
    // The device page's menus show their longest choices uncut.
    settings->grabWindow(); // lays the page out
    for (const char *name : {"sidebarSize", "chatText", "replyFiles"})
        EXPECT_EQ(view_test::cutChoices(qobject_cast<QQuickItem *>(named(settings, name))), QStringList()) << name;
    // Every page shows its own view once chosen, those of other modules too.
    for (const char *page :
         {"account", "apiKeys", "passwords", "snippets", "schedules", "connections", "browserAccess", "device"}) {
        QMetaObject::invokeMethod(named(settings, qPrintable(QStringLiteral("tab.") + QLatin1String(page))), "clicked");
        view_test::drain();
        QObject *content = named(named(settings, qPrintable(QStringLiteral("page.") + QLatin1String(page))), "pageContent");
        ASSERT_NE(content, nullptr) << page;
        // The page's frame is there either way; a non-null item shows that the view inside it was
        // really created.
        EXPECT_NE(content->property("item").value<QObject *>(), nullptr) << page;
    }
    EXPECT_FALSE(named(settings, "badge.account")->property("visible").toBool());
    // The account waiting for its master password badges its tab, and unlocking takes it away.
    t->sync->setNeedsUnlock(true);
    view_test::drain();
    EXPECT_TRUE(named(settings, "badge.account")->property("visible").toBool());
    EXPECT_EQ(named(settings, "badge.account")->property("text").toString(), QStringLiteral("!"));
    {
        // The badge sits centred on the icon's top trailing corner, wholly in the window: the
        // icon's middle stays in sight.
        settings->grabWindow(); // lays the window out
        auto *badge = qobject_cast<QQuickItem *>(named(settings, "badge.account"));
        auto *icon = qobject_cast<QQuickItem *>(named(settings, "tabSymbol.account"));
        ASSERT_NE(icon, nullptr);
        // Both rectangles are taken into scene coordinates, as the two items may have different
        // parents. For an icon at (40, 10) of 24 by 24, the badge's centre may lie at most 2 away
        // from (64, 10), its box must not contain the middle (52, 22), and it must stay between
        // the window's top and right edges.
        const QRectF b = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
        const QRectF i = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
        EXPECT_FALSE(b.contains(i.center())) << "badge " << b.x() << "," << b.y() << " icon " << i.x() << "," << i.y();
        EXPECT_LE(QLineF(b.center(), i.topRight()).length(), 2.0);
        EXPECT_GE(b.top(), 0);
        EXPECT_LE(b.right(), settings->width());
    }
    t->sync->setNeedsUnlock(false);
    view_test::drain();
    EXPECT_FALSE(named(settings, "badge.account")->property("visible").toBool());
    // Hiding the window counts as closing it, so the manager's count drops to 0. The old pointer
    // is not used after this, and the next openSettings() result is kept in a variable of its own.
    settings->setProperty("visible", false);
    view_test::drain();
    EXPECT_EQ(windows->openCount(), 0);

    // An older page name stored: the window opens on Account and the text stays until a choice.
    Defaults::shared().setString(QStringLiteral("settings.tab"), QStringLiteral("general"));
    QQuickWindow *again = windows->openSettings();
    view_test::drain();
    EXPECT_EQ(named(again, "pages")->property("currentIndex").toInt(), 0);
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("settings.tab")), QStringLiteral("general"));

    // Escape closes it.
    again->requestActivate();
    // Escape has to reach an active window. If the window never becomes active the test stops
    // here, instead of failing later for a reason that has nothing to do with closing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(again));
    // A closed window goes: it is looked at only through a guard.
    const QPointer<QQuickWindow> closing(again);
    QTest::keyClick(again, Qt::Key_Escape);
    view_test::drain();
    // Either outcome passes: the window is already destroyed, which empties the guard, or it still
    // exists but is hidden.
    EXPECT_TRUE(!closing || !closing->isVisible());
    EXPECT_EQ(windows->openCount(), 0);
}

TEST_F(WindowsTest, TheAccountPageKeepsTheServiceAddressAndOffersAnAccountOnlyWithOne)
{
    // Both the stored address and the environment variable are cleared before the window opens, so
    // that the page starts with no service named. A variable set on the computer that runs the
    // tests could otherwise change the result.
    Defaults::shared().remove(QStringLiteral("account.serviceAddress"));
    qunsetenv("VANTLE_SERVICE_BASE");
    QQuickWindow *settings = windows->openSettings(QStringLiteral("account"));
    ASSERT_NE(settings, nullptr);
    view_test::drain();
    QObject *field = named(settings, "serviceAddress");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    EXPECT_TRUE(named(settings, "accountStatus")->property("text").toString().startsWith(QStringLiteral("Account sync is off.")));
    EXPECT_FALSE(AppEnvironment::serviceNamed()); // nothing goes to a service the person did not name

    // A text that is no service address is not kept.
    field->setProperty("text", QStringLiteral("ftp://example.org"));
    // Qt emits textEdited when a person types but not when code sets the text, so the test invokes
    // it by hand for the page to notice the change.
    QMetaObject::invokeMethod(field, "textEdited");
    QMetaObject::invokeMethod(named(settings, "saveServiceAddress"), "clicked");
    view_test::drain();
    EXPECT_TRUE(named(settings, "serviceAddressProblem")->property("visible").toBool());
    // A rejected text leaves the key absent. It is not stored as an empty string either.
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("account.serviceAddress")));

    // The part after "#" is "sha256:" and 64 hexadecimal digits, the length of a SHA-256 value.
    // The setting keeps the whole text as typed, while serviceBase() returns just the scheme, the
    // host and port 8443 with a closing slash.
    const QString address = QStringLiteral("https://sync.example.org:8443#sha256:") + QString(64, QLatin1Char('a'));
    field->setProperty("text", address);
    QMetaObject::invokeMethod(field, "textEdited");
    QMetaObject::invokeMethod(named(settings, "saveServiceAddress"), "clicked");
    view_test::drain();
    EXPECT_FALSE(named(settings, "serviceAddressProblem")->property("visible").toBool());
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("account.serviceAddress")), address);
    EXPECT_EQ(AppEnvironment::serviceBase(), QUrl(QStringLiteral("https://sync.example.org:8443/")));
    EXPECT_TRUE(AppEnvironment::serviceNamed());
    // With a service the page offers to create an account or sign in.
    EXPECT_FALSE(named(settings, "accountStatus")->property("visible").toBool());
    EXPECT_TRUE(named(settings, "signedOut")->property("visible").toBool());
    // It says whether this computer receives pushes: not before the service took its registration.
    EXPECT_TRUE(named(settings, "pushStatus")->property("visible").toBool());
    EXPECT_EQ(named(settings, "pushStatus")->property("text").toString(),
              QStringLiteral("This computer isn't registered for pushes yet."));
    // Taken out again so that the address does not stay behind for tests that run later.
    Defaults::shared().remove(QStringLiteral("account.serviceAddress"));
}

TEST_F(WindowsTest, TheSchedulesPageListsEachServersSchedulesFailuresInRed)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    ScheduleInfo nightly;
    nightly.id = QStringLiteral("s1");
    nightly.name = QStringLiteral("Nightly");
    nightly.enabled = true;
    // This schedule is both switched off and failed. The row has to tell both: the symbol shows
    // the pause, and the subtitle shows the failure in red.
    ScheduleInfo backup;
    backup.id = QStringLiteral("s2");
    backup.name = QStringLiteral("Backup");
    backup.enabled = false;
    backup.lastResult = QStringLiteral("failed: disk full");
    QQuickWindow *settings = windows->openSettings(QStringLiteral("schedules"));
    ASSERT_NE(settings, nullptr);
    view_test::drain();
    EXPECT_TRUE(named(settings, "noSchedules")->property("visible").toBool());

    // The list is set after the page opened, so the page must follow the connection's schedules
    // and not just read them once.
    t->app->connection(a.id).connectionSchedules().setSchedules({nightly, backup});
    view_test::drain();
    EXPECT_FALSE(named(settings, "noSchedules")->property("visible").toBool());
    QObject *bad = named(settings, "schedule:s2");
    ASSERT_NE(bad, nullptr);
    QObject *subtitle = named(bad, "scheduleSubtitle");
    ASSERT_NE(subtitle, nullptr);
    // The text is made from lastResult: "failed: disk full" becomes "Last run failed: disk full".
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("Last run failed: disk full"));
    const QColor red = subtitle->property("color").value<QColor>();
    // Bounds are checked instead of one exact shade, so the red may be tuned while it stays
    // clearly red. The healthy row below must then differ from the very colour read here.
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 100);
    EXPECT_EQ(named(bad, "scheduleSymbol")->property("name").toString(), QStringLiteral("pause.circle"));
    QObject *ok = named(settings, "schedule:s1");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(named(ok, "scheduleName")->property("text").toString(), QStringLiteral("Nightly"));
    EXPECT_NE(named(ok, "scheduleSubtitle")->property("color").value<QColor>(), red);
    EXPECT_EQ(named(ok, "scheduleSymbol")->property("name").toString(), QStringLiteral("clock.arrow.circlepath"));
}

TEST_F(WindowsTest, TheSchedulesPageHasASectionPerServerAndEachRowsActionsOpenTheirEditorOrConfirmation)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    const Server b = t->add(QStringLiteral("Beta"));
    ServerConnection &c = t->app->connection(a.id);
    SessionInfo listed = SampleChat::info();
    listed.id = QStringLiteral("c1");
    listed.title = QStringLiteral("Fix the login page");
    c.insertSession(listed);
    SessionInfo untitled = listed;
    untitled.id = QStringLiteral("c2");
    // A chat without a title is still in the server's list, which sets it apart from a chat id
    // that the list does not know. The two cases get different words below.
    untitled.title.reset();
    c.insertSession(untitled);
    ScheduleInfo nightly;
    nightly.id = QStringLiteral("s1");
    nightly.name = QStringLiteral("Nightly");
    nightly.agent = QStringLiteral("claude");
    nightly.cwd = QStringLiteral("/srv/app");
    nightly.prompt = QStringLiteral("Run the tests");
    nightly.enabled = true;
    ScheduleInfo repeat = nightly;
    repeat.id = QStringLiteral("s2");
    repeat.name = QStringLiteral("Check in");
    repeat.chatId = QStringLiteral("c1");
    // Copies `repeat`, so it also bears the name "Check in", which the delete question shows
    // later. The chat id "gone" matches no chat on Beta, so its line falls back to "a chat".
    ScheduleInfo elsewhere = repeat;
    elsewhere.id = QStringLiteral("s3");
    elsewhere.chatId = QStringLiteral("gone");
    elsewhere.enabled = false;
    ScheduleInfo inUntitled = repeat;
    inUntitled.id = QStringLiteral("s4");
    inUntitled.chatId = QStringLiteral("c2");
    // Listed the other way round: the sections follow the saved servers.
    t->app->connection(b.id).connectionSchedules().setSchedules({elsewhere});
    c.connectionSchedules().setSchedules({nightly, repeat, inUntitled});
    QQuickWindow *settings = windows->openSettings(QStringLiteral("schedules"));
    ASSERT_NE(settings, nullptr);
    view_test::drain();

    QList<QObject *> sections = view_test::findAll(settings, QRegularExpression(QStringLiteral("^scheduleSection:")));
    ASSERT_EQ(sections.size(), 2);
    // The search does not promise the order seen on screen, so the sections are sorted by their y.
    // That compares well as long as they share one parent.
    std::sort(sections.begin(), sections.end(),
              [](QObject *x, QObject *y) { return qobject_cast<QQuickItem *>(x)->y() < qobject_cast<QQuickItem *>(y)->y(); });
    EXPECT_EQ(sections[0]->property("header").toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(sections[1]->property("header").toString(), QStringLiteral("Beta"));
    // Returns an empty text both when the row has no such line and when the line is hidden. A
    // schedule that belongs to no chat, such as s1, is expected to give the empty text.
    const auto chatLine = [&](const char *row) {
        QObject *line = named(named(settings, row), "scheduleChatLine");
        return line && line->property("visible").toBool() ? line->property("text").toString() : QString();
    };
    EXPECT_EQ(chatLine("schedule:s1"), QString());
    EXPECT_EQ(chatLine("schedule:s2"), QStringLiteral("Repeats in “Fix the login page”"));
    EXPECT_EQ(chatLine("schedule:s3"), QStringLiteral("Repeats in “a chat”"));
    EXPECT_EQ(chatLine("schedule:s4"), QStringLiteral("Repeats in “New chat”")); // untitled, as the sidebar names it

    // The row's menu: the four actions and a divider, Pause or Resume by the schedule's state.
    const auto entries = [&](const char *row) {
        QStringList out;
        QObject *menu = named(named(settings, row), "scheduleActions");
        if (!menu)
            return out;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            out << (item && item->property("text").isValid() ? item->property("text").toString() : QStringLiteral("—"));
        }
        return out;
    };
    EXPECT_EQ(entries("schedule:s1"), (QStringList{"Run Now", "Pause", "Edit…", "—", "Delete…"}));
    EXPECT_EQ(entries("schedule:s3"), (QStringList{"Run Now", "Resume", "Edit…", "—", "Delete…"}));

    // Invokes the entry's signal directly, so the menu need not be open. A failed ASSERT in here
    // leaves just the lambda and not the whole test, so the checks after the call still run.
    const auto trigger = [&](const char *row, const char *entry) {
        QObject *menu = named(named(settings, row), "scheduleActions");
        ASSERT_NE(menu, nullptr) << row;
        QObject *item = named(menu, entry);
        ASSERT_NE(item, nullptr) << entry;
        QMetaObject::invokeMethod(item, "triggered");
        view_test::drain();
    };
    // Edit: a chat's repeat opens the repeat editor at its fixed size, another the schedule editor.
    trigger("schedule:s2", "editSchedule");
    QObject *repeatSheet = named(settings, "repeatEditorSheet");
    ASSERT_TRUE(repeatSheet->property("visible").toBool());
    EXPECT_EQ(repeatSheet->property("width").toReal(), 420);
    EXPECT_EQ(repeatSheet->property("height").toReal(), 460);
    // The sheet is a popup, whose contents hang from its contentItem, so the search for the fields
    // starts there.
    QObject *repeatView = repeatSheet->property("contentItem").value<QObject *>();
    EXPECT_EQ(named(repeatView, "repeatMessage")->property("text").toString(), QStringLiteral("Run the tests"));
    QMetaObject::invokeMethod(named(repeatView, "cancelButton"), "clicked");
    view_test::drain();
    EXPECT_FALSE(repeatSheet->property("visible").toBool());

    trigger("schedule:s1", "editSchedule");
    QObject *scheduleSheet = named(settings, "scheduleEditorSheet");
    ASSERT_TRUE(scheduleSheet->property("visible").toBool());
    QObject *editor = scheduleSheet->property("contentItem").value<QObject *>();
    EXPECT_EQ(named(editor, "title")->property("text").toString(), QStringLiteral("Edit Schedule"));
    EXPECT_EQ(named(named(editor, "nameField"), "field")->property("text").toString(), QStringLiteral("Nightly"));
    // Return goes to whatever has the focus, so the test waits until the sheet has put it in the
    // name field before it sends the key.
    ASSERT_TRUE(view_test::waitFor([&] { return named(named(editor, "nameField"), "field")->property("activeFocus").toBool(); }));
    // Return saves: on a server that is not connected that says so and keeps the sheet open.
    // Escape closes it.
    settings->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    QTest::keyClick(settings, Qt::Key_Return);
    // The failed save is reported some time after the key press, so the test waits for a problem
    // text to appear. Only then does the sheet still being open mean something.
    ASSERT_TRUE(view_test::waitFor([&] { return named(editor, "problem")->property("title").toString().size() > 0; }));
    EXPECT_TRUE(scheduleSheet->property("visible").toBool());
    QTest::keyClick(settings, Qt::Key_Escape);
    view_test::drain();
    EXPECT_FALSE(scheduleSheet->property("visible").toBool());

    // Delete asks first; cancelling sends nothing and clears the question.
    trigger("schedule:s3", "deleteSchedule");
    QObject *confirm = named(settings, "deleteConfirmation");
    ASSERT_TRUE(confirm->property("visible").toBool());
    EXPECT_EQ(named(confirm, "deleteTitle")->property("text").toString(), QStringLiteral("Delete Check in?"));
    QObject *list = named(settings, "schedulesModel");
    // The question names Beta, the server that s3 was set on, so the model must have taken the
    // server from the row and not from the first section.
    EXPECT_EQ(list->property("deleteMessage").toString(), QStringLiteral("Its past runs stay as chats on Beta."));
    QMetaObject::invokeMethod(named(settings, "cancelDelete"), "clicked");
    view_test::drain();
    EXPECT_FALSE(list->property("deleting").toBool());

    // Run Now on a chat's repeat of a server that is not connected shows the chat all the same.
    trigger("schedule:s2", "runNow");
    // The selection is set some time after the entry is triggered, so the test waits for it. For
    // s2 it must be Alpha's id together with "c1", the schedule's chat id.
    ASSERT_TRUE(view_test::waitFor([&] { return t->app->selection().has_value(); }));
    EXPECT_EQ(t->app->selection()->serverID, a.id);
    EXPECT_EQ(t->app->selection()->sessionID, QStringLiteral("c1"));
}

TEST_F(WindowsTest, AnEmptyDraftShowsItsPromptOnlyWhileNoConnectCardStandsInItsPlace)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    ServerConnection &c = t->app->connection(a.id);
    SessionInfo info = SampleChat::info();
    info.agent = QStringLiteral("claude");
    // The session is inserted before model() is asked for it by id; the ASSERT below stops the
    // test if no model came back.
    c.insertSession(info);
    SessionModel *draft = c.model(SampleChat::chatID);
    ASSERT_NE(draft, nullptr);
    draft->setIsDraft(true);
    AgentInfo claude;
    // The agent is installed but its credential is missing, so the connect card takes the place of
    // the prompt.
    claude.id = QStringLiteral("claude");
    claude.name = QStringLiteral("Claude");
    claude.installed = true;
    claude.keys = QStringList{QStringLiteral("ANTHROPIC_API_KEY")};
    claude.plan = AgentPlan{
        QStringLiteral("claude"), QStringLiteral("Claude plan"), false, {QStringLiteral("ANTHROPIC_API_KEY")}, {}, {}};
    claude.credential = QStringLiteral("missing");
    c.setState(ServerConnection::State::connected());
    c.setAgents({claude});
    // The chat view is loaded alone, without a window and without its composer, so what is checked
    // is just the space where the card or the prompt stands.
    QObject *view = load(QStringLiteral("Vantle.ChatWindow"), QStringLiteral("ChatView"),
                         {{QStringLiteral("session"), QVariant::fromValue(draft)},
                          {QStringLiteral("serverID"), uuidText(a.id)},
                          {QStringLiteral("makesComposer"), false}},
                         QSize(700, 600));
    ASSERT_NE(view, nullptr);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("chatConnectCard")));
    EXPECT_FALSE(visible(QStringLiteral("emptyPrompt")));

    // Signed in: the card goes and the prompt asks what the agent should work on.
    claude.ready = true;
    claude.plan->signedIn = true;
    claude.credential = QStringLiteral("plan");
    // The list passed in holds a copy of `claude`, so changing the local value is not enough: the
    // agents have to be set again for the view to learn of the sign-in.
    c.setAgents({claude});
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("chatConnectCard")));
    EXPECT_TRUE(visible(QStringLiteral("emptyPrompt")));
    // The name in the question is the agent's display name "Claude", not its id "claude".
    EXPECT_EQ(text(QStringLiteral("emptyPrompt")), QStringLiteral("What should Claude work on?"));
}

TEST_F(WindowsTest, AWindowLargerThanItsScreenIsFittedToIt)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    QQuickWindow *files = windows->openFiles(uuidText(a.id), QStringLiteral("f1"));
    ASSERT_NE(files, nullptr);
    const QRect screen = files->screen()->availableGeometry();
    // A Files window is 1180 by 680. On a screen with room for that there is nothing to fit, so
    // the test is skipped rather than passed without having checked anything.
    if (screen.width() >= 1180 && screen.height() >= 680)
        GTEST_SKIP() << "the screen holds the window as it is";
    // The frame is measured, with its title bar and borders, and not just the content. Moving and
    // resizing a shown window takes effect later, hence the wait of up to five seconds.
    EXPECT_TRUE(view_test::waitFor([&] { return screen.contains(files->frameGeometry()); }, 5000))
        << "the window is fitted right after it is on screen";
    EXPECT_LE(files->frameGeometry().width(), screen.width());
}

TEST_F(WindowsTest, AChatFilesOrTerminalWindowOpensOncePerValue)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    const QString id = uuidText(a.id);
    // A window is known by its kind and by a value made of the server id, a slash and the item's
    // id. The same pair returns the same pointer, while "c2" on the same server gives a second
    // window, so three calls leave two windows open.
    QQuickWindow *chat = windows->openChat(id, QStringLiteral("c1"));
    ASSERT_NE(chat, nullptr);
    view_test::drain();
    EXPECT_EQ(chat->title(), QStringLiteral("Chat"));
    EXPECT_EQ(chat->size(), QSize(760, 680));
    EXPECT_EQ(windows->openChat(id, QStringLiteral("c1")), chat);
    QQuickWindow *other = windows->openChat(id, QStringLiteral("c2"));
    EXPECT_NE(other, chat);
    EXPECT_EQ(windows->openCount(), 2);
    EXPECT_TRUE(named(chat, "content")->property("visible").toBool());

    QQuickWindow *files = windows->openFiles(id, QStringLiteral("f1"));
    ASSERT_NE(files, nullptr);
    // 1180 by 680, or the screen's room where it is smaller.
    const QRect room = files->screen()->availableGeometry();
    // On a screen with 1024 by 768 available this gives 1024 by 680, as each side is limited by
    // itself.
    const QSize filesSize(std::min(1180, room.width()), std::min(680, room.height()));
    EXPECT_TRUE(view_test::waitFor([&] { return files->size() == filesSize; }, 5000)) << files->width() << "x" << files->height();
    QQuickWindow *terminal = windows->openTerminal(id, QStringLiteral("t1"));
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->size(), QSize(760, 520));
    QQuickWindow *usage = windows->openUsage();
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(windows->openUsage(), usage);
    view_test::drain();

    // A window closed goes; opening its value again makes a new one.
    chat->close();
    view_test::drain();
    // The lookup must return null after the close, and not a pointer to the window that went. From
    // here on `chat` may dangle, so the test does not touch it again.
    EXPECT_EQ(windows->window(QStringLiteral("session"), id + QStringLiteral("/c1")), nullptr);
    EXPECT_NE(windows->openChat(id, QStringLiteral("c1")), nullptr);
}

// A chat in its own window: its transcript, and under it the composer with the chat's controls
// row and the note line.
TEST_F(WindowsTest, AChatWindowShowsTheChatWithItsComposerAndControls)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    t->app->connection(a.id).insertSession(SampleChat::info());
    SessionModel *chat = t->app->connection(a.id).model(SampleChat::chatID);
    ASSERT_NE(chat, nullptr);
    // No server is connected here to deliver the history. The sample events take its place, and
    // the waiting state is ended by hand so that the chat counts as loaded.
    chat->applyEvents(SampleChat::events());
    chat->setAwaitingHistory(false);
    QQuickWindow *window = windows->openChat(uuidText(a.id), SampleChat::chatID);
    ASSERT_NE(window, nullptr);
    view_test::drain();
    for (const char *name :
         {"transcriptList", "composer", "inputBox", "permissionsControl", "goalControl", "modelControl", "repeatSlot"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(named(window, name), nullptr);
    }
    EXPECT_TRUE(named(window, "composer")->property("visible").toBool());
    EXPECT_TRUE(named(window, "permissionsControl")->property("visible").toBool());
    // The permissions control asks before full access; the question is the chat view's.
    QObject *view = named(window, "transcriptList")->property("vm").value<QObject *>();
    ASSERT_NE(view, nullptr);
    // The question is made on demand: there is none until the controls ask for it, so it has to be
    // looked up afresh after the request below.
    EXPECT_EQ(named(window, "fullAccessConfirmation"), nullptr);
    QObject *controls = view->property("controls").value<QObject *>();
    ASSERT_NE(controls, nullptr);
    QMetaObject::invokeMethod(controls, "confirmFullAccess");
    view_test::drain();
    QObject *question = named(window, "fullAccessConfirmation");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->property("visible").toBool());
    EXPECT_EQ(question->property("title").toString(), QStringLiteral("Give the agent full access?"));
    // Turns the question down as its Cancel would, after which the view's flag must be back to
    // false so that the question can be asked again.
    QMetaObject::invokeMethod(question, "reject");
    view_test::drain();
    EXPECT_FALSE(view->property("confirmingFullAccess").toBool()) << "dismissing changes nothing";
}

// A chat that repeats a message: the banner over its composer says when and what, follows the
// server's list of schedules, and opens the repeat editor.
TEST_F(WindowsTest, AChatsRepeatShowsItsBannerOverTheComposerWhileTheServerListsIt)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    ServerConnection &c = t->app->connection(a.id);
    c.insertSession(SampleChat::info());
    SessionModel *chat = c.model(SampleChat::chatID);
    ASSERT_NE(chat, nullptr);
    chat->applyEvents(SampleChat::events());
    chat->setAwaitingHistory(false);
    ScheduleInfo repeat;
    repeat.id = QStringLiteral("s1");
    repeat.prompt = QStringLiteral("Check the deploy");
    repeat.every = ScheduleEvery{ScheduleEvery::Hourly{0}};
    repeat.enabled = true;
    // The chat id ties the schedule to this chat; a schedule without one would not belong to the
    // banner.
    repeat.chatId = SampleChat::chatID;
    c.connectionSchedules().setSchedules({repeat});
    QQuickWindow *window = windows->openChat(uuidText(a.id), SampleChat::chatID);
    ASSERT_NE(window, nullptr);
    view_test::drain();
    QObject *banner = named(window, "repeatBanner");
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(view_test::waitFor([&] { return qobject_cast<QQuickItem *>(banner)->isVisible(); }));
    // The title is worded from the schedule's interval and the detail from its prompt, set off by
    // a dot.
    EXPECT_EQ(named(banner, "repeatBannerTitle")->property("text").toString(), QStringLiteral("Repeats every hour"));
    EXPECT_EQ(named(banner, "repeatBannerDetail")->property("text").toString(), QStringLiteral("· Check the deploy"));

    QMetaObject::invokeMethod(banner, "clicked");
    view_test::drain();
    QObject *popover = named(window, "repeatEditorPopover");
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->property("visible").toBool());
    EXPECT_EQ(popover->property("width").toReal(), 380);
    // As with the sheets, the fields are searched from the popover's contentItem. The window may
    // hold other buttons named "cancelButton", so the search must not start at the window.
    QObject *editor = popover->property("contentItem").value<QObject *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(named(editor, "repeatMessage")->property("text").toString(), QStringLiteral("Check the deploy"));
    QMetaObject::invokeMethod(named(editor, "cancelButton"), "clicked");
    view_test::drain();
    EXPECT_FALSE(popover->property("visible").toBool());

    // Paused, then gone: the banner follows.
    repeat.enabled = false;
    // The list is replaced as a whole. The schedule keeps the id "s1", so the same banner has to
    // change its title and symbol in place.
    c.connectionSchedules().setSchedules({repeat});
    view_test::drain();
    EXPECT_EQ(named(banner, "repeatBannerTitle")->property("text").toString(), QStringLiteral("Paused: repeats every hour"));
    EXPECT_EQ(named(banner, "repeatBannerSymbol")->property("name").toString(), QStringLiteral("pause.circle"));
    c.connectionSchedules().setSchedules({});
    view_test::drain();
    // With the schedule gone the banner is hidden but not destroyed, so the pointer found earlier
    // can still be asked.
    EXPECT_FALSE(qobject_cast<QQuickItem *>(banner)->isVisible());
}

// A Chat window's pane shows a Files tab as the files view of the chat.
TEST_F(WindowsTest, AChatWindowShowsAFilesTabAsTheFilesView)
{
    // A real folder that exists until the test ends, so the files view has something to open. Its
    // path is also the value looked for at the end.
    QTemporaryDir dir;
    const Server a = t->add(QStringLiteral("Alpha"));
    t->app->connection(a.id).insertSession(SampleChat::info());
    ASSERT_NE(t->app->connection(a.id).model(SampleChat::chatID), nullptr);
    // `view` is a copy of the stored item. The chat and the right side are therefore set through
    // the store by its id, since a change to the copy would not reach the window.
    const FilesItem view = t->app->fileItems().add(a.id);
    t->app->fileItems().setFromChat(view.id, SampleChat::chatID);
    t->app->fileItems().update(view.id, [&](FilesItem &v) {
        v.right = FilesPlace{FileLocation::thisDevice(), dir.path(), std::nullopt};
    });
    // The tab is added to the pane of the same server and chat that the window opens below; under
    // another pair of ids the window would have no Files tab to show.
    t->app->chatOpenings().updatePane(a.id, SampleChat::chatID, [&](ChatPane &p) { p.add(ChatOpening::files(a.id, view.id)); });
    QQuickWindow *window = windows->openChat(uuidText(a.id), SampleChat::chatID);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(view_test::waitFor([&] { return named(window, "filesView") != nullptr; }));
    QObject *files = named(window, "filesView")->property("model").value<QObject *>();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->property("chatID").toString(), SampleChat::chatID);
    EXPECT_TRUE(view_test::waitFor([&] {
        // The right side may not be there yet or may still have another path, so both are checked
        // again on every try.
        auto *right = files->property("right").value<QObject *>();
        return right && right->property("path").toString() == dir.path();
    }));
}

TEST_F(WindowsTest, AnActionHostsNewWindowOpensOrRaisesTheWindowOfItsValue)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    const QString id = uuidText(a.id);
    TerminalInfo shell;
    shell.id = QStringLiteral("t1");
    shell.title = QStringLiteral("shell");
    shell.status = QStringLiteral("running");
    // The terminal is listed on the connection first, since the menu below is asked for by server
    // and terminal id.
    t->app->connection(a.id).setTerminals({shell});
    SessionActionHost host(*t->app);
    windows->serve(&host);
    windows->serve(&host); // served once however often it is handed over

    // The terminal menu's "New Window".
    const QVariantList menu = host.terminalMenu(id, QStringLiteral("t1"));
    ASSERT_FALSE(menu.isEmpty());
    ASSERT_EQ(menu.first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("New Window"));
    // An entry is chosen by its "path", the list that identifies it in the menu, and not by its
    // title. The test therefore makes sure first that the first entry is "New Window".
    host.choose(menu.first().toMap().value(QStringLiteral("path")).toList());
    view_test::drain();
    QQuickWindow *terminal = windows->window(QStringLiteral("terminal"), id + QStringLiteral("/t1"));
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(windows->openCount(), 1);

    // Asked again, the open window comes to the front; a chat and a Files view get theirs.
    Q_EMIT host.openWindowRequested(QStringLiteral("terminal"), id, QStringLiteral("t1"));
    Q_EMIT host.openWindowRequested(QStringLiteral("session"), id, QStringLiteral("c1"));
    Q_EMIT host.openWindowRequested(QStringLiteral("files"), id, QStringLiteral("f1"));
    view_test::drain();
    EXPECT_EQ(windows->window(QStringLiteral("terminal"), id + QStringLiteral("/t1")), terminal);
    EXPECT_NE(windows->window(QStringLiteral("session"), id + QStringLiteral("/c1")), nullptr);
    EXPECT_NE(windows->window(QStringLiteral("files"), id + QStringLiteral("/f1")), nullptr);
    EXPECT_EQ(windows->openCount(), 3);
}

TEST_F(WindowsTest, AValueWindowWithoutItsValueShowsNothing)
{
    // The type is loaded by itself with no properties, because openTerminal() takes a server and a
    // terminal id and so cannot leave the value out.
    load(QStringLiteral("Vantle.Window"), QStringLiteral("TerminalWindow"), {}, QSize(760, 520));
    EXPECT_FALSE(visible(QStringLiteral("content")));
}

TEST_F(WindowsTest, TheMainWindowAppearingStartsTheAppsWork)
{
    int started = 0;
    windows->mainWindowAppeared = [&] { ++started; };
    QQuickWindow *main = windows->openMain();
    ASSERT_NE(main, nullptr);
    view_test::drain();
    EXPECT_EQ(started, 1);
    // Unlike the Settings or Usage window, a main window is made anew on each call, and the
    // callback runs once for each one that appears.
    QQuickWindow *second = windows->openMain();
    view_test::drain();
    EXPECT_NE(second, main);
    EXPECT_EQ(started, 2);

    // The model is handed over whenever a main window shows or a Chat window opens.
    int handedOver = 0;
    // Set after two main windows have already shown, so the count starts from 0: the third main
    // window makes it 1 and the chat makes it 2.
    windows->handOver = [&] { ++handedOver; };
    windows->openMain();
    view_test::drain();
    EXPECT_EQ(handedOver, 1);
    // A random id that belongs to no saved server will do here: the window opens and the model is
    // handed over all the same.
    windows->openChat(uuidText(QUuid::createUuid()), QStringLiteral("c1"));
    view_test::drain();
    EXPECT_EQ(handedOver, 2);
}

TEST_F(WindowsTest, MainWindowsStartTheAppsBackgroundWorkOnlyWhenTheAppSaysSo)
{
    // In place before a main window can start a connection, so that Alpha's attempt goes to the
    // fake and not to a real host. The scoped object is declared second and so goes first, while
    // the connector it refers to still exists.
    FakeSshConnector ssh; // nothing answers there
    ScopedSshConnector scopedSsh(ssh);
    const Server alpha = t->add(QStringLiteral("Alpha"));
    int checks = 0;
    AppEnvironment::setAccountServiceAddress(QStringLiteral("https://127.0.0.1:9/"));
    // Clears the address however the test ends. A failed ASSERT returns early, and the
    // process-wide setting would otherwise reach the next test.
    const auto unname = qScopeGuard([] { AppEnvironment::setAccountServiceAddress({}); });
    t->app->appStatus().fetch = [&checks](HttpRequest) -> QCoro::Task<HttpResponse> {
        ++checks;
        HttpResponse answer{200, R"({"update":"none"})"};
        co_return answer;
    };
    ConnectionUpkeep &upkeep = t->app->upkeep();

    // A window loaded for something else starts nothing.
    QQuickWindow *plain = windows->openMain();
    ASSERT_NE(plain, nullptr);
    view_test::drain();
    // The window is already on screen here, so these zeros mean that nothing was started and not
    // that the test looked too early.
    EXPECT_EQ(upkeep.occlusionObservers(), 0);
    EXPECT_FALSE(upkeep.restKeeperRunning());
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(t->app->connection(alpha.id).state().is(ServerConnection::State::Kind::idle));
    plain->close();
    view_test::drain();

    // Off until now. It is read for windows opened from here on, so the plain window above was
    // closed without having started anything.
    windows->startsBackgroundWork = true;
    QQuickWindow *main = windows->openMain();
    ASSERT_NE(main, nullptr);
    // The work starts once the window's first frame is on screen: the window does not wait for it.
    EXPECT_TRUE(t->app->connection(alpha.id).state().is(ServerConnection::State::Kind::idle));
    EXPECT_EQ(upkeep.occlusionObservers(), 0);
    view_test::drain();
    EXPECT_FALSE(t->app->connection(alpha.id).state().is(ServerConnection::State::Kind::idle));
    EXPECT_EQ(upkeep.occlusionObservers(), 1);
    EXPECT_TRUE(upkeep.restKeeperRunning());
    EXPECT_NE(upkeep.networkWatcher(), nullptr);
    // A single request in the whole test: the plain window asked nothing and this one asked once.
    EXPECT_EQ(checks, 1);
    // Gone: its visibility observer goes with it.
    main->close();
    view_test::drain();
    EXPECT_EQ(upkeep.occlusionObservers(), 0);
}

TEST_F(WindowsTest, TheAppIsVisibleWhileOneOfItsWindowsShows)
{
    // The spy is made before the first window opens, as it records only what is emitted after it
    // was made.
    QSignalSpy changes(windows, &WindowManager::appVisibleChanged);
    EXPECT_FALSE(windows->appVisible());
    QQuickWindow *main = windows->openMain();
    QQuickWindow *usage = windows->openUsage();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(usage, nullptr);
    // True as soon as openMain() and openUsage() return, with no drain in between.
    EXPECT_TRUE(windows->appVisible());
    main->close();
    view_test::drain();
    EXPECT_TRUE(windows->appVisible());
    usage->close();
    view_test::drain();
    EXPECT_FALSE(windows->appVisible());
    // Two windows open and two close, yet there are just two changes: true with the first window
    // shown and false with the last one gone. The first index picks the emission and the second
    // its argument.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
}

} // namespace

TEST_F(WindowsTest, TheConnectionsPageListsEveryConnectionAndRemovesOneAfterAskingFirst)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    QQuickWindow *settings = windows->openSettings(QStringLiteral("connections"));
    ASSERT_NE(settings, nullptr);
    view_test::drain();
    EXPECT_TRUE(named(settings, "noConnections")->property("visible").toBool());

    // Both ends are chats on Alpha. `aSends` gives the arrow pointing right, `ask` gives "Asks
    // first", and with no end set the summary reads "Until removed".
    ChatConnection c;
    c.id = QStringLiteral("c1");
    c.a = {a.id, QStringLiteral("x"), QStringLiteral("<b>Docs</b>"), std::nullopt};
    c.b = {a.id, QStringLiteral("y"), QStringLiteral("API"), std::nullopt};
    c.aSends = true;
    c.ask = true;
    t->app->chatConnections().setConnections({c});
    view_test::drain();
    EXPECT_FALSE(named(settings, "noConnections")->property("visible").toBool());
    EXPECT_EQ(named(settings, "connectionSummary")->property("text").toString(),
              QStringLiteral("Messages · Asks first · Until removed"));
    settings->grabWindow(); // lays the page out: both chats fit side by side
    view_test::drain();
    EXPECT_EQ(named(settings, "directionArrow")->property("name").toString(), QStringLiteral("arrow.right"));
    QMetaObject::invokeMethod(named(settings, "pauseConnection"), "clicked");
    view_test::drain();
    // The page's button must change the stored connection itself, and its own label then follows
    // from that state and turns to "Resume".
    EXPECT_TRUE(t->app->chatConnections().connection(QStringLiteral("c1"))->paused);
    EXPECT_EQ(named(settings, "pauseConnection")->property("text").toString(), QStringLiteral("Resume"));
    // Edit… opens the connect sheet over the page, filled with the connection; Cancel keeps it.
    QMetaObject::invokeMethod(named(settings, "editConnection"), "clicked");
    view_test::drain();
    EXPECT_TRUE(named(settings, "editSheet")->property("visible").toBool());
    QObject *form = named(settings, "form");
    ASSERT_NE(form, nullptr);
    // The form sits somewhere inside the sheet, while the title and the Cancel button belong to
    // the sheet. The loop climbs the parents until one has a "sheetWidth" property, and ends with
    // null if none does.
    QObject *sheet = form;
    while (sheet && !sheet->property("sheetWidth").isValid())
        sheet = sheet->parent();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->property("title").toString(), QStringLiteral("Edit Connection"));
    // value(0) gives null for an empty list, where first() would require an element. The search is
    // kept to this sheet, since the page may hold other buttons of that name.
    QMetaObject::invokeMethod(view_test::findAll(sheet, QStringLiteral("cancelButton")).value(0), "clicked");
    view_test::drain();
    EXPECT_FALSE(named(settings, "editSheet")->property("visible").toBool());
    EXPECT_TRUE(t->app->chatConnections().connection(QStringLiteral("c1"))->paused);
    QMetaObject::invokeMethod(named(settings, "removeConnection"), "clicked");
    view_test::drain();
    EXPECT_TRUE(named(settings, "removeDialog")->property("visible").toBool());
    EXPECT_EQ(t->app->chatConnections().connections().size(), 1); // nothing removed before the answer
    // The removal goes through the confirmation's own button. Afterwards the model is empty and
    // the page is back to the notice it showed at the start.
    QMetaObject::invokeMethod(named(settings, "confirmRemove"), "clicked");
    view_test::drain();
    EXPECT_TRUE(t->app->chatConnections().connections().isEmpty());
    EXPECT_TRUE(named(settings, "noConnections")->property("visible").toBool());
}
