// The views of the notification mute and of the update notice: the bell, the labelled menu and the
// settings row; the sidebar's update banner, the sheet that blocks a window while an update is
// required, and the device page's "Check for Updates".

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "app/model/AppStatus.h"
#include "app/model/NotificationMute.h"
#include "core/AppEnvironment.h"
#include "servers/views/EngineApp.h"

#include <QQuickWindow>

namespace {

// Loads single QML views or whole windows over a live app model and checks what they show as the
// mute and the update status change. The fixture swaps the status model's fetch for a coroutine
// that answers with `reply` and counts its calls in `checks`, so update checks here stay off the
// network. A test changes the mute directly, or feeds the status a new body through answer(), and
// then drains the event loop before it reads items by object name. In TearDown the mute is cleared
// while the app still exists, and the base class is torn down before the app that the views point
// into.
class NoticeViewsTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    QByteArray reply = R"({"update":"none"})";
    int checks = 0;
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        t->usedKeys << QStringLiteral("notifications.mutedUntil") << QStringLiteral("appStatus.checkedAt")
                    << QStringLiteral("appStatus.answer") << QStringLiteral("appStatus.dismissedVersion")
                    << QStringLiteral("account.serviceAddress");
        // The update notice is asked of the service the person named.
        AppEnvironment::setAccountServiceAddress(QStringLiteral("https://127.0.0.1:9/"));
        // The views reach the app through the engine, so this has to come before a test loads its
        // first QML.
        EngineApp::set(engine(), t->app.get());
        // The coroutine uses `this` through the closure stored in fetch, so fetch must not be
        // replaced while a request is still running. `reply` is read at the moment of the call: a
        // new body counts from the next check on.
        t->app->appStatus().fetch = [this](HttpRequest) -> QCoro::Task<HttpResponse> {
            ++checks;
            HttpResponse answer{200, reply};
            co_return answer;
        };
    }
    void TearDown() override
    {
        t->app->mute().unmute();
        AppEnvironment::setAccountServiceAddress({});
        ViewTest::TearDown();
        t.reset();
    }
    QObject *loadWith(const QString &body, QSize size = QSize(480, 200))
    {
        return loadSource("import QtQuick\nimport Vantle.Ui\nimport Vantle.Window\n" + body.toUtf8(), size);
    }
    // Runs one whole check with the given body. The coroutine takes the status and the flag as
    // parameters, which live in its own frame, and the loop keeps both locals alive until it has
    // finished. The loop has no time limit, so check() must come to an end for the body passed in.
    void answer(const QByteArray &body)
    {
        reply = body;
        bool done = false;
        auto check = [](AppStatus *status, bool *done) -> QCoro::Task<void> {
            co_await status->check();
            *done = true;
        };
        auto task = check(&t->app->appStatus(), &done);
        while (!done)
            view_test::drain();
    }
};

TEST_F(NoticeViewsTest, TheMuteRowOffersTheChoicesAndThenUnmute)
{
    loadWith(QStringLiteral("MuteRow { width: 440 }"));
    EXPECT_EQ(text(QStringLiteral("title")), QStringLiteral("Mute"));
    EXPECT_TRUE(visible(QStringLiteral("off")));
    EXPECT_FALSE(visible(QStringLiteral("unmute")));
    t->app->mute().choose(int(NotificationMute::Choice::indefinitely));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("off")));
    EXPECT_EQ(text(QStringLiteral("label")), QStringLiteral("Muted"));
    click(QStringLiteral("unmute"));
    view_test::drain();
    EXPECT_FALSE(t->app->mute().until().has_value());
    EXPECT_TRUE(visible(QStringLiteral("off")));

    // An hour's mute is cleared on time while the row shows.
    t->app->mute().choose(int(NotificationMute::Choice::hour));
    view_test::drain();
    // The time that follows depends on the clock, so the test compares the beginning alone.
    EXPECT_TRUE(text(QStringLiteral("label")).startsWith(QStringLiteral("Muted until ")));
    // An hour is 3600 seconds; the extra half second puts the test clock past the end of the mute
    // without waiting in real time.
    t->time.clock.advanceSeconds(3600.5);
    view_test::drain();
    EXPECT_FALSE(t->app->mute().until().has_value());
    EXPECT_TRUE(visible(QStringLiteral("off")));
}

TEST_F(NoticeViewsTest, TheBellAndTheMenuSayWhetherNotificationsAreMuted)
{
    loadWith(QStringLiteral("Row { MuteBell { objectName: \"bell\" } NotificationsMenu { objectName: \"menu\" } }"));
    EXPECT_EQ(text(QStringLiteral("bell")), QStringLiteral("Mute Notifications"));
    // The same model object is read before and after muting, so its properties have to change in
    // place.
    QObject *bellModel = property(QStringLiteral("bell"), "mute").value<QObject *>();
    ASSERT_NE(bellModel, nullptr);
    EXPECT_EQ(bellModel->property("bellSymbol").toString(), QStringLiteral("bell"));
    EXPECT_EQ(bellModel->property("bellHelp").toString(), QStringLiteral("Mute Vantle's notifications on this device"));
    EXPECT_EQ(property(QStringLiteral("menu"), "title").toString(), QStringLiteral("Mute Notifications"));
    t->app->mute().choose(int(NotificationMute::Choice::indefinitely));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("bell")), QStringLiteral("Notifications Muted"));
    EXPECT_EQ(bellModel->property("bellSymbol").toString(), QStringLiteral("bell.slash"));
    EXPECT_EQ(bellModel->property("bellHelp").toString(), QStringLiteral("Muted"));
    EXPECT_EQ(property(QStringLiteral("menu"), "title").toString(), QStringLiteral("Muted"));
}

