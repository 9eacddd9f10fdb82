// The sidebar's update banner: which row shows, its texts, "Update" and "Not Now", and the
// "Updated to" note that clears itself ten seconds after it came on screen, or when it goes.

#include "TestSupport.h"

#include "app/model/AppStatus.h"
#include "app/window/UpdateBanner.h"
#include "core/Clock.h"
#include "core/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Row = UpdateBanner::Row;

class UpdateBannerTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    ScopedManualClock time{};
    QByteArray reply = R"({"update":"none"})";
    QList<QUrl> opened;

    // The app as version 2.1 (87); `lastRun` is the run label a previous launch left.
    std::unique_ptr<AppStatus> status(const std::optional<QString> &lastRun = std::nullopt)
    {
        if (lastRun)
            defaults.setString(QStringLiteral("appStatus.lastRun"), *lastRun);
        auto s = std::make_unique<AppStatus>(defaults, QStringLiteral("linux"), QStringLiteral("2.1"), QStringLiteral("87"),
                                             QUrl(QStringLiteral("https://service.example.com/")));
        s->fetch = [this](HttpRequest) -> QCoro::Task<HttpResponse> {
            HttpResponse answer{200, reply};
            co_return answer;
        };
        return s;
    }
    void answer(AppStatus &s, const QByteArray &body)
    {
        reply = body;
        testing_support::wait(s.check());
    }
    std::unique_ptr<UpdateBanner> banner(AppStatus &s)
    {
        auto b = std::make_unique<UpdateBanner>(s);
        b->openURL = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        return b;
    }
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
};

TEST_F(UpdateBannerTest, ASuggestedUpdateOffersItsPageUntilDismissedForItsVersion)
{
    auto s = status();
    auto b = banner(*s);
    EXPECT_EQ(b->row(), Row::none);
    answer(*s, R"({"update":"suggested","version":"3.0","url":"https://vantle.example/get"})");
    EXPECT_EQ(b->row(), Row::update);
    EXPECT_EQ(b->text(), QStringLiteral("Vantle 3.0 is available"));
    EXPECT_EQ(b->symbol(), QStringLiteral("arrow.down.circle.fill"));
    EXPECT_TRUE(b->offersUpdate());
    b->update();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://vantle.example/get"))});
    EXPECT_EQ(b->row(), Row::update); // the banner stays after "Update"

    b->close();
    EXPECT_EQ(b->row(), Row::none);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("appStatus.dismissedVersion")), QStringLiteral("3.0"));
    answer(*s, R"({"update":"suggested","version":"3.0"})");
    EXPECT_EQ(b->row(), Row::none); // the same version stays away
    answer(*s, R"({"update":"suggested","version":"3.1"})");
    EXPECT_EQ(b->row(), Row::update);
    // Without a page to open (the package manager updates the app here) there is no "Update".
    EXPECT_FALSE(b->offersUpdate());
    b->update();
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(UpdateBannerTest, TheNoteClearsItselfTenSecondsAfterItCameOnScreen)
{
    auto s = status(QStringLiteral("2.0 (80)"));
    ASSERT_EQ(s->justUpdated(), QStringLiteral("2.1"));
    auto b = banner(*s);
    EXPECT_EQ(b->row(), Row::note);
    EXPECT_EQ(b->text(), QStringLiteral("Updated to 2.1"));
    EXPECT_EQ(b->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_FALSE(b->offersUpdate());

    advance(30); // not on screen yet: its time has not begun
    EXPECT_TRUE(s->justUpdated().has_value());
    b->setShown(true);
    advance(9.9);
    EXPECT_TRUE(s->justUpdated().has_value());
    advance(0.1);
    EXPECT_FALSE(s->justUpdated().has_value());
    EXPECT_EQ(b->row(), Row::none);
    EXPECT_FALSE(b->noteWaiting());
}

TEST_F(UpdateBannerTest, TheNoteIsClearedWhenItLeavesTheScreenOrIsClosed)
{
    {
        auto s = status(QStringLiteral("2.1 (86)"));
        ASSERT_EQ(s->justUpdated(), QStringLiteral("2.1 (87)"));
        auto b = banner(*s);
        b->setShown(true);
        advance(3);
        b->setShown(false);
        EXPECT_FALSE(s->justUpdated().has_value());
    }
    {
        auto s = status(QStringLiteral("2.0 (80)"));
        auto b = banner(*s);
        b->setShown(true);
        b->close();
        EXPECT_FALSE(s->justUpdated().has_value());
        EXPECT_FALSE(b->noteWaiting());
        EXPECT_FALSE(defaults.stringValue(QStringLiteral("appStatus.dismissedVersion")).has_value());
    }
}

TEST_F(UpdateBannerTest, TheUpdateRowWinsAndTheNoteFollowsOnceItIsDismissed)
{
    auto s = status(QStringLiteral("2.0 (80)"));
    auto b = banner(*s);
    b->setShown(true);
    answer(*s, R"({"update":"suggested","version":"3.0"})");
    // The update row took the note's place: the note left the screen.
    EXPECT_EQ(b->row(), Row::update);
    EXPECT_FALSE(b->noteWaiting());

    auto again = status(QStringLiteral("2.0 (80)"));
    ASSERT_TRUE(again->justUpdated().has_value());
    answer(*again, R"({"update":"suggested","version":"3.0","message":"  A faster Vantle.\n"})");
    auto second = banner(*again);
    second->setShown(true);
    EXPECT_EQ(second->text(), QStringLiteral("A faster Vantle."));
    EXPECT_FALSE(second->noteWaiting()); // the note's time begins only when it shows
    second->close();
    EXPECT_EQ(second->row(), Row::note);
    EXPECT_TRUE(second->noteWaiting());
    advance(10);
    EXPECT_EQ(second->row(), Row::none);
}

} // namespace
