/*
 * Tests the theme as the running interface sees it, from a stored setting through the Theme
 * singleton and SceneColors to QML items and grabbed pixels. Tests that change settings write to
 * the shared defaults through ScopedDefaults, since Theme follows those and outlives each test.
 * Once QML is loaded, view_test::drain() must run between a change and the checks, so that
 * bindings and windows have caught up. The remaining tests ask colorsFor directly or set Env on an
 * item, and so do not depend on what is stored.
 */
#include "ui/Environment.h"
#include "ui/SceneColors.h"
#include "ui/SystemColors.h"
#include "ui/Theme.h"

#include "core/Defaults.h"

#include "ViewTest.h"

#include <QQuickWindow>
#include <QSignalSpy>

namespace {

// Sets user defaults for one test and removes them afterwards.
class ScopedDefaults {
public:
    // Runs on every way out of a test, including an early return from a failed ASSERT. Keys are
    // removed, not put back to an earlier value, so the next test starts from the defaults.
    ~ScopedDefaults()
    {
        for (const QString &key : std::as_const(m_keys))
            Defaults::shared().remove(key);
    }
    void set(const char *key, const QJsonValue &value)
    {
        m_keys << QString::fromLatin1(key);
        Defaults::shared().setValue(QString::fromLatin1(key), value);
    }

private:
    // A key set several times is listed several times, and is then removed as often.
    QStringList m_keys;
};

class ThemeViewTest : public ViewTest {};

TEST(SystemColorsTest, ThemeColoursAreTheirBytesOver255)
{
    // 0x1A7639 splits into the bytes 26, 118 and 57. The number carries no alpha, and the colour
    // must still come out opaque.
    const QColor color = SystemColors::fromRgb(0x1A7639);
    EXPECT_FLOAT_EQ(color.redF(), 26 / 255.f);
    EXPECT_FLOAT_EQ(color.greenF(), 118 / 255.f);
    EXPECT_FLOAT_EQ(color.blueF(), 57 / 255.f);
    EXPECT_FLOAT_EQ(color.alphaF(), 1.f);
}

TEST_F(ThemeViewTest, TheStoredChoicesAreReadAndFollowed)
{
    ScopedDefaults defaults;
    Theme *theme = Theme::instance();
    // Neither word is a known raw value, so the theme must report its defaults, neutral and auto,
    // instead of echoing the stored text.
    defaults.set("theme.color", QStringLiteral("blue"));
    defaults.set("theme.appearance", QStringLiteral("system"));
    EXPECT_EQ(theme->themeColorText(), QStringLiteral("neutral"));
    EXPECT_EQ(theme->appearanceText(), QStringLiteral("auto"));
    EXPECT_EQ(theme->dark(), theme->systemDark());

    // The spy starts while the app follows the system, so the one change counted below is the
    // switch of appearance.
    QSignalSpy darkChanges(theme, &Theme::darkChanged);
    defaults.set("theme.color", QStringLiteral("gold"));
    // Chooses the opposite of the system's scheme, so the value flips whether the test machine is
    // light or dark.
    defaults.set("theme.appearance", theme->systemDark() ? QStringLiteral("light") : QStringLiteral("dark"));
    EXPECT_EQ(theme->themeColorText(), QStringLiteral("gold"));
    EXPECT_NE(theme->dark(), theme->systemDark());
    // Exactly one signal: setting the colour to gold must not announce a change of darkness.
    EXPECT_EQ(darkChanges.count(), 1);
    // Back to auto: the app follows the system again.
    defaults.set("theme.appearance", QStringLiteral("auto"));
    EXPECT_EQ(theme->dark(), theme->systemDark());
    EXPECT_EQ(theme->title(QStringLiteral("ocean")), QStringLiteral("Ocean"));
    EXPECT_EQ(theme->swatchKind(QStringLiteral("mint")), QStringLiteral("gradient"));
    EXPECT_EQ(theme->swatchColors(QStringLiteral("ocean")), QVariantList{QColor(0x2F7FC1)});
}

TEST_F(ThemeViewTest, ASceneWindowAppliesTheStoredThemeToItsContent)
{
    ScopedDefaults defaults;
    // Stored before the window is loaded, so the first colours it shows are already the themed
    // ones.
    defaults.set("theme.color", QStringLiteral("fern"));
    defaults.set("theme.appearance", QStringLiteral("light"));
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
AppWindow {
    objectName: "window"
    Rectangle { objectName: "card"; color: Env.colors.card; width: 50; height: 50 }
    TextField { objectName: "field"; y: 60 }
}
)");
    auto *window = qobject_cast<QQuickWindow *>(root());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->color(), QColor(0xF4F6EF));
    EXPECT_EQ(property(QStringLiteral("card"), "color").value<QColor>(), QColor(0xFAFBF7));
    // The point (25, 25) is the middle of the 50 by 50 card, away from its edges. Reading the
    // pixel proves that the colour was painted, not only set as a property.
    EXPECT_EQ(grab().pixelColor(25, 25), QColor(0xFAFBF7));

    // A change in the settings redraws open windows at once.
    defaults.set("theme.appearance", QStringLiteral("dark"));
    // Handles the pending updates first; the window colour and the grabbed picture are read only
    // after that.
    view_test::drain();
    EXPECT_EQ(window->color(), QColor(0x141814));
    EXPECT_EQ(grab().pixelColor(25, 25), QColor(0x1C211C));
    defaults.set("theme.color", QStringLiteral("neutral"));
    view_test::drain();
    // The appearance is still dark here, so neutral gives its fixed dark canvas and not a system
    // colour.
    EXPECT_EQ(window->color(), QColor(0x121214));
}