TEST_F(NoticeViewsTest, TheUpdateBannerShowsOnlyWhileAnUpdateIsOffered)
{
    loadWith(QStringLiteral("UpdateBanner { width: 260 }"), QSize(280, 120));
    EXPECT_FALSE(visible(QStringLiteral("updateBanner")));
    answer(R"({"update":"suggested","version":"3.0","url":"https://vantle.example/get"})");
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("updateBanner")));
    EXPECT_EQ(text(QStringLiteral("text")), QStringLiteral("Vantle 3.0 is available"));
    EXPECT_TRUE(visible(QStringLiteral("update")));
    click(QStringLiteral("notNow"));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("updateBanner")));
    // What is kept is the version that was turned down, here "3.0", and not a plain yes or no.
    EXPECT_EQ(t->app->appStatus().dismissedVersion(), QStringLiteral("3.0"));
}

TEST_F(NoticeViewsTest, ARequiredUpdateBlocksTheMainWindowUntilItIsNoLongerRequired)
{
    load(QStringLiteral("Vantle.Window"), QStringLiteral("MainWindow"), {}, QSize(1100, 720));
    // The sheet is a popup and not an item, so its state is read as a property instead of through
    // visible().
    EXPECT_FALSE(property(QStringLiteral("updateRequired"), "visible").toBool());
    answer(R"({"update":"required","message":"This build stopped working."})");
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("updateRequired"), "visible").toBool());
    EXPECT_TRUE(visible(QStringLiteral("packageManager"))); // no page named: the package manager updates
    EXPECT_FALSE(visible(QStringLiteral("update")));
    // Zero is Qt's Popup.NoAutoClose: neither Escape nor a press outside closes the sheet.
    EXPECT_EQ(property(QStringLiteral("updateRequired"), "closePolicy").toInt(), 0);
    answer(R"({"update":"required","url":"https://vantle.example/get"})");
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("update")));
    answer(R"({"update":"none"})");
    view_test::drain();
    EXPECT_FALSE(property(QStringLiteral("updateRequired"), "visible").toBool());
}

// Every other window is blocked the same way, the Chat window among them.
TEST_F(NoticeViewsTest, ARequiredUpdateBlocksEveryWindow)
{
    for (const char *type : {"ChatWindow", "FilesWindow", "UsageWindow", "TerminalWindow"}) {
        SCOPED_TRACE(type);
        // The status model is shared by all passes and the one before left it at "required", so
        // each pass starts from "none".
        answer(R"({"update":"none"})");
        QObject *window = load(QStringLiteral("Vantle.Window"), QString::fromLatin1(type), {}, QSize(760, 680));
        ASSERT_TRUE(window);
        EXPECT_FALSE(property(QStringLiteral("updateRequired"), "visible").toBool());
        answer(R"({"update":"required","url":"https://vantle.example/get"})");
        view_test::drain();
        EXPECT_TRUE(property(QStringLiteral("updateRequired"), "visible").toBool());
        EXPECT_EQ(property(QStringLiteral("updateRequired"), "closePolicy").toInt(), 0);
        EXPECT_TRUE(visible(QStringLiteral("update")));
        // Destroyed before the next pass changes the shared status, so that no earlier window
        // reacts to it.
        delete window;
        view_test::drain();
    }
}

TEST_F(NoticeViewsTest, TheDeviceFormMutesAndChecksForUpdates)
{
    loadWith(QStringLiteral("DeviceForm { width: 640; height: 1800 }"), QSize(640, 1800));
    EXPECT_TRUE(visible(QStringLiteral("muteRow")));
    EXPECT_TRUE(visible(QStringLiteral("checkForUpdatesRow")));
    EXPECT_FALSE(visible(QStringLiteral("said")));
    click(QStringLiteral("check"));
    view_test::drain();
    // Exactly one: loading the page asks nothing, and the click asks once.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(text(QStringLiteral("said")), QStringLiteral("Vantle is up to date"));
    EXPECT_TRUE(enabled(QStringLiteral("check")));

    // In a narrow page what it found wraps beside the button, inside the row.
    root()->setProperty("width", 280);
    QQuickItem *said = item(QStringLiteral("said"));
    QQuickItem *row = item(QStringLiteral("checkForUpdatesRow"));
    // The row's layout settles over the next polish passes; the text then fits the label's width,
    // wrapping where it must, and the label stays inside the row.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            grab();
            // Both halves are needed. Text laid out for the wide page already fits its label, so
            // the width below 200 shows that the narrow layout has arrived. The half pixel allows
            // for rounding.
            return said->width() < 200 && said->property("contentWidth").toReal() <= said->width() + 0.5;
        },
        5000))
        << said->property("contentWidth").toReal() << " of text in " << said->width();
    // The label's rectangle is taken into the row's coordinates, so its right edge can be compared
    // with the row's width.
    const QRectF saidRect = said->mapRectToItem(row, QRectF(0, 0, said->width(), said->height()));
    EXPECT_LE(saidRect.right(), row->width() + 0.5);
}

} // namespace
