// The live web tab against pages of a server the test runs on loopback: loading and commits,
// redirects, error pages, HTTP sign-ins, the script bridge, the person's input and downloads,
// typed keys and full-page pictures.

#include "ClosedPort.h"
#include "WebTestServer.h"

#include "browser/BrowserAddress.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserAgentHost.h"
#include "browser/BrowserItemStore.h"
#include "browser/GuardRails.h"
#include "browser/PageDialogPresenter.h"
#include "browser/web/views/AgentTabHooks.h"
#include "browser/web/views/BrowserTabs.h"
#include "browser/web/views/FullPageShot.h"
#include "browser/web/views/WebAgentTab.h"
#include "browser/web/views/WebDownloads.h"
#include "browser/web/views/WebFileChooser.h"
#include "browser/web/views/WebPageBridge.h"
#include "browser/web/views/WebPageFind.h"
#include "browser/web/views/WebProfile.h"
#include "browser/web/views/WebRealInput.h"
#include "browser/web/views/WebTab.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "servers/ServerStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Waits (running the event loop) until `done` holds, at most `ms`.
bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    // The predicate runs again and again between rounds of the event loop and the wait ends the
    // first time it holds, so ms is a ceiling and not a delay. A passing test doesn't pay the
    // default minute. Running out returns false without failing anything, so callers wrap the call
    // in ASSERT_TRUE or EXPECT_TRUE.
    return QTest::qWaitFor(done, ms);
}

