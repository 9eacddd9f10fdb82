#include "core/Defaults.h"

#include "ViewTest.h"

#include <QQuickWindow>

namespace {

class MainWindowTest : public ViewTest {
protected:
    void TearDown() override
    {
        for (const char *key : {"theme.color", "theme.appearance", "sidebar.size"})
            Defaults::shared().remove(QString::fromLatin1(key));
        ViewTest::TearDown();
    }
};

TEST_F(MainWindowTest, ShowsTheSidebarBesideTheEmptyDetail)
{
    load(QStringLiteral("Vantle.App"), QStringLiteral("MainWindow"), {}, QSize(1100, 720));
    auto *window = qobject_cast<QQuickWindow *>(root());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Vantle"));
    EXPECT_TRUE(visible(QStringLiteral("sidebar")));
    EXPECT_TRUE(visible(QStringLiteral("detail")));
    EXPECT_EQ(text(QStringLiteral("sidebarTitle")), QStringLiteral("Servers"));
    EXPECT_EQ(text(QStringLiteral("placeholder")), QStringLiteral("No Chat Selected"));
    EXPECT_EQ(property(QStringLiteral("placeholder"), "description").toString(),
              QStringLiteral("Choose a chat, or a server to start one on."));
    EXPECT_EQ(property(QStringLiteral("placeholder"), "systemImage").toString(),
              QStringLiteral("bubble.left.and.text.bubble.right"));
    QQuickItem *sidebar = item(QStringLiteral("sidebar"));
    QQuickItem *detail = item(QStringLiteral("detail"));
    EXPECT_LT(sidebar->x() + sidebar->width(), detail->x() + 1);
    EXPECT_GT(detail->width(), sidebar->width());
}

TEST_F(MainWindowTest, FollowsTheStoredThemeAndSizes)
{
    Defaults::shared().setString(QStringLiteral("theme.color"), QStringLiteral("sand"));
    Defaults::shared().setString(QStringLiteral("theme.appearance"), QStringLiteral("dark"));
    load(QStringLiteral("Vantle.App"), QStringLiteral("MainWindow"), {}, QSize(1100, 720));
    auto *window = qobject_cast<QQuickWindow *>(root());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->color(), QColor(0x181511));
    const QImage image = grab();
    // The detail's canvas, away from the placeholder.
    EXPECT_EQ(image.pixelColor(1000, 700), QColor(0x181511));
    const int before = item(QStringLiteral("sidebarTitle"))->property("font").value<QFont>().pixelSize();
    EXPECT_EQ(before, 11);
    Defaults::shared().setString(QStringLiteral("sidebar.size"), QStringLiteral("large"));
    view_test::drain();
    EXPECT_EQ(item(QStringLiteral("sidebarTitle"))->property("font").value<QFont>().pixelSize(), 13);
    Defaults::shared().setString(QStringLiteral("theme.appearance"), QStringLiteral("light"));
    view_test::drain();
    EXPECT_EQ(window->color(), QColor(0xF5F0E6));
}

} // namespace