TEST_F(ThemeViewTest, TheAppearanceReachesItemsInATreeAndItemsTakenOutOfIt)
{
    ScopedDefaults defaults;
    defaults.set("theme.appearance", QStringLiteral("light"));
    loadSource(R"(
import QtQuick
import Vantle.Ui
Item {
    Item { Item { objectName: "deep"; property bool dark: Env.dark } }
    Item { objectName: "leaving"; property bool dark: Env.dark }
}
)");
    QQuickItem *leaving = item(QStringLiteral("leaving"));
    ASSERT_NE(leaving, nullptr);
    // Out of the tree, the item reads the app's appearance itself.
    leaving->setParent(nullptr);
    // setParent above ended the QObject ownership and this call takes the item out of the visual
    // tree. Nothing owns it after that, which is why the test deletes it at the end.
    leaving->setParentItem(nullptr);
    EXPECT_FALSE(property(QStringLiteral("deep"), "dark").toBool());
    EXPECT_FALSE(leaving->property("dark").toBool());
    defaults.set("theme.appearance", QStringLiteral("dark"));
    view_test::drain();
    // This item sits two levels below the root and nothing between them sets Env, so the change
    // has to travel down the tree.
    EXPECT_TRUE(property(QStringLiteral("deep"), "dark").toBool());
    EXPECT_TRUE(leaving->property("dark").toBool());
    delete leaving;
}

TEST_F(ThemeViewTest, NeutralSurfacesUseTheSystemColours)
{
    Theme *theme = Theme::instance();
    // The arguments are colour, dark and increased contrast.
    SceneColors *light = theme->colorsFor(ThemeColor::neutral, false, false);
    SceneColors *dark = theme->colorsFor(ThemeColor::neutral, true, false);
    const QPalette lightSystem = SystemColors::palette(false);
    // Clear surfaces are checked by their alpha alone, as the other channels of an invisible
    // colour do not matter.
    EXPECT_EQ(light->canvas().alpha(), 0);
    EXPECT_EQ(light->sidebar().alpha(), 0);
    EXPECT_EQ(light->windowBackground(), lightSystem.color(QPalette::Window));
    // With increased contrast the light window takes the palette's Base colour instead of Window.
    // The dark window below stays at 0x121214 either way.
    EXPECT_EQ(theme->colorsFor(ThemeColor::neutral, false, true)->windowBackground(), lightSystem.color(QPalette::Base));
    EXPECT_EQ(dark->windowBackground(), QColor(0x121214));
    EXPECT_EQ(theme->colorsFor(ThemeColor::neutral, true, true)->windowBackground(), QColor(0x121214));
    EXPECT_EQ(light->onAccent(), QColor(Qt::white));
    // The neutral bubble is the accent at 15 percent, so the expected value is built from the
    // accent in use and not from a fixed number.
    QColor bubble = light->accent();
    bubble.setAlphaF(0.15f);
    EXPECT_EQ(light->bubble(), bubble);
    EXPECT_EQ(dark->sidebarTint(), QColor::fromRgbF(0, 0, 0, 0.38f));
    EXPECT_TRUE(dark->hidesScrollBackground());
    EXPECT_FALSE(light->hidesScrollBackground());
    // The system palettes of both schemes are dark and light as asked.
    EXPECT_TRUE(SystemColors::isDark(SystemColors::palette(true)));
    EXPECT_FALSE(SystemColors::isDark(SystemColors::palette(false)));
}

TEST_F(ThemeViewTest, ThemedSceneColours)
{
    SceneColors *ocean = Theme::instance()->colorsFor(ThemeColor::ocean, false, false);
    QColor tint(0xE4ECF0);
    tint.setAlphaF(0.72f);
    EXPECT_EQ(ocean->sidebarTint(), tint);
    EXPECT_EQ(ocean->text(), QColor(0x182128));
    // The highlight of selected text is ocean's light accent.
    EXPECT_EQ(ocean->highlight(), QColor(0x1B68A8));
    EXPECT_EQ(ocean->base(), QColor(0xFCFDFD));
    SceneColors *mint = Theme::instance()->colorsFor(ThemeColor::mint, true, false);
    // Mint in dark keeps two greens apart: the darker 0x12843E for controls and the brighter
    // 0x27A551 for accent fills.
    EXPECT_EQ(mint->control(), QColor(0x12843E));
    EXPECT_EQ(mint->accentFill(), QColor(0x27A551));
}

TEST_F(ThemeViewTest, CanvasesAndTints)
{
    // Env is set on the root item, so the three children take ocean in light whatever the settings
    // or the system say.
    loadSource(R"(
import QtQuick
import Vantle.Ui
Item {
    width: 300; height: 100
    Env.themeColor: "ocean"
    Env.dark: false
    SolidCanvas { objectName: "solid"; width: 100; height: 100 }
    CanvasBackground { objectName: "canvas"; x: 100; width: 100; height: 100 }
    SidebarTint { objectName: "tint"; x: 200; width: 100; height: 100 }
}
)");
    // Both canvases must come out in the same colour, ocean's light window colour.
    EXPECT_EQ(property(QStringLiteral("solid"), "color").value<QColor>(), QColor(0xEEF3F5));
    EXPECT_EQ(property(QStringLiteral("canvas"), "color").value<QColor>(), QColor(0xEEF3F5));
    EXPECT_TRUE(property(QStringLiteral("canvas"), "hidesScrollBackground").toBool());
    // The tint stays see-through when it reaches the item. The tolerance allows for rounding,
    // since QColor stores alpha as an integer.
    EXPECT_NEAR(property(QStringLiteral("tint"), "color").value<QColor>().alphaF(), 0.72, 0.01);
}

} // namespace
