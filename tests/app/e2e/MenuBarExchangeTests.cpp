// The menu bar of the running app, clicked as a person clicks it: on the window system the app
// runs on, whose pointer hovers the titles the clicks land on.

#include "AppWindowTest.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

class MenuBarExchangeTest : public AppWindowTest {
protected:
    void TearDown() override
    {
        pictureOnFailure("vantle-e2e-menus");
        AppWindowTest::TearDown();
    }
    QQuickWindow *window() const { return main.window(); }
    // The title in the menu bar of the menu named `name`, and that menu.
    QQuickItem *title(const char *name) const
    {
        for (QQuickItem *item : window()->findChildren<QQuickItem *>()) {
            const QObject *menu = item->inherits("QQuickMenuBarItem") ? item->property("menu").value<QObject *>() : nullptr;
            if (menu && menu->objectName() == QLatin1String(name))
                return item;
        }
        return nullptr;
    }
    static QObject *menuOf(QQuickItem *title) { return title->property("menu").value<QObject *>(); }
    static bool isOpen(QQuickItem *title) { return menuOf(title)->property("visible").toBool(); }
    static QPoint centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    void moveTo(QPoint point) const
    {
        QTest::mouseMove(window(), point);
        main.frame();
    }
    void clickTitle(QQuickItem *title) const
    {
        moveTo(centre(title));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre(title));
        main.frame();
    }
    bool waitFor(const std::function<bool()> &condition) const
    {
        for (int i = 0; i < 100 && !condition(); ++i)
            QTest::qWait(20);
        return condition();
    }
};

TEST_F(MenuBarExchangeTest, AClickOnAMenuTitleAfterEscapeOpensThatMenu)
{
    start();
    ASSERT_NE(window(), nullptr);
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QQuickItem *file = title("fileMenu");
    QQuickItem *edit = title("editMenu");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(edit, nullptr);
    QQuickItem *search = main.item(QStringLiteral("search"));
    ASSERT_NE(search, nullptr);

    // Escape with the pointer still on the title, and with it gone into the menu's items.
    for (const bool intoItems : {false, true}) {
        SCOPED_TRACE(intoItems ? "pointer in the items" : "pointer on the title");
        search->forceActiveFocus();
        clickTitle(file);
        ASSERT_TRUE(waitFor([&] { return isOpen(file); }));
        if (intoItems) {
            auto *items = menuOf(file)->property("contentItem").value<QQuickItem *>();
            ASSERT_NE(items, nullptr);
            moveTo(items->mapToScene(QPointF(items->width() / 2, 12)).toPoint());
        }
        QTest::keyClick(window(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !isOpen(file); }));
        // The keyboard is back in the field that had it.
        EXPECT_TRUE(search->hasActiveFocus());

        clickTitle(edit);
        EXPECT_TRUE(waitFor([&] { return isOpen(edit); }));
        EXPECT_FALSE(isOpen(file));
        // A second click on its title closes it again.
        clickTitle(edit);
        EXPECT_TRUE(waitFor([&] { return !isOpen(edit); }));
        moveTo(QPoint(window()->width() / 2, window()->height() / 2));
    }
}

// Escape in a submenu closes that submenu only.
TEST_F(MenuBarExchangeTest, EscapeInASubmenuLeavesItsMenuOpen)
{
    // The offscreen platform opens no submenu under the pointer; scripts/e2e runs this under X.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "a submenu opens under the pointer only on a windowing system";
    start();
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QQuickItem *edit = title("editMenu");
    ASSERT_NE(edit, nullptr);
    clickTitle(edit);
    ASSERT_TRUE(waitFor([&] { return isOpen(edit); }));
    QObject *find = nullptr;
    for (QObject *child : menuOf(edit)->findChildren<QObject *>())
        if (child->objectName() == QLatin1String("findMenu"))
            find = child;
    ASSERT_NE(find, nullptr);
    // The pointer on its item opens it.
    QQuickItem *findItem = nullptr;
    for (QQuickItem *item : window()->findChildren<QQuickItem *>())
        if (item->inherits("QQuickMenuItem") && item->property("subMenu").value<QObject *>() == find)
            findItem = item;
    ASSERT_NE(findItem, nullptr);
    moveTo(centre(findItem));
    ASSERT_TRUE(waitFor([&] { return find->property("visible").toBool(); }));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !find->property("visible").toBool(); }));
    main.frame();
    EXPECT_TRUE(isOpen(edit));
}

} // namespace