// Runs a task to its end on the event loop. A task that hasn't ended after 60 seconds fails the
// test and gives an empty value; its result, should it still come, lands in what the runner keeps.
template <typename T>
T await(QCoro::Task<T> task)
{
    // Shared, since the runner may outlast this call: after a timeout this function returns while
    // the coroutine is still suspended, and a late result must land in memory that still exists.
    // The optional tells a task that hasn't ended from one that ended with an empty or zero value.
    auto result = std::make_shared<std::optional<T>>();
    // The task and the slot come in as parameters, not captures, because parameters are moved into
    // the coroutine's frame while captures would die with this lambda. A task that throws never
    // fills the slot: the exception stays in the runner and the wait runs out. Callers that expect
    // an AgentRefusal therefore catch it inside a wrapping coroutine and hand it over as a value.
    auto runner = [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<void> {
        *into = co_await std::move(task);
    };
    // The runner starts at once and goes on to its first suspension, so a task that needn't wait
    // has filled the slot before the wait below looks at it.
    auto running = runner(std::move(task), result);
    if (!waitFor([&] { return result->has_value(); }, 60000)) {
        ADD_FAILURE() << "the task gave no result within 60 seconds";
        return T();
    }
    // The first star goes through the shared pointer and the second through the optional, which
    // holds a value here. T must also be default constructible, for the empty value the timeout
    // returns.
    return std::move(**result);
}

// The fixture gives each test its own window, loopback server, stores and tabs, while the
// defaults, the web profile and the QML engine are made once for the suite. Whatever state the
// profile keeps can therefore reach a later test. A test usually adds pages to m_web, opens a tab
// with openTab, starts it inside loads and then compares the tab, its entry in m_items and the
// requests the server received.
class WebTabTest : public ::testing::Test {
protected:
    // VANTLE_HOME has to be set before the program starts, as both paths are built from it. The
    // defaults come first because the profile is given a reference to them, and the import path
    // lets the engine find the app's QML modules among the compiled-in resources.
    static void SetUpTestSuite()
    {
        s_defaults = new Defaults(qEnvironmentVariable("VANTLE_HOME") + QStringLiteral("/defaults.json"));
        s_profile = new WebProfile(*s_defaults, qEnvironmentVariable("VANTLE_HOME") + QStringLiteral("/Web"));
        s_engine = new QQmlEngine;
        s_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    // The reverse of the order of creation: the profile was given the defaults by reference, so
    // they are deleted last.
    static void TearDownTestSuite()
    {
        delete s_engine;
        delete s_profile;
        delete s_defaults;
    }

    void SetUp() override
    {
        // A fatal failure here leaves SetUp, and GoogleTest then skips the test's body, so no test
        // runs without its folder.
        ASSERT_TRUE(m_folder.isValid());
        m_servers = std::make_unique<ServerStore>(m_folder.filePath(QStringLiteral("servers.json")));
        m_items = std::make_unique<BrowserItemStore>(m_folder.filePath(QStringLiteral("browser.json")));
        // A shown window of known size: input is sent to it, openTab sizes the views by it, and
        // the picture tests compare against its height of 700.
        m_window.resize(900, 700);
        m_window.show();
        QDir().mkpath(m_folder.filePath(QStringLiteral("Downloads")));
        // The folder is a callable that gives an optional, so it is looked up when it is asked for
        // and not fixed here. It captures the fixture, which outlives it because m_downloads is
        // one of its members.
        m_downloads.folder = [this] { return std::optional<QString>(m_folder.filePath(QStringLiteral("Downloads"))); };
        WebTabContext context;
        context.items = m_items.get();
        // The context carries plain pointers to objects the fixture owns. They must stay until the
        // tabs are gone, which is why TearDown resets m_tabs while the stores are still members in
        // place.
        context.sources = {m_servers.get(), nullptr, nullptr, m_items.get()};
        context.profile = s_profile;
        context.engine = s_engine;
        m_tabs = std::make_unique<BrowserTabs>(context, &m_downloads);
        // The BrowserTabs is the connection's context object, so Qt drops the connection when it
        // is destroyed. That matters because the profile lives on for the whole suite: without it
        // a later test's download would call into a fixture that is gone. The slot finds the tab
        // from the view the request came from.
        QObject::connect(s_profile, &WebProfile::downloadRequested, m_tabs.get(),
                         [this](QWebEngineDownloadRequest *request, QObject *view) {
                             m_tabs->takeDownload(m_tabs->tabOfView(view), request, QDateTime::currentDateTimeUtc());
                         });
    }
    void TearDown() override
    {
        // The overlays are bound to a tab, so they go before the tabs do. They also go before the
        // message handler is put back, so that warnings raised while they are torn down still
        // count.
        m_overlays.reset();
        if (m_keptWarnings) {
            // Only tests that called overlaysOver have a handler to put back. It is restored
            // before the check, so a failure is printed with the ordinary handler in place.
            qInstallMessageHandler(*m_keptWarnings);
            EXPECT_TRUE(s_viewWarnings.isEmpty()) << s_viewWarnings.join(QLatin1Char('\n')).toStdString();
        }
        // Resets the tabs while the stores, the window and the server are still alive. In a test
        // that has already reset them this does nothing.
        m_tabs.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // processEvents doesn't by itself deliver the deletions that deleteLater asked for at this
        // level, so they are sent here. Otherwise objects of this test could still be alive when
        // the next one begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The tabs made from here on carry the agent's hooks as the running app gives them.
    void wireAgent(BrowserAgent &agent)
    {
        // Call this before openTab. It builds a second BrowserTabs whose context differs from the
        // one in SetUp only in the agent hooks, and tabs asked of the first one don't have those
        // hooks.
        WebTabContext context;
        context.items = m_items.get();
        context.sources = {m_servers.get(), nullptr, nullptr, m_items.get()};
        context.profile = s_profile;
        context.engine = s_engine;
        context.agent = agentTabHooks(&agent);
        // Assigning destroys the BrowserTabs made in SetUp and, with it, the download connection
        // that had it as context object. That is why the connection is made again below; without
        // it downloads in the agent tests would reach nobody.
        m_tabs = std::make_unique<BrowserTabs>(context, &m_downloads);
        QObject::connect(s_profile, &WebProfile::downloadRequested, m_tabs.get(),
                         [this](QWebEngineDownloadRequest *request, QObject *view) {
                             m_tabs->takeDownload(m_tabs->tabOfView(view), request, QDateTime::currentDateTimeUtc());
                         });
    }
    // A tab of a new entry at `address`, shown in the window; `chat` makes it that chat's tab.
    WebTab *openTab(const QUrl &address, const QUuid &serverID = QUuid::createUuid(),
                    const std::optional<QString> &chat = std::nullopt)
    {
        // The entry is put in the store first and the tab is then asked for by that entry, so the
        // tab's changes can be read back through entry(). The default server ID is made anew at
        // each call: tabs meant to share saved sign-ins must be given the same ID.
        const BrowserItem item = m_items->open(BrowserItem::Kind::web(address), serverID, chat);
        WebTab *tab = m_tabs->tab(item);
        // The view is placed at the window's origin and fills it, so a point in view coordinates
        // is the same point in the window. Tests rely on this when they pass the result of
        // centreOf straight to QTest::mouseClick. A tab opened later lies over the earlier ones.
        // Without a tab or a view nothing is placed, and the tab is returned as it is.
        if (tab && tab->view()) {
            tab->view()->setParentItem(m_window.contentItem());
            tab->view()->setSize(QSizeF(m_window.width(), m_window.height()));
        }
        return tab;
    }
    // Runs `go` and waits for the end of the load it starts.
    static bool loads(WebTab *tab, const std::function<void()> &go)
    {
        // The spy exists before go runs, so a load that ends during go is counted too. Any end
        // counts, a failed load's as well, and the error tests depend on that. An end left over
        // from an earlier load would count just the same, so call this when the tab is at rest.
        QSignalSpy ended(tab, &WebTab::loadEnded);
        go();
        return waitFor([&] { return ended.count() > 0; });
    }
    // Returns a copy of the entry as the store has it now, so a test that waits for a change must
    // call it again each time. The tab's entry must still be in the store.
    BrowserItem entry(WebTab *tab) const { return *m_items->item(tab->itemID()); }
    // The centre of the element `selector` in the view's coordinates.
    static QPointF centreOf(WebTab *tab, const QString &selector)
    {
        // The page measures the element itself and returns its centre as a pair in its own pixels:
        // a box with left 20 and width 100 gives 70. The selector travels as an argument, so
        // quotes or brackets in it need no escaping.
        const auto box = await(tab->runScript(QStringLiteral("const r = document.querySelector(selector).getBoundingClientRect();"
                                                             "return [r.left + r.width / 2, r.top + r.height / 2];"),
                                              {{QStringLiteral("selector"), selector}}));
        // An EXPECT, because the ASSERT macros can only be used in functions that return nothing.
        // The failure is recorded and the caller gets the point (0, 0).
        EXPECT_TRUE(box && box->isArray()) << "no box for " << selector.toStdString();
        if (!box || !box->isArray())
            return {};
        // viewPoint turns the page's pixels into the view's coordinates and gives nothing for a
        // point outside the view. The result is dereferenced here, so the element has to be on
        // screen when this is called.
        return *WebRealInput::viewPoint(QPointF(box->toArray()[0].toDouble(), box->toArray()[1].toDouble()), tab->view());
    }

    // The overlays of the tab's view (its load error, dialogs and sign-in) over its page.
    QQuickItem *overlaysOver(WebTab *tab)
    {
        // Any warning of the views (their files live under qrc:/) fails the test.
        s_viewWarnings.clear();
        // Installed only once per test. The sign-in test calls this function twice, and a second
        // install would keep this very handler as the one to restore in TearDown.
        if (!m_keptWarnings)
            m_keptWarnings = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
                // The lambda can capture nothing, since Qt takes a plain function pointer, so it
                // writes to the static list. It doesn't pass messages on: while it is installed,
                // other output of the test through Qt's logging is not printed.
                if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("qrc:/")))
                    s_viewWarnings.append(message);
            });
        // The sheets' keys are the window's shortcuts, which only the active window takes.
        m_window.requestActivate();
        // Also brings the window to the front for typed text: QTest sends keys to the window, and
        // the item with active focus gets them.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
        QQmlComponent component(s_engine, QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Web/WebTabOverlays.qml")));
        // The tab is set before the component's bindings first run, so they don't see it missing.
        // Overlays of an earlier call are destroyed here, which makes the pointer that call
        // returned invalid.
        m_overlays.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("tab"), QVariant::fromValue<QObject *>(tab)}})));
        // On a failed creation the pointer is null, the component's own error text is shown, and
        // the caller gets null to assert on.
        EXPECT_TRUE(m_overlays) << component.errorString().toStdString();
        // Parented after the tab's view, so it lies above the page and takes the clicks first.
        // This is why tests call openTab before overlaysOver.
        if (m_overlays) {
            m_overlays->setParentItem(m_window.contentItem());
            m_overlays->setSize(QSizeF(m_window.width(), m_window.height()));
        }
        return m_overlays.get();
    }
    // The item named `name` that is shown under `in`.
    static QQuickItem *shown(QQuickItem *in, const QString &name)
    {
        // A hidden item ends the search below it, so what is found is what a person could see.
        // Accepting null lets one search feed the next, as shownIn does.
        if (!in || !in->isVisible())
            return nullptr;
        if (in->objectName() == name)
            return in;
        // Depth first in the order of the children. If two shown items bear the same name the
        // first one met wins, which is why shownIn narrows the search to one sheet.
        for (QQuickItem *child : in->childItems())
            if (QQuickItem *found = shown(child, name))
                return found;
        return nullptr;
    }
    // Finds the sheet first and the part within it, since the dialog sheet and the sign-in sheet
    // both have a confirmButton and a cancelButton. Null means either that the part isn't shown or
    // that the whole sheet isn't. It reads m_overlays at the time of the call, so it follows the
    // overlays made last.
    QQuickItem *shownIn(const QString &sheet, const QString &name) const { return shown(shown(m_overlays.get(), sheet), name); }
    // Types ASCII text into the window's focused item.
    static void typeText(QWindow *window, const QString &text)
    {
        // Each character is a press and a release of its own. A character outside Latin-1 would
        // turn into a zero here, hence the limit to ASCII.
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    void click(QQuickItem *item)
    {
        // In a helper this returns from click alone: the test is marked as failed but goes on
        // after the call.
        ASSERT_TRUE(item);
        // Where a person would see it: after the layouts placed it and a frame showed it.
        QSignalSpy drawn(&m_window, &QQuickWindow::frameSwapped);
        // Asks for a frame, since a still window may have none to draw and the wait below would
        // then last its full 2 seconds. The wait's result isn't used: without a frame the click is
        // made anyway.
        m_window.update();
        drawn.wait(2000);
        // The centre is worked out in the item's own coordinates and then mapped to the window's.
        // An item of 80 by 30 whose corner is at (100, 200) is clicked at (140, 215).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // First of the members, so it is destroyed last and the files of the stores and downloads keep
    // their folder until those objects are gone.
    QTemporaryDir m_folder;
    WebTestServer m_web;
    std::unique_ptr<ServerStore> m_servers;
    std::unique_ptr<BrowserItemStore> m_items;
    // Declared before m_tabs, which is given a pointer to it, so it outlives the tabs even without
    // the reset in TearDown.
    WebDownloads m_downloads;
    std::unique_ptr<BrowserTabs> m_tabs;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_overlays;
    // The handler that was installed before overlaysOver put its own in place; empty as long as it
    // hasn't been called. The optional is needed because a null handler would be a value of its
    // own.
    std::optional<QtMessageHandler> m_keptWarnings;
    // Static because the message handler is a plain function without access to the fixture. Being
    // shared by all tests, it is cleared whenever overlays are made.
    static inline QStringList s_viewWarnings;
    MemorySecretStore m_secrets;
    // Declared after m_secrets, which it refers to, so it is destroyed first. Each test gets a new
    // pair, and with it a secret store that starts without the sign-ins of the test before.
    ScopedSecretStore m_scopedSecrets{m_secrets};

    // Shared by the suite and null outside it. The tests only borrow these: SetUpTestSuite makes
    // them and TearDownTestSuite deletes them.
    static Defaults *s_defaults;
    static WebProfile *s_profile;
    static QQmlEngine *s_engine;
};

Defaults *WebTabTest::s_defaults = nullptr;
WebProfile *WebTabTest::s_profile = nullptr;
QQmlEngine *WebTabTest::s_engine = nullptr;

QByteArray titled(const QByteArray &title, const QByteArray &body = {})
{
    // Title and body are put in as they are, without escaping. Callers use this to pass whole
    // elements and scripts, and must take care themselves of a character that means something in
    // HTML.
    return "<!doctype html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

} // namespace

// One run of the app, as a process of its own over the home it is given: it opens `address` in a
// tab and ends once the page loaded and the engine wrote its store.
int openAfterRestart(const QString &address)
{
    // This function stands outside the unnamed namespaces, so another source file can call it. Its
    // result serves as the process's exit code: 0 when the load ended in time, 1 when it didn't.
    // Any end of the load gives 0, so the restart test looks at the server's requests to see what
    // was really asked for.
    const QString home = qEnvironmentVariable("VANTLE_HOME");
    Defaults defaults(home + QStringLiteral("/defaults.json"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The entries and servers of this run are thrown away with it. Only the defaults and the web
    // store lie in the given home, so nothing else can carry a cookie to the next run.
    QTemporaryDir folder;
    BrowserItemStore items(folder.filePath(QStringLiteral("browser.json")));
    ServerStore servers(folder.filePath(QStringLiteral("servers.json")));
    // Declared outside the block because it is needed after the profile has been destroyed at the
    // block's end.
    bool loaded = false;
    {
        // The block fixes when the profile ends: the tab and the profile are destroyed before the
        // last wait, which gives the engine time with a running event loop to finish writing.
        WebProfile profile(defaults, home + QStringLiteral("/Web"));
        WebTabContext context;
        context.items = &items;
        context.sources = {&servers, nullptr, nullptr, &items};
        context.profile = &profile;
        context.engine = &engine;
        const BrowserItem item = items.open(BrowserItem::Kind::web(QUrl(address)), QUuid::createUuid(), std::nullopt);
        // Made after the profile, so it is destroyed before it. Qt WebEngine requires that a
        // profile outlives the pages that use it.
        WebTab tab(item, context);
        QSignalSpy ended(&tab, &WebTab::loadEnded);
        tab.start();
        loaded = waitFor([&] { return ended.count() > 0; });
        // Half a second with the tab still alive, and another after the profile is gone. The
        // engine writes its store in the background and there is no signal here to wait for, so
        // these are plain delays; shortening them can lose the cookie.
        QTest::qWait(500);
    }
    QTest::qWait(500);
    return loaded ? 0 : 1;
}

namespace {
// Runs this program again as the app after a restart, over `home`; true when it loaded `address`.
bool runAgain(const QString &home, const QUrl &address)
{
    // The restart is a real one: a second process with its own engine, which shares only the home
    // folder with the run before. The home and the address travel as environment variables, since
    // the program is started without arguments.
    QProcess run;
    // A changed copy of this process's environment, so the child has everything else it needs to
    // start and the test's own variables stay as they were.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTLE_WEB_RESTART_HOME"), home);
    environment.insert(QStringLiteral("VANTLE_WEB_RESTART_URL"), address.toString());
    run.setProcessEnvironment(environment);
    // What the child writes to its error output appears in the test's own, so a failed run can be
    // understood from the log.
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The state is polled with the event loop running. QProcess::waitForFinished would block this
    // thread, and with it the server the child is loading from.
    run.start(QCoreApplication::applicationFilePath(), {});
    // The test's server answers on this thread while the other run loads.
    return waitFor([&] { return run.state() == QProcess::NotRunning; }, 60000) && run.exitStatus() == QProcess::NormalExit
        && run.exitCode() == 0;
}
} // namespace

// A plain TEST, not one of the fixture's: the profiles that matter are those of the two child
// processes, over a home folder of this test's own.
TEST(WebRestartTest, SessionCookiesOutliveARestart)
{
    WebTestServer web;
    // The cookie has neither Expires nor Max-Age, which makes it a session cookie. A browser may
    // drop such a cookie when it ends; this test demands that the profile keeps it.
    web.route("/signin", [](const auto &) {
        return WebTestServer::Reply{200, {{"Content-Type", "text/html"}, {"Set-Cookie", "sid=abc123; Path=/; HttpOnly"}}, "in"};
    });
    web.page("/again", "<title>again</title>");
    QTemporaryDir home;
    // Both runs use the same home and the same running server, so host and port match and the
    // cookie applies to the second address. The first run receives it, the second must send it
    // back.
    ASSERT_TRUE(runAgain(home.path(), web.url(QStringLiteral("/signin"))));
    ASSERT_TRUE(runAgain(home.path(), web.url(QStringLiteral("/again"))));
    const auto again = std::find_if(web.requests().begin(), web.requests().end(),
                                    [](const auto &r) { return r.path == "/again"; });
    // Stops the test before the iterator is dereferenced below, should the second run never have
    // asked for the page.
    ASSERT_NE(again, web.requests().end());
    EXPECT_TRUE(again->headers.value("cookie").contains("sid=abc123")) << again->headers.value("cookie").toStdString();
    // The store lies in a folder only this user reads.
    EXPECT_EQ(QFile::permissions(home.filePath(QStringLiteral("Web"))) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(WebTabTest, LoadsOnceCommitsAndWritesAddressAndTitleBack)
{
    m_web.page("/hello", titled("Hello", "<p>hi</p>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/hello")));
    ASSERT_TRUE(tab && tab->view());
    // Starting twice in a row must make one load. The count of requests for the page, checked
    // further down, is what proves it, as a second load might still leave the tab looking right.
    ASSERT_TRUE(loads(tab, [&] {
        tab->start();
        tab->start();
    }));
    // The number of navigations the tab has committed so far. It is compared again after the
    // change of the fragment, which counts as another one although nothing is loaded.
    EXPECT_EQ(tab->committed(), 1);
    EXPECT_TRUE(tab->problem().isEmpty());
    // The title reaches the entry some time after the load has ended, so it is waited for and not
    // read at once.
    ASSERT_TRUE(waitFor([&] { return entry(tab).pageTitle == QStringLiteral("Hello"); }));
    EXPECT_EQ(entry(tab).kind.url, m_web.url(QStringLiteral("/hello")));
    EXPECT_EQ(std::count_if(m_web.requests().begin(), m_web.requests().end(), [](const auto &r) { return r.path == "/hello"; }),
              1);
    // A navigation within the document commits too.
    await(tab->runScript(QStringLiteral("location.hash = 'part'; return 1;")));
    // The script's result may come before the tab hears of the navigation, so the count is waited
    // for. Only then is the entry's address read.
    EXPECT_TRUE(waitFor([&] { return tab->committed() == 2; }, 60000));
    EXPECT_EQ(entry(tab).kind.url->fragment(), QStringLiteral("part"));
    // A new tab at the blank page loads nothing and asks for an address.
    WebTab *blank = openTab(QUrl(QStringLiteral("about:blank")));
    // No wait is needed here: the tab must show that it has nothing to load as soon as start
    // returns, with the count of commits still at zero.
    blank->start();
    EXPECT_EQ(blank->addressTitle(), QStringLiteral("Enter an address"));
    EXPECT_EQ(blank->committed(), 0);
}

TEST_F(WebTabTest, FollowsRedirectsToTheirEnd)
{
    // The first address only answers with a redirect. The load ends once, at the end of the chain,
    // so a single loads call covers both requests.
    m_web.route("/old", [](const auto &) { return WebTestServer::Reply{302, {{"Location", "/new"}}, {}}; });
    m_web.page("/new", titled("New"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/old")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    ASSERT_TRUE(waitFor([&] { return entry(tab).pageTitle == QStringLiteral("New"); }));
    // The entry takes over the address where the chain ended, not the one it was opened with.
    EXPECT_EQ(entry(tab).kind.url, m_web.url(QStringLiteral("/new")));
}

TEST_F(WebTabTest, ABlankErrorPageBecomesTheProblemAndOneWithTextStays)
{
    // Both answers have status 404 and differ only in their content. The first has an empty body,
    // so the tab has to supply the words; the second brings its own text, which must not be
    // covered.
    m_web.page("/gone", "", 404);
    m_web.page("/told", titled("Missing", "<h1>We looked everywhere</h1>"), 404);
    WebTab *blank = openTab(m_web.url(QStringLiteral("/gone")));
    ASSERT_TRUE(loads(blank, [&] { blank->start(); }));
    // The sentence is made of host, port and path without the scheme, then the status with its
    // usual name.
    EXPECT_EQ(blank->problem(), QStringLiteral("127.0.0.1:%1/gone answered 404 Not Found.").arg(m_web.port()));

    WebTab *told = openTab(m_web.url(QStringLiteral("/told")));
    ASSERT_TRUE(loads(told, [&] { told->start(); }));
    EXPECT_EQ(told->problem(), QString());
}

TEST_F(WebTabTest, AFailedLoadIsWordedAndTheEntryKeepsTheFailedAddress)
{
    // A port nothing listens on.
    const testing_support::ClosedPort refusing;
    // The port is taken from an object that stays in scope for the whole test, so it is still held
    // when the load is tried.
    const quint16 closed = refusing.port();
    m_web.page("/fine", titled("Fine"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/fine")));
    // A good load comes first so that there is a title to lose: afterwards the entry must not show
    // the name Fine beside an address that failed.
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1/app").arg(closed));
    ASSERT_TRUE(loads(tab, [&] { tab->goTyped(nowhere); }));
    // This computer's loopback is the server's own in the tab's eyes.
    EXPECT_EQ(tab->problem(),
              QStringLiteral("Nothing is answering at 127.0.0.1:%1/app. Check that the dev server is running on the server.")
                  .arg(closed));
    // The entry takes the address that failed, although nothing was committed there, so that the
    // person's address isn't replaced by that of the last good page.
    EXPECT_EQ(entry(tab).kind.url, nowhere);
    EXPECT_EQ(entry(tab).pageTitle, QString());
    // The next navigation clears the problem.
    ASSERT_TRUE(loads(tab, [&] { tab->navigate(m_web.url(QStringLiteral("/fine"))); }));
    EXPECT_EQ(tab->problem(), QString());
}

TEST_F(WebTabTest, HttpSignInIsAskedSavedAndAnsweredFromTheKeyringNextTime)
{
    // HTTP's Basic scheme sends the name and password joined by a colon and encoded as base64. The
    // route compares the whole header with this text, so only exactly this pair gets in.
    const QByteArray good = "Basic " + QByteArray("ana:s3cret").toBase64();
    m_web.route("/private", [good](const WebTestServer::Request &r) {
        if (r.headers.value("authorization") == good)
            return WebTestServer::Reply{200, {{"Content-Type", "text/html"}}, titled("Inside")};
        // Any other request, also one without the header, gets the challenge. Its realm is what
        // the tab shows and a part of the key the sign-in is saved under.
        return WebTestServer::Reply{401, {{"WWW-Authenticate", "Basic realm=\"staging\""}}, "no"};
    });
    const QUuid server = QUuid::createUuid();
    WebTab *first = openTab(m_web.url(QStringLiteral("/private")), server);
    first->start();
    // The end of the load can't be waited for here: it stays open until the challenge is answered,
    // so the test waits for the tab to say that it is asking.
    ASSERT_TRUE(waitFor([&] { return first->signingIn(); }));
    EXPECT_EQ(first->signInRealm(), QStringLiteral("staging"));
    // On the first ask nothing has been tried yet, so it isn't a failure. The address is plain
    // http, but on loopback, and the tab doesn't call that insecure.
    EXPECT_FALSE(first->signInFailed());
    EXPECT_FALSE(first->signInInsecure());
    // The last argument asks the tab to remember the sign-in. Answering lets the load that was
    // held go on to its end, and that is the one loads waits for.
    ASSERT_TRUE(loads(first, [&] { first->answerSignIn(QStringLiteral("ana"), QStringLiteral("s3cret"), true); }));
    ASSERT_TRUE(waitFor([&] { return entry(first).pageTitle == QStringLiteral("Inside"); }));
    // The key is built from the server's ID, the scheme, the host with its port and the realm. The
    // test builds the same key to look into the vault, so a change in any of the four parts means
    // that sign-ins saved before are no longer found.
    const QString key = WebTab::signInKey(server, QStringLiteral("http"), QStringLiteral("127.0.0.1:%1").arg(m_web.port()),
                                          QStringLiteral("staging"));
    EXPECT_TRUE(WebSignInVault::read(key).has_value());

    // Another tab of the server: answered from the keyring without asking.
    WebTab *second = openTab(m_web.url(QStringLiteral("/private")), server);
    // Set up before the start, so an ask that came and went while loading would be seen as well. A
    // count of zero shows that the person wasn't asked even for a moment.
    QSignalSpy asked(second, &WebTab::signInChanged);
    ASSERT_TRUE(loads(second, [&] { second->start(); }));
    ASSERT_TRUE(waitFor([&] { return entry(second).pageTitle == QStringLiteral("Inside"); }));
    EXPECT_EQ(asked.count(), 0);

    // A saved sign-in the server refuses: the person is asked, told it failed, offered the name.
    m_web.route("/vault", [](const WebTestServer::Request &) {
        return WebTestServer::Reply{401, {{"WWW-Authenticate", "Basic realm=\"vault\""}}, "no"};
    });
    // Puts a wrong password in the vault, in the JSON form the tab reads: an object with user and
    // password. The route above refuses everything, so this one can't succeed.
    WebSignInVault::store(R"({"user":"ana","password":"old"})",
                          WebTab::signInKey(server, QStringLiteral("http"), QStringLiteral("127.0.0.1:%1").arg(m_web.port()),
                                            QStringLiteral("vault")));
    WebTab *third = openTab(m_web.url(QStringLiteral("/vault")), server);
    third->start();
    ASSERT_TRUE(waitFor([&] { return third->signingIn(); }));
    // True on the very first ask the person sees, because the saved sign-in had already been tried
    // and refused by then.
    EXPECT_TRUE(third->signInFailed());
    EXPECT_EQ(third->signInSavedUser(), QStringLiteral("ana"));
    // The silent answer was the saved one.
    const QByteArray old = "Basic " + QByteArray("ana:old").toBase64();
    // Exactly one: the saved pair is tried a single time and isn't sent again and again to a
    // server that refuses it.
    EXPECT_EQ(std::count_if(m_web.requests().begin(), m_web.requests().end(),
                            [&](const auto &r) { return r.path == "/vault" && r.headers.value("authorization") == old; }),
              1);
    // Answers the ask that is still open, so the tab isn't torn down with a challenge pending.
    third->declineSignIn();
}

TEST_F(WebTabTest, APagesDialogsShowOverTheTabAndTheirAnswersReachThePage)
{
    // The timeout of zero runs the script after the load event. Each dialog blocks the page's
    // script until it is answered, so they come strictly one after another, and the title written
    // at the end holds the answers for the test to read.
    m_web.page("/ask",
               titled("Asking",
                      "<script>onload = () => setTimeout(() => {"
                      "  alert('Deploy finished');"
                      "  const ok = confirm('Restart the worker?');"
                      "  const name = prompt('Branch name?', 'main');"
                      "  const note = prompt('Note?');"
                      "  const again = confirm('Again?');"
                      "  document.title = JSON.stringify([ok, name, note, again]);"
                      "}, 0);</script>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/ask")));
    // The overlays exist before the page starts, so the first dialog finds a view that can show
    // it.
    QQuickItem *overlays = overlaysOver(tab);
    ASSERT_TRUE(overlays);
    auto *dialogs = qobject_cast<PageDialogPresenter *>(tab->dialogsObject());
    ASSERT_TRUE(dialogs);
    const QString origin = QStringLiteral("127.0.0.1:%1").arg(m_web.port());
    // Waits for both the message and the visible sheet. The message alone would match before there
    // is anything to click, and the sheet alone could still be that of the dialog before.
    const auto waitForMessage = [&](const QString &message) {
        return waitFor([&] { return dialogs->message() == message && shown(overlays, QStringLiteral("pageDialogSheet")); });
    };
    const auto button = [&](const char *name) { return shownIn(QStringLiteral("pageDialogSheet"), QString::fromLatin1(name)); };
    tab->start();

    ASSERT_TRUE(waitForMessage(QStringLiteral("Deploy finished")));
    EXPECT_EQ(dialogs->title(), origin);
    // An alert can only be acknowledged, so the sheet has neither a way to cancel nor a text
    // field.
    EXPECT_EQ(button("cancelButton"), nullptr);
    EXPECT_EQ(button("pageDialogField"), nullptr);
    click(button("confirmButton"));

    ASSERT_TRUE(waitForMessage(QStringLiteral("Restart the worker?")));
    ASSERT_TRUE(button("cancelButton"));
    click(button("confirmButton"));

    // The prompt's field starts with the page's text and has the keyboard.
    ASSERT_TRUE(waitForMessage(QStringLiteral("Branch name?")));
    QQuickItem *field = button("pageDialogField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("main"));
    // Keys go to whichever item has the focus, so typing before the field has it would lose
    // characters.
    ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 60000));
    // Selects the text main, so that what is typed replaces it and isn't added to it.
    QTest::keyClick(&m_window, Qt::Key_A, Qt::ControlModifier);
    typeText(&m_window, QStringLiteral("release-2"));
    QTest::keyClick(&m_window, Qt::Key_Return);

    // Without a text of the page's own the field is empty, and OK answers the empty text.
    ASSERT_TRUE(waitForMessage(QStringLiteral("Note?")));
    // The sheet is used again for each dialog; this also shows that release-2 from the last prompt
    // isn't left in the field.
    EXPECT_EQ(button("pageDialogField")->property("text").toString(), QString());
    click(button("confirmButton"));

    ASSERT_TRUE(waitForMessage(QStringLiteral("Again?")));
    // Escape answers as Cancel does, which for a confirm is false.
    QTest::keyClick(&m_window, Qt::Key_Escape);

    // Four answers for five dialogs, as an alert gives none: true from OK, the typed branch, the
    // empty text from OK on an empty prompt (a cancelled one would give null), and false from
    // Escape.
    ASSERT_TRUE(waitFor([&] { return tab->pageTitle() == QStringLiteral(R"([true,"release-2","",false])"); }))
        << tab->pageTitle().toStdString();
    EXPECT_FALSE(dialogs->showing());
    EXPECT_EQ(shown(overlays, QStringLiteral("pageDialogSheet")), nullptr);
    // Typing goes on in the page.
    EXPECT_TRUE(tab->view()->hasActiveFocus());
}

TEST_F(WebTabTest, APageThatAsksToBeKeptIsLeftOnlyWhenThePersonSaysSo)
{
    m_web.page("/next", titled("Next"));
    // The handler does both things that browsers take as a wish to be asked: it calls
    // preventDefault and sets returnValue. The text field gives the test something to click and
    // type into.
    m_web.page("/form",
               titled("Form",
                      "<textarea id=t style='width:400px;height:200px'></textarea>"
                      "<script>onbeforeunload = (e) => { e.preventDefault(); e.returnValue = ''; };</script>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/form")));
    QQuickItem *overlays = overlaysOver(tab);
    ASSERT_TRUE(overlays);
    auto *dialogs = qobject_cast<PageDialogPresenter *>(tab->dialogsObject());
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    // The engine asks only for a page the person has used: the click and the key must have reached
    // the page (one sent while the page's input was still being set up is lost).
    const QPoint area = centreOf(tab, QStringLiteral("#t")).toPoint();
    // Reads the field back from the page. That is the only proof that the input arrived, since
    // sending it tells nothing about the page's side.
    const auto typed = [&] {
        const auto value = await(tab->runScript(QStringLiteral("return document.getElementById('t').value;")));
        return value && !value->toString().isEmpty();
    };
    // Up to three tries, each with up to 3 seconds for the letter to show. The condition is
    // checked before each round, so a try that worked isn't followed by another.
    for (int attempt = 0; attempt < 3 && !typed(); ++attempt) {
        QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, area);
        QTest::keyClick(&m_window, 'x');
        waitFor(typed, 3000);
    }
    ASSERT_TRUE(typed()) << "the typing never reached the page";
    const auto sheetButton = [&](const char *name) {
        return shownIn(QStringLiteral("pageDialogSheet"), QString::fromLatin1(name));
    };

    tab->navigate(m_web.url(QStringLiteral("/next")));
    // Navigating opens the sheet and loads nothing yet, so the test waits for the sheet's button
    // and not for a load.
    ASSERT_TRUE(waitFor([&] { return sheetButton("cancelButton"); }));
    EXPECT_EQ(dialogs->title(), QStringLiteral("Leave this page?"));
    EXPECT_EQ(dialogs->buttons(), QStringList({QStringLiteral("Leave"), QStringLiteral("Stay")}));
    click(sheetButton("cancelButton"));
    // There is no event for a page that stays, so the test gives a wrong navigation half a second
    // in which to show itself.
    QTest::qWait(500);
    EXPECT_EQ(tab->pageTitle(), QStringLiteral("Form"));

    // Staying settles only that one attempt. A second navigation has to ask again, and this time
    // it is allowed.
    tab->navigate(m_web.url(QStringLiteral("/next")));
    ASSERT_TRUE(waitFor([&] { return sheetButton("confirmButton"); }));
    click(sheetButton("confirmButton"));
    ASSERT_TRUE(waitFor([&] { return tab->pageTitle() == QStringLiteral("Next"); }));
}

TEST_F(WebTabTest, ADialogStillUpWhenTheTabGoesIsAnsweredAndThePageGoesOn)
{
    m_web.page("/ask", titled("Asking", "<script>onload = () => setTimeout(() => alert('Still there?'), 0);</script>"));
    // Opened through the store and not with openTab, which would put the view into the window.
    // Here it has no place in any window.
    const BrowserItem item = m_items->open(BrowserItem::Kind::web(m_web.url(QStringLiteral("/ask"))), QUuid(), std::nullopt);
    WebTab *tab = m_tabs->tab(item);
    ASSERT_TRUE(tab);
    auto *dialogs = qobject_cast<PageDialogPresenter *>(tab->dialogsObject());
    tab->start();
    // Drawn in no view: the request waits for one.
    ASSERT_TRUE(waitFor([&] { return dialogs->showing(); }));
    // The presenter holds the dialog, but there is no view in which it could appear as a sheet.
    // This is the state in which the tab is taken away.
    EXPECT_FALSE(dialogs->asSheet());
    // Destroys the tabs while the page's script is blocked inside the alert. The dialog must be
    // answered on the way, or the page would stay stuck. The rounds of events below let whatever
    // follows from that happen within this test; reaching its end is the result.
    m_tabs.reset();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST_F(WebTabTest, TheSignInSheetSignsInForgetsWhenAskedAndCancelsWithoutTouchingTheKeyring)
{
    // The password has a space in it, to show that the sheet passes on what was typed without
    // trimming or cutting it.
    const QByteArray good = "Basic " + QByteArray("ana:pw 2").toBase64();
    m_web.route("/team", [good](const WebTestServer::Request &r) {
        if (r.headers.value("authorization") == good)
            return WebTestServer::Reply{200, {{"Content-Type", "text/html"}}, titled("Team")};
        return WebTestServer::Reply{401, {{"WWW-Authenticate", "Basic realm=\"team\""}}, titled("Refused")};
    });
    const QUuid server = QUuid::createUuid();
    const QString key = WebTab::signInKey(server, QStringLiteral("http"), QStringLiteral("127.0.0.1:%1").arg(m_web.port()),
                                          QStringLiteral("team"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/team")), server);
    QQuickItem *overlays = overlaysOver(tab);
    ASSERT_TRUE(overlays);
    // Looks through the overlays that exist when it is called. After the second overlaysOver
    // below, the same lambda therefore reads the second tab's sheet.
    const auto part = [&](const char *name) { return shownIn(QStringLiteral("webSignIn"), QString::fromLatin1(name)); };
    tab->start();
    ASSERT_TRUE(waitFor([&] { return part("webSignInUser"); }));
    EXPECT_EQ(part("webSignInPlace")->property("text").toString(), tab->signInPlace() + QStringLiteral(" asks you to sign in."));
    EXPECT_EQ(part("webSignInRealm")->property("text").toString(), QStringLiteral("team"));
    // Neither note is shown on a first ask over loopback, matching what signInFailed and
    // signInInsecure tell in the test of the tab itself.
    EXPECT_EQ(part("webSignInFailed"), nullptr);
    EXPECT_EQ(part("webSignInInsecure"), nullptr);
    EXPECT_TRUE(part("webSignInKeep")->property("checked").toBool());

    // No user name: "Sign In" is dimmed and Return does nothing.
    EXPECT_FALSE(part("confirmButton")->isEnabled());
    // The name field must have the keyboard, or the Return key below would prove nothing about the
    // sheet.
    ASSERT_TRUE(waitFor([&] { return part("webSignInUser")->hasActiveFocus(); }, 60000));
    QTest::keyClick(&m_window, Qt::Key_Return);
    QTest::qWait(100);
    // Still asking after the key: an empty name must not be sent as an answer.
    EXPECT_TRUE(tab->signingIn());

    // Signing in with "Remember" off forgets what the keyring held for the page.
    WebSignInVault::store(R"({"user":"ana","password":"old"})", key);
    typeText(&m_window, QStringLiteral("ana"));
    click(part("webSignInPassword"));
    typeText(&m_window, QStringLiteral("pw 2"));
    click(part("webSignInKeep"));
    // The box starts out checked, so one click turns remembering off.
    EXPECT_FALSE(part("webSignInKeep")->property("checked").toBool());
    // The keyboard is still sent to the sheet after the click on the box, and Return confirms it.
    // The load that waited for the answer then ends.
    ASSERT_TRUE(loads(tab, [&] { QTest::keyClick(&m_window, Qt::Key_Return); }));
    ASSERT_TRUE(waitFor([&] { return tab->pageTitle() == QStringLiteral("Team"); }));
    EXPECT_FALSE(WebSignInVault::read(key).has_value());
    EXPECT_EQ(shown(overlays, QStringLiteral("webSignIn")), nullptr);

    // Cancelled: the page gets the server's refusal and the keyring keeps what it had.
    WebSignInVault::store(R"({"user":"bo","password":"x"})", key);
    // From here on the path refuses every sign-in, also the one that worked above, so the second
    // tab can't get in with anything saved.
    m_web.route("/team", [](const WebTestServer::Request &) {
        return WebTestServer::Reply{401, {{"WWW-Authenticate", "Basic realm=\"team\""}}, titled("Refused")};
    });
    WebTab *other = openTab(m_web.url(QStringLiteral("/team")), server);
    // This destroys the first tab's overlays. The pointer kept at the top of the test is no longer
    // valid from here on, and only part is used.
    overlaysOver(other);
    other->start();
    // The saved sign-in is tried once; refused, the sheet asks with the saved name.
    ASSERT_TRUE(waitFor([&] { return part("webSignInFailed"); }));
    // The name is filled in while the sheet appears, so it is waited for; the password field stays
    // empty, as only the name of a saved sign-in is offered.
    EXPECT_TRUE(waitFor([&] { return part("webSignInUser")->property("text").toString() == QStringLiteral("bo"); }, 60000));
    EXPECT_EQ(part("webSignInPassword")->property("text").toString(), QString());
    ASSERT_TRUE(loads(other, [&] { click(part("cancelButton")); }));
    EXPECT_FALSE(other->signingIn());
    // Compared byte for byte: cancelling neither removes the saved pair nor writes it anew,
    // although the server had just refused it.
    EXPECT_EQ(WebSignInVault::read(key), QByteArray(R"({"user":"bo","password":"x"})"));
}

TEST_F(WebTabTest, LinksToLocalFilesGoNowhereAndNewWindowsOpenInTheTab)
{
    m_web.page("/second", titled("Second"));
    // The large font makes the links big enough for a click on the centre to land on them.
    m_web.page("/links",
               titled("Links",
                      "<a id=file href='file:///etc/hostname' style='font-size:40px'>file</a><br>"
                      "<a id=blank href='/second' target=_blank style='font-size:40px'>blank</a>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/links")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, centreOf(tab, QStringLiteral("#file")).toPoint());
    QTest::qWait(500);
    // The address after half a second is still that of the page with the links, so the click on
    // the file link led to no navigation.
    EXPECT_EQ(tab->pageURL(), m_web.url(QStringLiteral("/links")));
    EXPECT_FALSE(tab->elsewhere());
    ASSERT_TRUE(loads(tab, [&] {
        // The spy inside loads listens to this same tab, so its load ending shows that the link
        // opened here although it asks for a window of its own.
        QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, centreOf(tab, QStringLiteral("#blank")).toPoint());
    }));
    ASSERT_TRUE(waitFor([&] { return tab->pageTitle() == QStringLiteral("Second"); }));
    EXPECT_EQ(tab->pageURL(), m_web.url(QStringLiteral("/second")));
}

TEST_F(WebTabTest, TheScriptBridgeReturnsValuesOfAsynchronousWork)
{
    // The page notes at load time what its own scripts can see, by writing the types of two names
    // into its title. The last check of the test reads it.
    m_web.page("/calc", titled("Calc", "<script>document.title = typeof window.vantleBridge + '/' + typeof qt;</script>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/calc")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    // The script is the body of an asynchronous function: it may use await and return, and each
    // argument is a variable of that name. The promise resolves after 10 ms with 41 + 1.
    const auto sum = await(tab->runScript(QStringLiteral("return await new Promise(r => setTimeout(() => r(n + 1), 10));"),
                                          {{QStringLiteral("n"), 41}}));
    ASSERT_TRUE(sum.has_value());
    EXPECT_EQ(sum->toInt(), 42);
    // An argument is data, never code.
    const auto text = await(
        tab->runScript(QStringLiteral("return s.length;"), {{QStringLiteral("s"), QStringLiteral("\"); throw 1; //")}}));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->toInt(), 15);
    // A failing script gives nothing.
    EXPECT_FALSE(await(tab->runScript(QStringLiteral("throw new Error('no');"))).has_value());
    // The page's own scripts see neither the bridge nor the channel it answers through.
    EXPECT_EQ(tab->pageTitle(), QStringLiteral("undefined/undefined"));
}

TEST_F(WebTabTest, TypedKeysReachTheFocusedField)
{
    m_web.page("/form", titled("Form", "<input id=f style='position:absolute;left:20px;top:20px;width:200px'>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/form")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    // Found by asking the page, not worked out from the style, so the padding and border the
    // browser adds to the field are included.
    const QPointF field = centreOf(tab, QStringLiteral("#f"));
    // await needs a task with a value, so the wrapper returns true just to have one. Its captures
    // by reference hold because the lambda lives until this statement ends, and await doesn't
    // return before the task is over or has timed out.
    await([&]() -> QCoro::Task<bool> {
        co_await WebRealInput::click(field, tab->view());
        co_return true;
    }());
    // Takes both the text and the key code, as a real key event carries both. The keys go to the
    // view itself and not through the window, after the click has put the focus in the field.
    WebRealInput::pressKey(QStringLiteral("o"), Qt::Key_O, tab->view());
    WebRealInput::pressKey(QStringLiteral("k"), Qt::Key_K, tab->view());
    // Keys travel to the page's process, so the value is asked for until it is there. The order
    // counts too: only ok passes, not ko or a single letter.
    EXPECT_TRUE(waitFor(
        [&] {
            const auto value = await(tab->runScript(QStringLiteral("return document.getElementById('f').value;")));
            return value && value->toString() == QStringLiteral("ok");
        },
        5000));
    // The click was the person's use of the page.
    EXPECT_TRUE(tab->personUsedAt().has_value());
    // A point outside the view is none.
    EXPECT_FALSE(WebRealInput::viewPoint(QPointF(5000, 10), tab->view()).has_value());
}

TEST_F(WebTabTest, ThePersonsDownloadIsSavedUnderTheLinksNameAndNobodysIsDropped)
{
    const QByteArray data(200000, 'x');
    // The answer says it is an attachment but gives no file name. The name has to come from the
    // link's download attribute, which is what the test checks further down.
    m_web.route("/file", [data](const auto &) {
        return WebTestServer::Reply{
            200, {{"Content-Type", "application/octet-stream"}, {"Content-Disposition", "attachment"}}, data};
    });
    m_web.page(
        "/files",
        titled("Files", "<a id=l href='/file' download='report.txt' style='position:absolute;left:20px;top:20px'>get</a>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/files")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));

    // A page that saves a file on its own, nobody having used it: dropped.
    await(tab->runScript(QStringLiteral("document.getElementById('l').click(); return 1;")));
    // Nothing tells of a download that was dropped, so the test waits long enough for a wrong one
    // to appear in the list.
    QTest::qWait(1500);
    EXPECT_TRUE(m_downloads.items().isEmpty());

    const QPointF link = centreOf(tab, QStringLiteral("#l"));
    // The same link as the script clicked above, now by input through the view. The only
    // difference is who used the page, and that decides whether the file is kept.
    await([&]() -> QCoro::Task<bool> {
        co_await WebRealInput::click(link, tab->view());
        co_return true;
    }());
    // The size is checked first, since first() may not be called on an empty list. The entry
    // appears when the download begins, so the end is waited for as well.
    ASSERT_TRUE(waitFor([&] { return m_downloads.items().size() == 1 && !m_downloads.items().first()->isRunning(); }));
    PageDownload *download = m_downloads.items().first();
    // Fatal, because the checks of the file below mean nothing without it; the reason of the
    // failure is shown.
    ASSERT_EQ(download->state(), PageDownload::State::saved) << download->failure().toStdString();
    EXPECT_EQ(download->name(), QStringLiteral("report.txt"));
    EXPECT_EQ(download->received(), data.size());
    QFile saved(m_folder.filePath(QStringLiteral("Downloads/report.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The whole content is compared and not only the size, so a file cut short or padded is
    // noticed.
    EXPECT_EQ(saved.readAll(), data);
}

TEST_F(WebTabTest, ADownloadShowsItsProgressAndCancellingDeletesThePartialFile)
{
    const QByteArray data(4'000'000, 'y');
    // The last true holds the answer open: part of the data is sent and the rest waits for
    // release. So the download is certain to be still running while its progress and the
    // cancelling are checked.
    m_web.route("/big", [data](const auto &) {
        return WebTestServer::Reply{
            200, {{"Content-Type", "application/zip"}, {"Content-Disposition", "attachment; filename=big.zip"}}, data, true};
    });
    m_web.page("/start", titled("Start", "<a id=l href='/big' style='position:absolute;left:20px;top:20px'>big</a>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/start")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    const QPointF link = centreOf(tab, QStringLiteral("#l"));
    await([&]() -> QCoro::Task<bool> {
        co_await WebRealInput::click(link, tab->view());
        co_return true;
    }());
    // Waits until the full size of 4,000,000 is known, since progress can't be told without it.
    ASSERT_TRUE(
        waitFor([&] { return m_downloads.items().size() == 1 && m_downloads.items().first()->expected() == data.size(); }));
    PageDownload *download = m_downloads.items().first();
    EXPECT_TRUE(download->isRunning());
    EXPECT_TRUE(m_downloads.hasRunning());
    ASSERT_TRUE(m_downloads.progressOrNone() >= 0.05);
    // The engine writes into the app's private folder while the file runs.
    const QDir partials(m_downloads.partialFolder);
    // This folder isn't the person's Downloads folder. The running file must lie here until it is
    // complete, so that a half file never shows up among the finished ones.
    ASSERT_TRUE(waitFor([&] { return !partials.entryList(QDir::Files).isEmpty(); }));
    // Finished entries are what Clear takes; a running one stays.
    m_downloads.clearFinished();
    EXPECT_EQ(m_downloads.items().size(), 1);
    m_downloads.cancel(download);
    // The state changes within the call, without waiting for the engine to confirm it.
    EXPECT_EQ(download->state(), PageDownload::State::cancelled);
    // Lets the server go on, so that the rest of the answer, if it still comes, meets a download
    // that is already cancelled. The state is checked once more below for that reason.
    m_web.release(true);
    // The engine removes the partial file in its own time, so this is waited for, unlike the
    // state.
    EXPECT_TRUE(waitFor([&] { return partials.entryList(QDir::Files).isEmpty(); }));
    EXPECT_EQ(download->state(), PageDownload::State::cancelled);
    // A cancelled entry counts as finished, so now it is cleared, while the same call left it
    // alone when it was running.
    m_downloads.clearFinished();
    EXPECT_TRUE(m_downloads.items().isEmpty());
}

TEST_F(WebTabTest, AFullPagePictureOfALongPageIsCappedAndSaysSo)
{
    // A gradient, so every row of the picture has a colour of its own and the picture isn't one
    // flat area that compresses to nothing.
    m_web.page("/long", titled("Long", "<div style='height:14000px;background:linear-gradient(red,blue)'></div>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/long")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    const auto size = await(FullPageShot::measure(*tab));
    ASSERT_TRUE(size.has_value());
    // More than the 14,000 of the block, as the body's default margins belong to the page's height
    // too.
    EXPECT_GT(size->height(), 14000);
    const auto shot = await(FullPageShot::capture(*tab));
    // The flag tells the caller that the picture isn't the whole page. The two limits are checked
    // apart below: the rows on the decoded picture, the bytes on the PNG as it is.
    EXPECT_TRUE(shot.truncated);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(shot.png, "PNG"));
    EXPECT_LE(picture.height(), FullPageShot::maxRows);
    EXPECT_LT(shot.png.size(), FullPageShot::maxBytes);
    // Taking the picture must leave the view at its former height, whatever it did to show the
    // long page.
    EXPECT_EQ(tab->view()->height(), m_window.height());
}

namespace {
// Like shown in the fixture, but it also finds hidden items. Tests use it when they then ask
// whether an item is visible or enabled, which needs the item either way.
QQuickItem *findItem(QQuickItem *in, const QString &name)
{
    if (!in)
        return nullptr;
    if (in->objectName() == name)
        return in;
    for (QQuickItem *child : in->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Outside any class because the message handler below is a plain function. Each test that installs
// the handler clears the list first.
QStringList g_warnings;
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Qt WebEngine's own module names three of its types when it first loads; they aren't ours.
    if (message.contains(QLatin1String("is neither a QObject")))
        return;
    // Looks for qml in any spelling of its case, where the fixture's handler looks for resource
    // paths. Messages that don't match are dropped and not passed on.
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("qml"), Qt::CaseInsensitive))
        g_warnings.append(message);
}
} // namespace

TEST_F(WebTabTest, TheDownloadsListShowsEachStateWithoutViewWarnings)
{
    g_warnings.clear();
    // Installed before the first component is made and put back after the last view is gone, so
    // warnings from loading, binding and teardown are all gathered.
    const auto previous = qInstallMessageHandler(keepWarnings);
    // An entry that failed without any engine request behind it, so the list can be tested without
    // a server or a load.
    m_downloads.addFailed(QUuid::createUuid(), QUrl(QStringLiteral("https://example.com/a.pdf")), std::nullopt,
                          QStringLiteral("The connection was lost."));
    QQmlComponent component(s_engine, QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Web/WebDownloadsList.qml")));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{QStringLiteral("downloads"), QVariant::fromValue<QObject *>(&m_downloads)}}));
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto *list = qobject_cast<QQuickItem *>(made.get());
    list->setParentItem(m_window.contentItem());
    // The height is worked out in two places, the view and WebDownloads::listHeight. For one entry
    // they must agree, or the list would be cut off or leave a gap.
    EXPECT_EQ(list->implicitHeight(), WebDownloads::listHeight(1));
    list->setSize(QSizeF(list->implicitWidth(), list->implicitHeight()));
    QQuickItem *status = nullptr;
    // The rows of a list are made after the list itself, so the status text isn't there at once.
    ASSERT_TRUE(waitFor(
        [&] {
            status = findItem(list, QStringLiteral("webDownloadStatus"));
            return status != nullptr;
        },
        5000));
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("The connection was lost."));
    // The page view with its bar, its sign-in sheet and its prompts, before an entry is chosen.
    QQmlComponent pageView(s_engine, QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Web/WebPageView.qml")));
    std::unique_ptr<QObject> page(pageView.create());
    ASSERT_NE(page, nullptr) << pageView.errorString().toStdString();
    qobject_cast<QQuickItem *>(page.get())->setParentItem(m_window.contentItem());
    // Gives bindings and timers a moment to run; a warning may come only after the view has been
    // made.
    QTest::qWait(200);
    page.reset();
    made.reset();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

namespace {
// A web tab view of `tab` in `window`, filling it.
std::unique_ptr<QQuickItem> tabView(QQmlEngine *engine, WebTab *tab, QQuickWindow &window)
{
    // Makes the whole view with its bar, unlike openTab, which puts the tab's bare page into the
    // window. A failure is recorded and null returned, so callers check the pointer.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Web/WebTabView.qml")));
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("tab"), QVariant::fromValue<QObject *>(tab)}})));
    EXPECT_NE(view, nullptr) << component.errorString().toStdString();
    if (view) {
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(window.width(), window.height()));
    }
    return view;
}

// Sends the button's clicked signal and not a mouse click, so no position is needed. It therefore
// checks itself that a person could have pressed it: a missing, hidden or disabled button gives
// false.
bool clicks(QQuickItem *in, const QString &name)
{
    QQuickItem *button = findItem(in, name);
    return button && button->isVisible() && button->isEnabled() && QMetaObject::invokeMethod(button, "clicked");
}
} // namespace

TEST_F(WebTabTest, TheBarFollowsTheHistoryFindsTextAndThePageMovesBetweenViews)
{
    g_warnings.clear();
    const auto previous = qInstallMessageHandler(keepWarnings);
    m_web.page("/one", titled("One", "<a href='/two'>on</a>"));
    m_web.page("/two", titled("Two", "<p>one road, a second road</p><p>and a last road</p>"));
    // openTab isn't used, as it would place the page in the window itself; here the view under
    // test has to fetch it.
    const BrowserItem item = m_items->open(BrowserItem::Kind::web(m_web.url(QStringLiteral("/one"))), QUuid::createUuid(),
                                           std::nullopt);
    WebTab *tab = m_tabs->tab(item);
    ASSERT_NE(tab, nullptr);
    std::unique_ptr<QQuickItem> view;
    // The view starts the entry when it comes on screen, and draws the page.
    ASSERT_TRUE(loads(tab, [&] { view = tabView(s_engine, tab, m_window); }));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(tab->view()->parentItem(), findItem(view.get(), QStringLiteral("webPageHost")));
    // With a single page in the history there is nowhere to go in either direction.
    EXPECT_FALSE(findItem(view.get(), QStringLiteral("webBack"))->isEnabled());
    EXPECT_FALSE(findItem(view.get(), QStringLiteral("webForward"))->isEnabled());
    EXPECT_TRUE(findItem(view.get(), QStringLiteral("webReload"))->isVisible());
    EXPECT_EQ(findItem(view.get(), QStringLiteral("webLoadingLine"))->opacity(), 0.0);

    // Typed into the field, an address opens; Back then Forward walk the history.
    ASSERT_TRUE(clicks(view.get(), QStringLiteral("webAddressButton")));
    QQuickItem *field = findItem(view.get(), QStringLiteral("webAddress"));
    // Waits until the field has the address selected in full, not merely until it is visible.
    // Typing earlier would add to the old address.
    ASSERT_TRUE(waitFor(
        [&] { return field->property("selectedText").toString() == m_web.url(QStringLiteral("/one")).toString(); }, 60000));
    // The first key replaces the whole address.
    for (const QChar c : m_web.url(QStringLiteral("/two")).toString())
        QTest::keyClick(&m_window, c.toLatin1());
    // Return opens what was typed and closes the field again, which the next line checks.
    ASSERT_TRUE(loads(tab, [&] { QTest::keyClick(&m_window, Qt::Key_Return); }));
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(tab->pageTitle(), QStringLiteral("Two"));
    // The history's state reaches the bar after the load has ended, so the button is waited for.
    // Having gone to a new page, there is still nothing ahead.
    ASSERT_TRUE(waitFor([&] { return findItem(view.get(), QStringLiteral("webBack"))->isEnabled(); }, 60000));
    EXPECT_FALSE(findItem(view.get(), QStringLiteral("webForward"))->isEnabled());
    // The inner ASSERT_TRUE returns only from the lambda. If the button couldn't be pressed no
    // load follows, and the outer one fails once the wait is over.
    ASSERT_TRUE(loads(tab, [&] { ASSERT_TRUE(clicks(view.get(), QStringLiteral("webBack"))); }));
    EXPECT_TRUE(waitFor([&] { return tab->pageTitle() == QStringLiteral("One"); }, 60000));
    ASSERT_TRUE(waitFor([&] { return findItem(view.get(), QStringLiteral("webForward"))->isEnabled(); }, 60000));
    ASSERT_TRUE(loads(tab, [&] { ASSERT_TRUE(clicks(view.get(), QStringLiteral("webForward"))); }));
    EXPECT_TRUE(waitFor([&] { return tab->pageTitle() == QStringLiteral("Two"); }, 60000));

    // Find in page counts the matches and steps through them.
    auto *find = qvariant_cast<WebPageFind *>(view->property("find"));
    ASSERT_NE(find, nullptr);
    find->show();
    ASSERT_TRUE(findItem(view.get(), QStringLiteral("webFindBar"))->isVisible());
    // The second page holds the word three times, twice in its first paragraph and once in the
    // next, which gives the 3 in the texts below.
    find->setQuery(QStringLiteral("road"));
    EXPECT_TRUE(waitFor([&] { return find->statusText() == QStringLiteral("1 of 3"); }, 60000))
        << find->statusText().toStdString();
    find->next();
    EXPECT_TRUE(waitFor([&] { return find->statusText() == QStringLiteral("2 of 3"); }, 60000))
        << find->statusText().toStdString();
    // Two steps back from the second match: the first goes to 1, the next passes the beginning and
    // comes round to 3.
    find->previous();
    find->previous();
    EXPECT_TRUE(waitFor([&] { return find->statusText() == QStringLiteral("3 of 3"); }, 60000))
        << find->statusText().toStdString();
    find->setQuery(QStringLiteral("bridge"));
    EXPECT_TRUE(waitFor([&] { return find->statusText() == QStringLiteral("Not found"); }, 60000))
        << find->statusText().toStdString();
    find->close();
    EXPECT_FALSE(findItem(view.get(), QStringLiteral("webFindBar"))->isVisible());

    // A second window shows the placeholder until "Show Here" moves the page there; when that
    // view goes, the first takes the page back by itself.
    QQuickWindow other;
    other.resize(700, 500);
    other.show();
    std::unique_ptr<QQuickItem> second = tabView(s_engine, tab, other);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(findItem(second.get(), QStringLiteral("webElsewhere"))->isVisible());
    ASSERT_TRUE(clicks(second.get(), QStringLiteral("webShowHere")));
    // The page item is moved and not copied: its parent becomes the host item of the second view,
    // and the first view falls back to its placeholder.
    ASSERT_TRUE(
        waitFor([&] { return tab->view()->parentItem() == findItem(second.get(), QStringLiteral("webPageHost")); }, 60000));
    EXPECT_TRUE(findItem(view.get(), QStringLiteral("webElsewhere"))->isVisible());
    EXPECT_EQ(tab->view()->window(), &other);
    // Destroyed while it holds the page. There is no wait before the next check, so the first view
    // must have the page back by the time the destructor returns.
    second.reset();
    EXPECT_EQ(tab->view()->parentItem(), findItem(view.get(), QStringLiteral("webPageHost")));
    EXPECT_FALSE(findItem(view.get(), QStringLiteral("webElsewhere"))->isVisible());
    EXPECT_EQ(tab->pageTitle(), QStringLiteral("Two"));

    // The view goes before the old handler returns, so that warnings from its teardown are in the
    // list too.
    view.reset();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

namespace {

// The app as the agent sees it, with the test's one chat and its live tabs.
class OneChatHost final : public BrowserAgentHost {
public:
    // Filled in by the struct that owns the host, before the agent is given it. The chat's ID is
    // fixed as c1 throughout, so requests have to name that one.
    QUuid server;
    QList<BrowserItem> items;
    std::map<QUuid, std::unique_ptr<WebAgentTab>> tabs;

    // Answers only for the one chat on its own server; any other pair gets an empty list, as a
    // chat without tabs would.
    QList<BrowserItem> chatItems(const QString &chatID, const QUuid &serverID) const override
    {
        return chatID == QLatin1String("c1") && serverID == server ? items : QList<BrowserItem>();
    }
    // The first entry counts as the one the chat is looking at. A request that names no tab is
    // thus about the first one served.
    std::optional<QUuid> currentBrowserItem(const QString &, const QUuid &) const override
    {
        return items.isEmpty() ? std::nullopt : std::optional<QUuid>(items.first().id);
    }
    std::optional<BrowserItem> item(const QUuid &id) const override
    {
        for (const BrowserItem &i : items)
            if (i.id == id)
                return i;
        return std::nullopt;
    }
    // Null for an entry that has no live tab. The host keeps the ownership, so the pointer holds
    // only as long as the entry stays in the map.
    AgentTab *tab(const QUuid &itemID) override
    {
        const auto it = tabs.find(itemID);
        return it == tabs.end() ? nullptr : it->second.get();
    }
    QString chatName(const QString &, const QUuid &) const override { return QStringLiteral("The chat"); }
    void revealTab(const QString &, const BrowserItem &) override {}
    // These do nothing and give back empty entries: the tests here work in a tab that is already
    // open. A test in which the agent opens, links or closes tabs would have to fill them in.
    BrowserItem openItem(const BrowserItem::Kind &, const QUuid &, const QString &) override { return {}; }
    BrowserItem addBlankItem(const QUuid &, const QString &) override { return {}; }
    void linkToChat(const QString &, const BrowserItem &) override {}
    void closePage(const QUuid &) override {}
    // The address is used as it is, since the pages of these tests come from this computer's own
    // loopback.
    QUrl localAddress(const QUrl &url, const QUuid &) const override { return url; }
    bool supportsOpenings(const QUuid &) const override { return false; }
    // Kept for the tests of who used the tab: an entry here means that an input was taken for the
    // person's.
    void reportActive(const QUuid &, const QString &chatID) override { activeReports << chatID; }
    // The chats whose tab the person used, as the app would tell their servers.
    QStringList activeReports;
};

// The browser agent serving the test's one chat in its one tab, with the chat's access to the
// tab's site; requests run to their end.
struct AgentInTab {
    // Declared before the agent, so it is destroyed after it. The destructor also takes the host
    // away from the agent before either of them goes.
    OneChatHost host;
    BrowserAgent agent;
    int requests = 0;

    // Give it the entry as it is after the load, since access is granted for the entry's address.
    // The access level is the caller's choice: look is enough to read and take pictures, while the
    // tests that click or type use drive.
    AgentInTab(Defaults &defaults, WebTab *tab, const BrowserItem &item, const QUuid &server, AgentAccess::Access access)
        : agent(defaults, StandardGuardRails::shared())
    {
        // The host is filled before the agent is given it, so the agent doesn't meet a host
        // without its server or tab.
        host.server = server;
        host.items << item;
        host.tabs[tab->itemID()] = std::make_unique<WebAgentTab>(tab);
        agent.setHost(&host);
        if (item.kind.url)
            agent.access().setAccess(access, *item.kind.url, QStringLiteral("c1"), std::nullopt, false);
    }
    ~AgentInTab() { agent.setHost(nullptr); }
    // Each request gets an ID of its own, r1, r2 and so on. The outcome is a result or a refusal;
    // tests that expect a refusal use this, the others use answer.
    BrowserAgent::Outcome call(const QString &op, const QJsonObject &args = {})
    {
        return await(
            agent.handleRequest(QStringLiteral("r") + QString::number(++requests), host.server, QStringLiteral("c1"), op, args));
    }
    // The request's result; a refusal fails the test.
    QJsonObject answer(const QString &op, const QJsonObject &args = {})
    {
        const BrowserAgent::Outcome outcome = call(op, args);
        // The text after the arrows is evaluated only when the check fails, and then the outcome
        // does hold a refusal. Reading it on success would throw.
        EXPECT_TRUE(std::holds_alternative<QJsonObject>(outcome)) << std::get<AgentRefusal>(outcome).message.toStdString();
        // After a refusal the caller gets an empty object, so its further checks fail in plain
        // sight and nothing is thrown.
        return std::holds_alternative<QJsonObject>(outcome) ? std::get<QJsonObject>(outcome) : QJsonObject();
    }
};

// A page with a bit of everything the agent reads, and what a person can't see.
const QByteArray agentPage = R"HTML(<!doctype html><html><head><title>Sign in</title></head>
<body style="background:#fff">
<h1>Welcome back</h1>
<p>Plain words here.</p>
<a href="/docs">Read the docs</a>
<a href="/card"><span>Card title</span><button>Inside</button></a>
<form action="/login">
  <label for="user">User</label><input id="user" value="ann">
  <input id="pw" type="password" value="hunter2-secret">
  <input id="np" autocomplete="new-password" value="fresh-secret-9">
  <input id="cc" autocomplete="cc-number" value="4111222233334444">
  <select id="fruit"><option value="a">Apple</option><option value="b">Banana</option></select>
  <button type="submit">Go</button>
</form>
<p style="color:#fff">white on white</p>
<div style="opacity:0.05"><p>faded out</p></div>
<div style="display:none">not shown at all</div>
<p style="font-size:3px">tiny words</p>
<div style="position:absolute;clip:rect(0 0 0 0)">clipped away</div>
<p style="color:#fff;background-image:linear-gradient(#000,#000)">on a picture</p>
</body></html>)HTML";

} // namespace

TEST_F(WebTabTest, TheAgentReadsAPageWithRefsLeavesOutWhatCantBeSeenAndNeverSecrets)
{
    m_web.page("/login", agentPage);
    const QUuid server = QUuid::createUuid();
    WebTab *tab = openTab(m_web.url(QStringLiteral("/login")), server);
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));

    // Reading needs no more than the look level, and the checks of what is held back are made at
    // that level.
    AgentInTab agent(*s_defaults, tab, entry(tab), server, AgentAccess::Access::look);
    const QJsonObject page = agent.answer(QStringLiteral("read"));
    // The whole answer as text, so that a hidden phrase or a secret is found in whichever field it
    // might have slipped.
    const QString all = QString::fromUtf8(QJsonDocument(page).toJson());

    EXPECT_EQ(page.value(QStringLiteral("url")).toString(), m_web.url(QStringLiteral("/login")).toString());
    EXPECT_EQ(page.value(QStringLiteral("title")).toString(), QStringLiteral("Sign in"));
    EXPECT_FALSE(page.value(QStringLiteral("truncated")).toBool());
    // White on white, faded out, not displayed, 3-pixel text and clipped away: each once, none
    // of their words. Text on a picture counts as readable.
    EXPECT_EQ(page.value(QStringLiteral("hidden")).toInt(), 5) << all.toStdString();
    for (const char *gone : {"white on white", "faded out", "not shown", "tiny words", "clipped away"})
        EXPECT_FALSE(all.contains(QLatin1String(gone))) << gone;
    // No value of a field that refuses typing, anywhere in the answer.
    for (const char *secret : {"hunter2", "fresh-secret", "4111222233334444"})
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret;

    // The heading is written with a number sign and set off by a blank line, so the agent can see
    // the page's structure in plain text.
    const QString text = page.value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("# Welcome back\n\nPlain words here."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("on a picture")));
    EXPECT_TRUE(text.contains(QStringLiteral("[password field]")));

    // Every listed element has a ref of this document's token, numbered up from 1, and appears in
    // the text with its role and name.
    QHash<QString, QJsonObject> byName;
    QString token;
    // A ref is a token of three characters, the letter e and a number: k7me12 is element 12 of the
    // document k7m. The token's alphabet has no e, so the first e in a ref is always the
    // separator.
    const QRegularExpression refForm(QStringLiteral("^([abcdfghjkmnpqrstvwxyz23456789]{3})e([0-9]+)$"));
    for (const QJsonValue &value : page.value(QStringLiteral("elements")).toArray()) {
        const QJsonObject element = value.toObject();
        const auto match = refForm.match(element.value(QStringLiteral("ref")).toString());
        ASSERT_TRUE(match.hasMatch()) << element.value(QStringLiteral("ref")).toString().toStdString();
        if (token.isEmpty())
            token = match.captured(1);
        // One token for the whole list: a ref carries it so that it can't be taken for one of
        // another document.
        EXPECT_EQ(match.captured(1), token);
        // Keyed by name, so of two elements with the same name only the later one is kept. The
        // names looked up below occur once in the page.
        byName.insert(element.value(QStringLiteral("name")).toString(), element);
    }
    // The page has a relative address; the list must give the full one, resolved against the
    // page's own.
    const QJsonObject docs = byName.value(QStringLiteral("Read the docs"));
    EXPECT_EQ(docs.value(QStringLiteral("href")).toString(), m_web.url(QStringLiteral("/docs")).toString());
    EXPECT_TRUE(text.contains(QStringLiteral("[link ") + docs.value(QStringLiteral("ref")).toString()
                              + QStringLiteral(": Read the docs]")));
    // A link that holds a control is read inside too: its button is listed.
    EXPECT_TRUE(byName.contains(QStringLiteral("Inside")));
    // The name comes from the label and the value from the field. An ordinary field shows its
    // value, in contrast to the three the test calls secrets.
    EXPECT_EQ(byName.value(QStringLiteral("User")).value(QStringLiteral("value")).toString(), QStringLiteral("ann"));
    EXPECT_TRUE(byName.value(QStringLiteral("Go")).value(QStringLiteral("submits")).toBool());
    QString passwordRef, newPasswordRef, cardRef, fruitRef;
    // A second pass that picks out fields by role and not by name. Of the password fields the
    // first goes to passwordRef and the next to newPasswordRef, in the order of the page. The card
    // field is told from the User field by its missing value.
    for (const QJsonValue &value : page.value(QStringLiteral("elements")).toArray()) {
        const QJsonObject element = value.toObject();
        if (element.value(QStringLiteral("role")) == QStringLiteral("password field"))
            (passwordRef.isEmpty() ? passwordRef : newPasswordRef) = element.value(QStringLiteral("ref")).toString();
        else if (element.value(QStringLiteral("role")) == QStringLiteral("combobox"))
            fruitRef = element.value(QStringLiteral("ref")).toString();
        else if (element.value(QStringLiteral("role")) == QStringLiteral("textbox") && !element.contains(QStringLiteral("value")))
            cardRef = element.value(QStringLiteral("ref")).toString();
    }
    ASSERT_FALSE(passwordRef.isEmpty());
    ASSERT_FALSE(newPasswordRef.isEmpty()); // autocomplete new-password makes a password field
    ASSERT_FALSE(cardRef.isEmpty());        // a card number is a textbox without its value
    ASSERT_FALSE(fruitRef.isEmpty());

    // Described in detail, the refusing fields say so and still hold back their values.
    WebAgentTab &agentTab = *agent.host.tabs[tab->itemID()];
    // Goes straight to the page script and past the agent, so what is checked is how the script
    // itself answers. It can therefore try to type although this chat may only look.
    auto call = [&](const QString &op, const QJsonObject &args) -> std::variant<QJsonValue, AgentRefusal> {
        // A coroutine without captures: operation and arguments are copied into its frame, and the
        // tab is a reference to one that the host keeps alive until the test ends.
        return await([](WebAgentTab &t, QString o, QJsonObject a) -> QCoro::Task<std::variant<QJsonValue, AgentRefusal>> {
            // A refusal arrives as an exception, which await can't pass on. Turned into a value it
            // becomes the second kind of the variant, and the test can check its message.
            try {
                co_return co_await t.callScript(o, a);
            } catch (const AgentRefusal &refusal) {
                co_return refusal;
            }
        }(agentTab, op, args));
    };
    const QString noTyping = QStringLiteral(
        "Vantle doesn't let agents type passwords, codes or card numbers. Ask the user to type it in themselves.");
    // Both kinds of refusing field are tried: one that is a password field by its type and one
    // that looks like plain text but asks for a card number.
    for (const QString &ref : {passwordRef, cardRef}) {
        const auto described = call(QStringLiteral("describe"), {{QStringLiteral("ref"), ref}});
        ASSERT_TRUE(std::holds_alternative<QJsonValue>(described));
        const QJsonObject d = std::get<QJsonValue>(described).toObject();
        EXPECT_TRUE(d.value(QStringLiteral("noTyping")).toBool());
        // The value is missing altogether and not merely empty, so the agent can't take the field
        // for an empty one.
        EXPECT_FALSE(d.contains(QStringLiteral("value")));
        EXPECT_FALSE(QString::fromUtf8(QJsonDocument(d).toJson()).contains(QStringLiteral("hunter2")));
        const auto typed = call(QStringLiteral("type"),
                                {{QStringLiteral("ref"), ref}, {QStringLiteral("text"), QStringLiteral("x")}});
        ASSERT_TRUE(std::holds_alternative<AgentRefusal>(typed));
        EXPECT_EQ(std::get<AgentRefusal>(typed).message, noTyping);
    }
    // The script's own errors reach the agent in its words; a choice is found by its visible text.
    const auto missing = call(QStringLiteral("click"), {{QStringLiteral("ref"), token + QStringLiteral("e999")}});
    ASSERT_TRUE(std::holds_alternative<AgentRefusal>(missing));
    EXPECT_EQ(std::get<AgentRefusal>(missing).message,
              QStringLiteral("No element ") + token + QStringLiteral("e999 on this page now: read it again."));
    // The agent gives the words it saw, Banana, and the answer holds the option's own value, b.
    const auto chosen = call(QStringLiteral("select"),
                             {{QStringLiteral("ref"), fruitRef}, {QStringLiteral("value"), QStringLiteral("Banana")}});
    ASSERT_TRUE(std::holds_alternative<QJsonValue>(chosen));
    EXPECT_EQ(std::get<QJsonValue>(chosen).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("b"));
    const auto notAList = call(QStringLiteral("select"),
                               {{QStringLiteral("ref"), passwordRef}, {QStringLiteral("value"), QStringLiteral("a")}});
    ASSERT_TRUE(std::holds_alternative<AgentRefusal>(notAList));
    EXPECT_EQ(std::get<AgentRefusal>(notAList).message, passwordRef + QStringLiteral(" isn\u2019t a list to choose from."));
    // Typing into an ordinary field shows in its value.
    const QString userRef = byName.value(QStringLiteral("User")).value(QStringLiteral("ref")).toString();
    // The field held ann before. Reading bob afterwards, and not annbob, shows that typing
    // replaces the content.
    ASSERT_TRUE(std::holds_alternative<QJsonValue>(
        call(QStringLiteral("type"), {{QStringLiteral("ref"), userRef}, {QStringLiteral("text"), QStringLiteral("bob")}})));
    const auto value = call(QStringLiteral("value"), {{QStringLiteral("ref"), userRef}});
    ASSERT_TRUE(std::holds_alternative<QJsonValue>(value));
    EXPECT_EQ(std::get<QJsonValue>(value).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("bob"));
}

namespace {

// The folder's path is fixed when the program is built. A file that can't be opened is recorded as
// a failure and read as empty, so the comparison that follows fails too.
QByteArray pageFile(const char *name)
{
    QFile file(QStringLiteral(VANTLE_WEB_PAGES_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The in-page read of the tab's page, as the script answers it; a failure fails the test.
QJsonObject readIn(WebTab *tab)
{
    // Made for this one call. The refs still stay the same from one read to the next, as the test
    // of the changing page shows, so they aren't kept in this object.
    WebAgentTab agentTab(tab);
    // As a refusal can't pass through await, it is reported as a failure here and an empty
    // optional given instead, which ends up as an empty object.
    const auto page = await([](WebAgentTab &t) -> QCoro::Task<std::optional<QJsonValue>> {
        try {
            co_return co_await t.callScript(QStringLiteral("read"), {});
        } catch (const AgentRefusal &refusal) {
            ADD_FAILURE() << refusal.message.toStdString();
            co_return std::nullopt;
        }
    }(agentTab));
    return page.value_or(QJsonValue()).toObject();
}

// The read's element list and text with the document's ref token written "@" and the server's
// address "$", as the expected files hold them.
QString withPlaceholders(QString text, const QString &token, const QString &origin)
{
    // The token differs from document to document, so it has to go before texts can be compared:
    // k7me12 becomes @e12. The digit is part of the pattern, so the same letters in ordinary words
    // are left alone.
    text.replace(QRegularExpression(QRegularExpression::escape(token) + QStringLiteral("e([0-9])")), QStringLiteral("@e\\1"));
    return text.replace(origin, QStringLiteral("$"));
}

} // namespace

// The read of a page with every kind of thing it meets gives exactly this text and these
// elements: any change to how a read walks, names, leaves out or lists shows here.
TEST_F(WebTabTest, TheReadOfAFixedPageIsExactlyItsExpectedTextAndElements)
{
    m_web.page("/everything", pageFile("read-everything.html"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/everything")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    const QJsonObject page = readIn(tab);
    const QJsonArray elements = page.value(QStringLiteral("elements")).toArray();
    ASSERT_FALSE(elements.isEmpty());
    // The first three characters of any ref are the token, and all refs of a page share it, so the
    // first element will do. The list was checked not to be empty.
    const QString token = elements.first().toObject().value(QStringLiteral("ref")).toString().left(3);
    // The server's address without its closing slash, so that a path after it keeps its own:
    // $/docs and not $docs.
    const QString origin = m_web.url(QStringLiteral("/")).toString().chopped(1);

    // QJsonObject gives its keys in alphabetical order, so this compares the whole set: a field
    // that is added or goes missing fails here.
    EXPECT_EQ(QStringList(page.keys()), (QStringList{"elements", "hidden", "text", "title", "truncated", "url"}));
    EXPECT_EQ(page.value(QStringLiteral("url")).toString(), m_web.url(QStringLiteral("/everything")).toString());
    EXPECT_EQ(page.value(QStringLiteral("title")).toString(), QStringLiteral("Everything a read meets"));
    EXPECT_EQ(page.value(QStringLiteral("truncated")), false);
    EXPECT_EQ(page.value(QStringLiteral("hidden")), 22);
    // The file is compared to the last character. When a read is changed on purpose, this file,
    // the JSON file and the count of hidden pieces above have to be changed with it.
    QString expectedText = QString::fromUtf8(pageFile("read-everything.txt"));
    expectedText.chop(1); // the file's last line break
    EXPECT_EQ(withPlaceholders(page.value(QStringLiteral("text")).toString(), token, origin).toStdString(),
              expectedText.toStdString());
    const QJsonArray expectedElements = QJsonDocument::fromJson(pageFile("read-everything.json")).array();
    // The placeholders are put in while the list is text, which reaches refs and addresses in
    // every field at once, and the result is parsed again.
    const QJsonArray got =
        QJsonDocument::fromJson(
            withPlaceholders(QString::fromUtf8(QJsonDocument(elements).toJson(QJsonDocument::Compact)), token, origin).toUtf8())
            .array();
    // Fatal, as the loop below goes by the length of one list and indexes both.
    ASSERT_EQ(got.size(), expectedElements.size());
    // Compared element by element and as text, so a failure names the element and shows both
    // sides. The order of keys in the files doesn't matter, since parsing sorts them.
    for (qsizetype i = 0; i < got.size(); ++i)
        EXPECT_EQ(QJsonDocument(got[i].toObject()).toJson(QJsonDocument::Compact).toStdString(),
                  QJsonDocument(expectedElements[i].toObject()).toJson(QJsonDocument::Compact).toStdString())
            << "element " << i;
}

// Each read sees the page as it is then: nothing it worked out in one call is kept for the next.
TEST_F(WebTabTest, EachReadSeesThePageAsItIsNow)
{
    m_web.page("/changing", titled("Changing", "<p id=\"p\">Now you see me</p><button id=\"b\">Press</button>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/changing")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    const QJsonObject before = readIn(tab);
    EXPECT_EQ(before.value(QStringLiteral("text")).toString().left(13), QStringLiteral("Now you see m"));
    // With nothing left out, the count is missing and not zero, so a test for a page without
    // hidden text asks whether the key is there.
    EXPECT_FALSE(before.contains(QStringLiteral("hidden")));
    ASSERT_EQ(before.value(QStringLiteral("elements")).toArray().size(), 1);

    // Three changes at once, each touching a different part of a read: the paragraph turns white
    // on the white page, the button gets another name, and a link is added.
    ASSERT_TRUE(await(tab->runScript(
        QStringLiteral("document.getElementById('p').style.color = '#fff';"
                       "document.getElementById('b').textContent = 'Pressed';"
                       "document.body.append(Object.assign(document.createElement('a'), { href: '/x', textContent: 'New' }));"
                       "return true;"))));
    const QJsonObject after = readIn(tab);
    EXPECT_EQ(after.value(QStringLiteral("hidden")), 1);
    EXPECT_FALSE(after.value(QStringLiteral("text")).toString().contains(QStringLiteral("see me")));
    const QJsonArray elements = after.value(QStringLiteral("elements")).toArray();
    // The old button and the new link; the paragraph isn't an element one can act on and was in
    // neither list.
    ASSERT_EQ(elements.size(), 2);
    EXPECT_EQ(elements[0].toObject().value(QStringLiteral("name")), QStringLiteral("Pressed"));
    // The ref belongs to the element and not to its name: renamed, the button keeps it, so a ref
    // the agent got earlier still points to the same button.
    EXPECT_EQ(elements[0].toObject().value(QStringLiteral("ref")),
              before.value(QStringLiteral("elements")).toArray()[0].toObject().value(QStringLiteral("ref")));
    EXPECT_EQ(elements[1].toObject().value(QStringLiteral("name")), QStringLiteral("New"));
}

// The agent's wait for a quiet page counts from the page's last change: a page that has long been
// still answers at once, one that keeps changing is waited for up to the limit, and one that stops
// changing answers once it has been quiet for the quiet time after its last change.
TEST_F(WebTabTest, TheWaitForQuietCountsFromThePagesLastChange)
{
    // Asks the page script to wait for 500 ms without a change, for at most max ms. The answer
    // tells whether the page became quiet and how long the wait took.
    auto settled = [](WebTab *tab, double max) {
        WebAgentTab agentTab(tab);
        const QJsonObject args{{QStringLiteral("quiet"), 500}, {QStringLiteral("max"), max}};
        const auto answer = await([](WebAgentTab &t, QJsonObject a) -> QCoro::Task<std::optional<QJsonValue>> {
            try {
                co_return co_await t.callScript(QStringLiteral("settled"), a);
            } catch (const AgentRefusal &refusal) {
                ADD_FAILURE() << refusal.message.toStdString();
                co_return std::nullopt;
            }
        }(agentTab, args));
        return answer.value_or(QJsonValue()).toObject();
    };
    // Changes the paragraph every 100 ms, five times within the quiet time. LAST is replaced
    // before use by the count to stop at.
    const QByteArray ticker =
        "<p id=\"t\">0</p><script>let n = 0; const tick = setInterval(() => {"
        " document.getElementById('t').textContent = ++n; if (n === LAST) clearInterval(tick); }, 100);</script>";

    m_web.page("/still", titled("Still", "<p>Nothing moves here.</p>"));
    WebTab *still = openTab(m_web.url(QStringLiteral("/still")));
    ASSERT_TRUE(loads(still, [&] { still->start(); }));
    // Longer than the quiet time, even a hidden page's.
    QTest::qWait(1300);
    // The page has been still for longer than 500 ms already, so the wait has nothing left to wait
    // for.
    const QJsonObject quiet = settled(still, 5000);
    EXPECT_EQ(quiet.value(QStringLiteral("settled")), true);
    // (Under the quiet time, however busy the machine keeps the page's own thread.)
    EXPECT_LT(quiet.value(QStringLiteral("ms")).toDouble(), 500) << "a still page answers without the quiet time";

    // replace changes the array it is called on, so it works on a copy. The counter starts at 1
    // and only rises, so with -1 as its end it never stops.
    m_web.page("/ticking", titled("Ticking", QByteArray(ticker).replace("LAST", "-1")));
    WebTab *ticking = openTab(m_web.url(QStringLiteral("/ticking")));
    ASSERT_TRUE(loads(ticking, [&] { ticking->start(); }));
    QTest::qWait(1300);
    const QJsonObject busy = settled(ticking, 1500);
    EXPECT_EQ(busy.value(QStringLiteral("settled")), false);
    // A little under the limit of 1,500, which leaves 50 ms for how timers are rounded.
    EXPECT_GE(busy.value(QStringLiteral("ms")).toDouble(), 1450);

    // Twenty more changes 100 ms apart, still going when the wait begins: the page is told to stop
    // after twenty in the same turn as the wait is asked for, the two going to the page in order,
    // so however late the test comes to its wait the page has not stopped before it.
    m_web.page("/stopping",
               titled("Stopping",
                      "<p id=\"t\">0</p><script>let n = 0; const tick = setInterval(() => {"
                      " document.getElementById('t').textContent = ++n;"
                      " if (n >= Number(document.body.dataset.last || Infinity)) clearInterval(tick); }, 100);</script>"));
    WebTab *stopping = openTab(m_web.url(QStringLiteral("/stopping")));
    ASSERT_TRUE(loads(stopping, [&] { stopping->start(); }));
    // Started but not waited for: the task is kept while the wait below is asked for. Twenty
    // further changes take about 2 seconds, so the page is still busy when the wait begins.
    auto told = stopping->runScript(QStringLiteral("const last = Number(document.getElementById('t').textContent) + 20;"
                                                   " document.body.dataset.last = last; return String(last);"));
    // At least the quiet time must pass, and the limit of 10 seconds is far above the roughly 2.5
    // seconds needed, so only a wait that really saw the page stop says that it settled.
    const QJsonObject ended = settled(stopping, 10000);
    // Collected only now. Waiting for it earlier would have put the event loop between the two
    // scripts and given the page time to go on.
    const QString last = await(std::move(told)).value_or(QJsonValue()).toString();
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(ended.value(QStringLiteral("settled")), true);
    EXPECT_GE(ended.value(QStringLiteral("ms")).toDouble(), 500);
    // Compares the counter with the number it was told to stop at. A smaller one would mean that
    // the wait ended in the pause between two changes.
    const auto ticks = await(stopping->runScript(QStringLiteral("return document.getElementById('t').textContent;")));
    EXPECT_EQ(ticks.value_or(QJsonValue()).toString(), last) << "answered before the page stopped changing";
}

// A read stops at its limits: the text before the first piece that would pass 102,400
// characters, the list at 2,000 elements (the next one's piece still in the text), and nothing
// read after either.
TEST_F(WebTabTest, AReadStopsAtItsTextAndElementLimits)
{
    // Each paragraph adds its opening line break, 98 characters and its closing line break: 1,024
    // of them fill the text exactly, and the next one's opening break passes it.
    QByteArray paragraphs;
    // Each line is exactly 98 characters: Line and a space are 5, the number padded to four digits
    // is 4, and 89 times x follow. The size is checked below, since the sums rest on it.
    auto words = [](int i) { return QByteArray("Line ") + QByteArray::number(i).rightJustified(4, '0') + QByteArray(89, 'x'); };
    // Numbers 0 to 1024, one paragraph more than fits: 1,024 times 100 is 102,400.
    for (int i = 0; i < 1025; ++i)
        paragraphs += "<p>" + words(i) + "</p>\n";
    m_web.page("/long", titled("Long", paragraphs));
    QByteArray buttons;
    // One button more than the list takes, with a paragraph behind them that mustn't be read any
    // more.
    for (int i = 1; i <= 2001; ++i)
        buttons += "<button>B" + QByteArray::number(i) + "</button>";
    m_web.page("/many", titled("Many", buttons + "<p>After the buttons</p>"));

    WebTab *tab = openTab(m_web.url(QStringLiteral("/long")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    const QJsonObject longPage = readIn(tab);
    EXPECT_EQ(longPage.value(QStringLiteral("truncated")), true);
    const QString text = longPage.value(QStringLiteral("text")).toString();
    EXPECT_EQ(words(0).size(), 98);
    // The closing break of one paragraph and the opening break of the next make the blank line
    // between them, and both count towards the limit.
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(words(0) + "\n\n" + words(1))));
    // The text ends with a whole paragraph and without a trailing break: a piece that doesn't fit
    // is left out entirely and not cut.
    EXPECT_TRUE(text.endsWith(QString::fromLatin1(words(1023)))) << text.right(120).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Line 1024")));

    WebTab *manyTab = openTab(m_web.url(QStringLiteral("/many")));
    ASSERT_TRUE(loads(manyTab, [&] { manyTab->start(); }));
    const QJsonObject many = readIn(manyTab);
    EXPECT_EQ(many.value(QStringLiteral("truncated")), true);
    const QJsonArray elements = many.value(QStringLiteral("elements")).toArray();
    ASSERT_EQ(elements.size(), 2000);
    const QString token = elements.first().toObject().value(QStringLiteral("ref")).toString().left(3);
    // The names count from 1, so the last one listed is the 2,000th button.
    EXPECT_EQ(elements.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("B2000"));
    const QString manyText = many.value(QStringLiteral("text")).toString();
    // Refs count from 1 like the buttons do, so the one that no longer fits the list has number
    // 2001. It stands in the text because its piece is written before the full list ends the read.
    EXPECT_TRUE(manyText.endsWith(QStringLiteral("[button ") + token + QStringLiteral("e2001: B2001]")))
        << manyText.right(80).toStdString();
    EXPECT_FALSE(manyText.contains(QStringLiteral("After the buttons")));
}

TEST_F(WebTabTest, TheAgentNamesElementsAsTheyShowAndResolvesTheirLinks)
{
    // Each line is one case of naming or resolving: a style that changes the case, a hidden word
    // inside a button, two labels for one field, a relative address, a full one and one that can't
    // be parsed.
    m_web.page("/names", R"HTML(<!doctype html><html><head><title>Names</title></head><body>
<button style="text-transform:uppercase">save</button>
<button>Keep <span style="display:none">secretly</span></button>
<label for="q">First</label><label for="q">Second</label><input id="q">
<a href="/here">Here</a>
<a href="https://example.com/a">Away</a>
<a href="http://[broken">Broken</a>
</body></html>)HTML");
    const QUuid server = QUuid::createUuid();
    WebTab *tab = openTab(m_web.url(QStringLiteral("/names")), server);
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    AgentInTab agent(*s_defaults, tab, entry(tab), server, AgentAccess::Access::look);

    QStringList names;
    QHash<QString, QJsonObject> byName;
    // The names are kept in the order of the list as well as in the map, so the first check covers
    // order and completeness and the later ones pick single elements.
    for (const QJsonValue &value : agent.answer(QStringLiteral("read")).value(QStringLiteral("elements")).toArray()) {
        names << value.toObject().value(QStringLiteral("name")).toString();
        byName.insert(names.last(), value.toObject());
    }
    // Names are the text as shown (its case as styled, hidden words left out); a field is named
    // by the first label for it.
    EXPECT_EQ(names, (QStringList{"SAVE", "Keep", "First", "Here", "Away", "Broken"}));
    // The href is given in full and not as the page wrote it, so the agent can pass it to navigate
    // as it is.
    EXPECT_EQ(byName.value(QStringLiteral("Here")).value(QStringLiteral("href")).toString(),
              m_web.url(QStringLiteral("/here")).toString());
    EXPECT_EQ(byName.value(QStringLiteral("Away")).value(QStringLiteral("href")).toString(),
              QStringLiteral("https://example.com/a"));
    // An address that can't be resolved is left out.
    EXPECT_FALSE(byName.value(QStringLiteral("Broken")).contains(QStringLiteral("href")));
}

namespace {

// A page the agent acts in: a button that says whether its click was a person's, a search
// field whose form reports what it sent, and a password field.
const QByteArray actPage = R"HTML(<!doctype html><html><head><title>Act</title></head><body>
<button id="b" style="margin:20px" onclick="this.textContent = 'Pressed ' + (event.isTrusted ? 'for real' : 'by script')">Press me</button>
<form id="f" onsubmit="event.preventDefault(); document.getElementById('out').textContent = 'sent ' + document.getElementById('q').value">
  <label for="q">Search</label><input id="q" value="old">
  <label for="pw">Password</label><input id="pw" type="password">
  <button>Send</button>
</form>
<p id="out"></p>
<div style="height:3000px"></div>
</body></html>)HTML";

// The id is passed as an argument. If the page has no such element the script fails, and the
// result is an empty text like that of an empty element.
QString textIn(WebTab *tab, const char *id)
{
    const auto value = await(tab->runScript(QStringLiteral("return document.getElementById(id).textContent;"),
                                            {{QStringLiteral("id"), QString::fromUtf8(id)}}));
    return value ? value->toString() : QString();
}

} // namespace

TEST_F(WebTabTest, TheAgentClicksAndTypesWithRealInputAndIsRefusedThePasswordField)
{
    m_web.page("/act", actPage);
    const QUuid server = QUuid::createUuid();
    WebTab *tab = openTab(m_web.url(QStringLiteral("/act")), server);
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    // Clicking and typing need the drive level; look, as in the reading tests, wouldn't do.
    AgentInTab agent(*s_defaults, tab, entry(tab), server, AgentAccess::Access::drive);
    // Sending the form would be asked of the person first; here the chat is never asked.
    agent.agent.access().setAskPolicy(AgentAccess::AskPolicy::never, QStringLiteral("c1"));

    // Refs by name, from one read. They stay usable through the test, since its page handles the
    // form itself and doesn't load anew.
    QHash<QString, QString> refs;
    for (const QJsonValue &e : agent.answer(QStringLiteral("read")).value(QStringLiteral("elements")).toArray())
        refs.insert(e.toObject().value(QStringLiteral("name")).toString(), e.toObject().value(QStringLiteral("ref")).toString());
    ASSERT_TRUE(refs.contains(QStringLiteral("Press me")) && refs.contains(QStringLiteral("Search"))
                && refs.contains(QStringLiteral("Password")));

    // The button writes what the browser's isTrusted says of its click: true for input that came
    // through the browser, false for a click made by a script. The text checked below can only
    // come from the first kind.
    const QJsonObject clicked = agent.answer(QStringLiteral("click"),
                                             {{QStringLiteral("ref"), refs.value(QStringLiteral("Press me"))}});
    EXPECT_EQ(clicked.value(QStringLiteral("real")), true);
    EXPECT_EQ(clicked.value(QStringLiteral("url")).toString(), m_web.url(QStringLiteral("/act")).toString());
    EXPECT_EQ(clicked.value(QStringLiteral("title")).toString(), QStringLiteral("Act"));
    // The key is missing here; the result holds the address and title of the page the click ended
    // on.
    EXPECT_FALSE(clicked.contains(QStringLiteral("changed")));
    EXPECT_EQ(textIn(tab, "b"), QStringLiteral("Pressed for real"));

    // Typing replaces what the field held and, once it shows, sends the form with return.
    const QJsonObject typed = agent.answer(QStringLiteral("type"),
                                           {{QStringLiteral("ref"), refs.value(QStringLiteral("Search"))},
                                            {QStringLiteral("text"), QStringLiteral("vantle docs")},
                                            {QStringLiteral("submit"), true}});
    EXPECT_EQ(typed.value(QStringLiteral("real")), true);
    EXPECT_FALSE(typed.contains(QStringLiteral("typed")));
    EXPECT_TRUE(waitFor([&] { return textIn(tab, "out") == QStringLiteral("sent vantle docs"); }, 60000))
        << textIn(tab, "out").toStdString();

    // Uses call and not answer, since a refusal is what is expected here.
    const BrowserAgent::Outcome password = agent.call(
        QStringLiteral("type"),
        {{QStringLiteral("ref"), refs.value(QStringLiteral("Password"))}, {QStringLiteral("text"), QStringLiteral("hunter2")}});
    ASSERT_TRUE(std::holds_alternative<AgentRefusal>(password));
    EXPECT_EQ(std::get<AgentRefusal>(password).kind, AgentRefusal::Kind::failed);
    // The sentence is taken from the guard rails themselves, so the agent path and the rule can't
    // drift apart in their wording.
    EXPECT_EQ(std::get<AgentRefusal>(password).message.toStdString(),
              StandardGuardRails::shared().typingRefusedMessage().toStdString());
    // Asked of the page and not of the agent: the refusal has to come before any key reached the
    // field, not after.
    const auto held = await(tab->runScript(QStringLiteral("return document.getElementById('pw').value;")));
    EXPECT_EQ(held.value_or(QJsonValue()).toString(), QString());
}

TEST_F(WebTabTest, TheAgentsScreenshotsAreOfTheViewOrTheWholePageWithinTheirCaps)
{
    m_web.page("/act", actPage);
    const QUuid server = QUuid::createUuid();
    WebTab *tab = openTab(m_web.url(QStringLiteral("/act")), server);
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    AgentInTab agent(*s_defaults, tab, entry(tab), server, AgentAccess::Access::look);
    auto shoot = [&](const QJsonObject &args) { return agent.answer(QStringLiteral("screenshot"), args); };
    // The picture comes as base64 inside the JSON answer. Anything that can't be decoded gives an
    // empty image of height 0, which the size checks then turn down.
    auto picture = [](const QJsonObject &shot) {
        QImage image;
        image.loadFromData(QByteArray::fromBase64(shot.value(QStringLiteral("png")).toString().toLatin1()), "PNG");
        return image;
    };

    const QJsonObject view = shoot({});
    // Exactly these keys: full_page and truncated aren't there when they don't apply.
    EXPECT_EQ(QStringList(view.keys()), (QStringList{"png", "title", "url"}));
    EXPECT_EQ(view.value(QStringLiteral("title")).toString(), QStringLiteral("Act"));
    const QImage shown = picture(view);
    // Pictures are in device pixels and the window in logical ones. At a ratio of 2 the window of
    // 700 gives a picture 1,400 high.
    const double dpr = m_window.effectiveDevicePixelRatio();
    // The page's viewport, at most the view (a scroll bar may take its width).
    EXPECT_NEAR(shown.height(), m_window.height() * dpr, 1);
    // The 30 leave room for a scroll bar, which this long page may show. The width may fall short
    // of the view by that much and never exceed it.
    EXPECT_GT(shown.width(), m_window.width() * dpr - 30);
    EXPECT_LE(shown.width(), m_window.width() * dpr);

    const QJsonObject whole = shoot({{QStringLiteral("full_page"), true}});
    EXPECT_EQ(whole.value(QStringLiteral("full_page")), true);
    EXPECT_FALSE(whole.contains(QStringLiteral("truncated")));
    // The page has a block 3,000 pixels high besides its form, so a picture of the view alone
    // can't reach this.
    EXPECT_GT(picture(whole).height(), 3000);
    EXPECT_EQ(tab->view()->height(), m_window.height());
}

// The agent's hooks as the running app wires them, in live tabs: what the agent's acts download
// is asked first, a page's own move to a site the person refused stays refused and is told, and
// only the person's input counts as their use of the tab.
namespace {

// Unlike AgentInTab, this agent is made before there is a tab, because the hooks that a tab is
// created with need it. The order in a test is: make it, pass it to wireAgent, open and load the
// tab, then call serve.
struct WiredAgent {
    OneChatHost host;
    BrowserAgent agent;
    int requests = 0;

    explicit WiredAgent(Defaults &defaults) : agent(defaults, StandardGuardRails::shared()) {}
    ~WiredAgent() { agent.setHost(nullptr); }
    // Call it after the load, with the entry as it then is: access is given for the address it
    // holds, and that address must be there.
    void serve(WebTab *tab, const BrowserItem &item, const QUuid &server)
    {
        host.server = server;
        host.items << item;
        host.tabs[tab->itemID()] = std::make_unique<WebAgentTab>(tab);
        agent.setHost(&host);
        agent.access().setAccess(AgentAccess::Access::drive, *item.kind.url, QStringLiteral("c1"), std::nullopt, false);
        // Ordinary acts go ahead without a question. The tests below show that downloads and moves
        // to another site are asked about all the same.
        agent.access().setAskPolicy(AgentAccess::AskPolicy::never, QStringLiteral("c1"));
    }
    BrowserAgent::Outcome call(const QString &op, const QJsonObject &args = {})
    {
        return await(
            agent.handleRequest(QStringLiteral("r") + QString::number(++requests), host.server, QStringLiteral("c1"), op, args));
    }
    // Reads the page again at each call, so the ref is valid for the document shown at that time.
    // An empty text means that the read was refused or nothing has that name.
    QString ref(const QString &name)
    {
        const auto page = call(QStringLiteral("read"));
        if (!std::holds_alternative<QJsonObject>(page))
            return {};
        for (const QJsonValue &e : std::get<QJsonObject>(page).value(QStringLiteral("elements")).toArray())
            if (e.toObject().value(QStringLiteral("name")).toString() == name)
                return e.toObject().value(QStringLiteral("ref")).toString();
        return {};
    }
};

} // namespace

TEST_F(WebTabTest, TheAgentsDownloadsAreAskedFirstAndSaveNothingUnlessAllowed)
{
    const QByteArray data(4000, 'y');
    m_web.route("/file", [data](const auto &) {
        return WebTestServer::Reply{
            200, {{"Content-Type", "application/octet-stream"}, {"Content-Disposition", "attachment"}}, data};
    });
    // Two ways to the same file: the link itself, and a button whose script clicks the link 10 ms
    // later. The second shows that a download is still laid to the agent when it begins only after
    // the click.
    m_web.page("/files",
               titled("Files",
                      "<a id=l href='/file' download='report.txt' style='position:absolute;left:20px;top:20px'>Get the report</a>"
                      "<button id=s style='position:absolute;left:20px;top:80px'"
                      " onclick=\"setTimeout(() => document.getElementById('l').click(), 10)\">Fetch by script</button>"));
    WiredAgent agent(*s_defaults);
    wireAgent(agent.agent);
    const QUuid server = QUuid::createUuid();
    // Opened as the tab of chat c1, the same ID under which the agent's requests are made.
    WebTab *tab = openTab(m_web.url(QStringLiteral("/files")), server, QStringLiteral("c1"));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    agent.serve(tab, entry(tab), server);
    const QDir saved(m_folder.filePath(QStringLiteral("Downloads")));

    for (const char *button : {"Get the report", "Fetch by script"}) {
        SCOPED_TRACE(button);
        // Refused first and then allowed, for each button. A refusal must leave the next request
        // open to be asked again, so the second round sees a new question.
        for (const bool allow : {false, true}) {
            const QString ref = agent.ref(QString::fromUtf8(button));
            ASSERT_FALSE(ref.isEmpty());
            const auto clicked = agent.call(QStringLiteral("click"), {{QStringLiteral("ref"), ref}});
            ASSERT_TRUE(std::holds_alternative<QJsonObject>(clicked)) << std::get<AgentRefusal>(clicked).message.toStdString();
            // The click returns before the question is settled, so the approval is waited for.
            // Approvals are kept by the tab's entry.
            ASSERT_TRUE(waitFor([&] { return agent.agent.approvals().contains(tab->itemID()); }));
            // A copy, taken because the answer is given through it later and the map may have
            // changed by then.
            const BrowserAgent::Approval asked = agent.agent.approvals().value(tab->itemID());
            EXPECT_EQ(asked.op, QStringLiteral("download"));
            EXPECT_EQ(asked.why, QStringLiteral("saving a file to this computer"));
            QTest::qWait(300);
            EXPECT_TRUE(saved.entryList(QDir::Files).isEmpty()) << "saved before the person answered";
            asked.reply(allow);
            if (allow) {
                ASSERT_TRUE(waitFor([&] { return saved.exists(QStringLiteral("report.txt")); }));
                // Clears the folder for the next round, whose first check is that it is empty; a
                // file left there would also keep the name report.txt taken.
                QFile::remove(saved.filePath(QStringLiteral("report.txt")));
            } else {
                // A refused file would have to appear within this second to be noticed. It is
                // longer than the 300 ms above because it is the answer itself that is being
                // tested.
                QTest::qWait(1000);
                EXPECT_TRUE(saved.entryList(QDir::Files).isEmpty());
            }
            m_downloads.clearFinished();
        }
    }
    // The agent's clicks were never the person's use of the tab.
    EXPECT_FALSE(tab->personUsedAt());
    EXPECT_TRUE(agent.host.activeReports.isEmpty());
}

TEST_F(WebTabTest, APagesOwnMoveToASiteThePersonRefusedIsHeldBackAndTold)
{
    WebTestServer elsewhere(QStringLiteral("127.0.0.3"));
    ASSERT_NE(elsewhere.port(), 0);
    elsewhere.page("/landing", titled("Landing", "<p>landed</p>"));
    const QByteArray away = elsewhere.url(QStringLiteral("/landing")).toEncoded();
    m_web.page("/start", titled("Start", "<p>start</p>"));
    // The address the agent asks for is on its own site. Only the redirect leads away, so the move
    // is the page's and not what the agent named.
    m_web.route("/jump", [away](const auto &) { return WebTestServer::Reply{302, {{"Location", away}}, {}}; });
    WiredAgent agent(*s_defaults);
    wireAgent(agent.agent);
    const QUuid server = QUuid::createUuid();
    WebTab *tab = openTab(m_web.url(QStringLiteral("/start")), server, QStringLiteral("c1"));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    agent.serve(tab, entry(tab), server);

    // The agent goes to a page of its site that sends the tab on to another: the person is asked,
    // and while they are the other site is not loaded.
    const auto jumped = agent.call(QStringLiteral("navigate"),
                                   {{QStringLiteral("url"), m_web.url(QStringLiteral("/jump")).toString()}});
    ASSERT_TRUE(waitFor([&] { return agent.agent.approvals().contains(tab->itemID()); }));
    const BrowserAgent::Approval asked = agent.agent.approvals().value(tab->itemID());
    EXPECT_EQ(asked.op, QStringLiteral("navigate"));
    EXPECT_EQ(asked.site, QStringLiteral("127.0.0.3:%1").arg(elsewhere.port()));
    QTest::qWait(500);
    // No request at all has arrived, so the move is held before anything is sent and not merely
    // kept from showing.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    asked.reply(false);
    QTest::qWait(500);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_NE(tab->pageTitle(), QStringLiteral("Landing"));
    // The agent's next result says so.
    const auto read = agent.call(QStringLiteral("read"));
    ASSERT_TRUE(std::holds_alternative<QJsonObject>(read));
    // The refusal is told with the next result, here that of a read, since the navigation had
    // already returned while the question was open.
    EXPECT_EQ(std::get<QJsonObject>(read).value(QStringLiteral("redirect_refused")).toString(),
              QStringLiteral("127.0.0.3:%1").arg(elsewhere.port()));
    (void)jumped;

    // Within the hold-off the same move is refused without a question, and the navigation says why.
    const auto again = agent.call(QStringLiteral("navigate"),
                                  {{QStringLiteral("url"), m_web.url(QStringLiteral("/jump")).toString()}});
    // Checked straight after the call, so a question left open would be seen. The first refusal is
    // still in force, and the person isn't asked the same thing twice in a row.
    EXPECT_FALSE(agent.agent.approvals().contains(tab->itemID()));
    ASSERT_TRUE(std::holds_alternative<AgentRefusal>(again));
    EXPECT_EQ(std::get<AgentRefusal>(again).message,
              QStringLiteral("The page tried to go on to 127.0.0.3:%1, and the person didn't allow it.").arg(elsewhere.port()));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(WebTabTest, AMoveThePersonAllowsIsMadeOnceTheyAllowIt)
{
    // An address of its own, so nothing decided about the other site in the test before can matter
    // here.
    WebTestServer elsewhere(QStringLiteral("127.0.0.4"));
    ASSERT_NE(elsewhere.port(), 0);
    elsewhere.page("/landing", titled("Landing", "<p>landed</p>"));
    const QByteArray away = elsewhere.url(QStringLiteral("/landing")).toEncoded();
    m_web.page("/start", titled("Start", "<p>start</p>"));
    m_web.route("/jump", [away](const auto &) { return WebTestServer::Reply{302, {{"Location", away}}, {}}; });
    WiredAgent agent(*s_defaults);
    wireAgent(agent.agent);
    const QUuid server = QUuid::createUuid();
    WebTab *tab = openTab(m_web.url(QStringLiteral("/start")), server, QStringLiteral("c1"));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    agent.serve(tab, entry(tab), server);

    agent.call(QStringLiteral("navigate"), {{QStringLiteral("url"), m_web.url(QStringLiteral("/jump")).toString()}});
    ASSERT_TRUE(waitFor([&] { return agent.agent.approvals().contains(tab->itemID()); }));
    // The answer is what sets the move going; the tab then reaches the page without a further
    // request from the agent.
    agent.agent.approvals().value(tab->itemID()).reply(true);
    ASSERT_TRUE(waitFor([&] { return tab->pageTitle() == QStringLiteral("Landing"); }));
    // The page was asked for a single time: neither before the answer nor again after it.
    EXPECT_EQ(elsewhere.requests().size(), 1);
}

TEST_F(WebTabTest, OnlyThePersonsInputIsTheirUseOfTheTab)
{
    m_web.page("/act", actPage);
    WiredAgent agent(*s_defaults);
    wireAgent(agent.agent);
    const QUuid server = QUuid::createUuid();
    WebTab *tab = openTab(m_web.url(QStringLiteral("/act")), server, QStringLiteral("c1"));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    agent.serve(tab, entry(tab), server);

    const auto clicked = agent.call(QStringLiteral("click"), {{QStringLiteral("ref"), agent.ref(QStringLiteral("Press me"))}});
    ASSERT_TRUE(std::holds_alternative<QJsonObject>(clicked));
    // The click was real input as far as the page can tell, and still it isn't counted as the
    // person's. The two have to be kept apart by who sent it, not by how it arrives.
    EXPECT_EQ(std::get<QJsonObject>(clicked).value(QStringLiteral("real")), true);
    EXPECT_FALSE(tab->personUsedAt());
    EXPECT_TRUE(agent.host.activeReports.isEmpty());

    // Once the agent's act is over, the person's own click is theirs, and the chat is told.
    ASSERT_TRUE(waitFor([&] { return !agent.agent.driving().contains(tab->itemID()); }));
    const QPointF button = centreOf(tab, QStringLiteral("#b"));
    // Sent by the same route that real input takes in these tests, but not as part of an act of
    // the agent, which is why it counts as the person's.
    await([&]() -> QCoro::Task<bool> {
        co_await WebRealInput::click(button, tab->view());
        co_return true;
    }());
    ASSERT_TRUE(waitFor([&] { return tab->personUsedAt().has_value(); }));
    // Exactly one report, for the chat the tab was opened for.
    EXPECT_EQ(agent.host.activeReports, QStringList{QStringLiteral("c1")});
}

TEST_F(WebTabTest, AFileInputAsksThroughTheAppsOwnChooserAndThePageGetsWhatWasChosen)
{
    m_web.page("/upload",
               titled("Upload",
                      "<input id=many type=file multiple style='position:absolute;left:20px;top:20px'>"
                      "<input id=one type=file style='position:absolute;left:20px;top:80px'>"));
    WebTab *tab = openTab(m_web.url(QStringLiteral("/upload")));
    ASSERT_TRUE(loads(tab, [&] { tab->start(); }));
    WebFileChooser *chooser = tab->fileChooser();
    ASSERT_NE(chooser, nullptr);
    // The panel is looked up by name beneath the view, so the test sees the object a person would
    // and not only the chooser behind it.
    QObject *panel = tab->view()->findChild<QObject *>(QStringLiteral("webFileChooser"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->property("acceptLabel").toString(), QStringLiteral("Choose"));
    QFile a(m_folder.filePath(QStringLiteral("a.txt"))), b(m_folder.filePath(QStringLiteral("b.txt")));
    // Different lengths, 2 and 3 bytes, so that a name with the wrong file behind it would be
    // noticed in the page's answer.
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && a.write("aa") == 2 && b.open(QIODevice::WriteOnly) && b.write("bbb") == 3);
    // Closing writes the buffered bytes out; before that the browser could find the files empty.
    a.close();
    b.close();
    const QList<QUrl> both{QUrl::fromLocalFile(a.fileName()), QUrl::fromLocalFile(b.fileName())};
    // The page lists what its input holds as name and size, for instance a.txt:2,b.txt:3. This
    // shows that the page can reach the files and not only their names.
    const auto chosen = [&](const char *id) {
        return await(
                   tab->runScript(
                       QStringLiteral("return [...document.getElementById(id).files].map(f => f.name + ':' + f.size).join(',');"),
                       {{QStringLiteral("id"), QString::fromLatin1(id)}}))
            .value_or(QJsonValue())
            .toString();
    };
    // A click by input and not by script, since browsers open a file chooser only after a person
    // has used the page.
    const auto press = [&](const char *selector) {
        const QPointF at = centreOf(tab, QString::fromLatin1(selector));
        await([&]() -> QCoro::Task<bool> {
            co_await WebRealInput::click(at, tab->view());
            co_return true;
        }());
    };

    // The person clicks the input: the page waits while the chooser asks, for several files here.
    press("#many");
    ASSERT_TRUE(waitFor([&] { return chooser->isOpen(); }));
    EXPECT_TRUE(chooser->multiple());
    EXPECT_FALSE(chooser->folders());
    EXPECT_TRUE(panel->property("visible").toBool());
    // The panel says what it chooses, and for which site.
    EXPECT_EQ(panel->property("title").toString(),
              QStringLiteral("Choose Files to Upload to ") + browser::hostAndPort(m_web.url(QStringLiteral("/upload"))));
    // Choosing closes the chooser at once, while the page gets the files a little later, so only
    // the second is waited for.
    chooser->choose(both);
    EXPECT_FALSE(chooser->isOpen());
    EXPECT_TRUE(waitFor([&] { return chosen("many") == QStringLiteral("a.txt:2,b.txt:3"); })) << chosen("many").toStdString();

    // One file for an input of one; a cancelled chooser gives the page none.
    press("#one");
    ASSERT_TRUE(waitFor([&] { return chooser->isOpen(); }));
    EXPECT_FALSE(chooser->multiple());
    EXPECT_TRUE(panel->property("title").toString().startsWith(QStringLiteral("Choose a File to Upload to ")));
    // Two files offered to an input that takes one: the page gets the first and the other is left
    // out.
    chooser->choose(both);
    EXPECT_TRUE(waitFor([&] { return chosen("one") == QStringLiteral("a.txt:2"); })) << chosen("one").toStdString();
    press("#many");
    ASSERT_TRUE(waitFor([&] { return chooser->isOpen(); }));
    // The input still held two files from before. Cancelling must answer the page as well, or its
    // request would stay open and the input couldn't ask again.
    chooser->cancel();
    EXPECT_FALSE(chooser->isOpen());
    QTest::qWait(300);
    EXPECT_FALSE(chosen("many").contains(QStringLiteral("b.txt")));
    EXPECT_FALSE(panel->property("visible").toBool());
}

// Pages that fight the agent: each read is answered within a bounded time and size, or refused
// with a sentence the agent can act on; nothing hangs.
TEST_F(WebTabTest, HostilePagesAreReadWithinTheirBoundsOrRefusedClearly)
{
    // Ten times as many elements as a read lists and more text than it takes: past both limits,
    // without making the read's time a measure of the machine's speed.
    m_web.page("/huge",
               titled("Huge",
                      "<script>const f = document.createDocumentFragment();"
                      "for (let i = 0; i < 20000; i++) { const d = document.createElement('button');"
                      " d.textContent = 'row ' + i; f.appendChild(d); }"
                      "document.body.appendChild(f);</script>"));
    // The page replaces the very functions a reader would use: finding elements, measuring them,
    // mapping arrays and writing JSON. The read still has to find the text, so it can't lean on
    // what the page's scripts have changed.
    m_web.page("/fights",
               titled("Fights",
                      "<p>still readable</p><button>Press</button><script>"
                      "document.querySelector = () => null; document.querySelectorAll = () => [];"
                      "JSON.stringify = () => '{}'; Array.prototype.map = function () { return []; };"
                      "Element.prototype.getBoundingClientRect = () => ({});"
                      "Object.defineProperty(document, 'body', {get: () => null});</script>"));
    // Blocks the page's thread for 10 seconds, starting 300 ms after the script ran. A read during
    // that time gets no answer from the page.
    m_web.page("/freezes",
               titled("Freezes",
                      "<p>frozen</p><script>setTimeout(() => { const end = Date.now() + 10000;"
                      " while (Date.now() < end) {} }, 300);</script>"));
    // Replaces itself 40 ms after each load with a new address, so documents come and go while the
    // read is under way.
    m_web.page(
        "/restless",
        titled("Restless", "<p>moving</p><script>setTimeout(() => location.replace('/restless?' + Date.now()), 40);</script>"));
    // Sends the beginning of a page and holds the rest, so the load doesn't end. What has arrived
    // can be read nevertheless.
    m_web.route("/endless", [](const auto &) {
        WebTestServer::Reply reply{
            200, {{"Content-Type", "text/html"}}, "<!doctype html><title>Endless</title><p>first part</p>"};
        reply.held = true;
        return reply;
    });
    struct Case {
        const char *path;
        const char *shows; // what the answer holds when it reads (a pattern)
    };
    // A page that keeps going on to others is read between its moves, or says that it kept moving.
    const Case cases[] = {{"/huge", "row 1"},
                          {"/fights", "still readable"},
                          {"/freezes", "frozen"},
                          {"/restless", "moving|kept going on to other pages"},
                          {"/endless", "first part"}};
    // Each page gets a tab, a server ID and an agent of its own, so what one of them does isn't
    // carried into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QUuid server = QUuid::createUuid();
        WebTab *tab = openTab(m_web.url(QString::fromLatin1(c.path)), server);
        // Started without loads, since two of these pages never come to a lasting end of their
        // load.
        tab->start();
        // The longer wait puts the read into the time when the page is frozen, which begins after
        // 300 ms. The others only need their first content.
        QTest::qWait(QByteArray(c.path) == "/freezes" ? 600 : 200);
        AgentInTab agent(*s_defaults, tab, entry(tab), server, AgentAccess::Access::look);
        QElapsedTimer took;
        took.start();
        // Either kind of outcome is accepted here and looked at below; what counts first is that
        // there is one within the time.
        const BrowserAgent::Outcome outcome = agent.call(QStringLiteral("read"));
        const qint64 ms = took.elapsed();
        // The longest wait is a load that never ends (15 s) and the page's own answer after it.
        EXPECT_LT(ms, 28000);
        if (std::holds_alternative<QJsonObject>(outcome)) {
            const QByteArray answer = QJsonDocument(std::get<QJsonObject>(outcome)).toJson(QJsonDocument::Compact);
            // Holds for the page with 20,000 buttons too, since a read stops at its own limits on
            // text and elements.
            EXPECT_LT(answer.size(), 2 * 1024 * 1024);
            EXPECT_TRUE(QString::fromUtf8(answer).contains(QRegularExpression(QString::fromUtf8(c.shows))))
                << ms << " ms: " << answer.left(600).toStdString();
        } else {
            const AgentRefusal &refusal = std::get<AgentRefusal>(outcome);
            EXPECT_FALSE(refusal.message.isEmpty());
            // Only the frozen page and the one that keeps moving may be refused. The others have
            // to be read, however large or unfinished they are.
            EXPECT_TRUE(QByteArray(c.path) == "/freezes" || QByteArray(c.path) == "/restless")
                << "refused: " << refusal.message.toStdString();
        }
        // Lets go of the answer held for the endless page; for the other pages there is none.
        m_web.release(true);
        // Closed within the loop, so a page that keeps moving or keeps its thread busy doesn't
        // slow the cases after it.
        m_tabs->close(tab->itemID());
    }
}
