/*
 * Loads small QML scenes and checks how values set through the attached Env object travel down to
 * the items below. A value is looked up separately from its neighbours, so an item can take its
 * colour from one ancestor and its scale from another. The tests change, reset and reparent at run
 * time, then read the result both from C++ through Environment::of and from QML bindings, since a
 * binding also depends on the change being notified.
 */
#include "ui/Environment.h"
#include "ui/SceneColors.h"
#include "ui/model/PaneLayoutState.h"

#include "ViewTest.h"

#include <QQuickItem>

namespace {

class EnvironmentTest : public ViewTest {};

// Works for items that set no Env value themselves, such as "leaf"; what comes back then answers
// with inherited values.
Environment *env(QObject *object)
{
    return Environment::of(object);
}

TEST_F(EnvironmentTest, ChildrenReadTheNearestContainerThatSetAValue)
{
    loadSource(R"(
import QtQuick
import Vantle.Ui
Item {
    objectName: "root"
    Env.themeColor: "fern"
    Env.chatTextScale: 1.5
    Item {
        objectName: "middle"
        Item {
            objectName: "inner"
            Env.themeColor: "ocean"
            Env.markdownBlockKey: "c0.b3"
            Env.markdownListDepth: 2
            Rectangle {
                objectName: "leaf"; color: Env.colors.card; property real scale_: Env.chatTextScale
                property string key: Env.markdownBlockKey; property int depth: Env.markdownListDepth
            }
        }
        Rectangle { objectName: "sibling"; color: Env.colors.card }
    }
}
)");
    // "inner" overrides the colour but not the scale, so the leaf reads ocean from its parent and
    // 1.5 from the root two levels further up.
    EXPECT_EQ(env(find(QStringLiteral("leaf")))->themeColor(), QStringLiteral("ocean"));
    EXPECT_EQ(env(find(QStringLiteral("sibling")))->themeColor(), QStringLiteral("fern"));
    EXPECT_EQ(property(QStringLiteral("leaf"), "scale_").toDouble(), 1.5);
    EXPECT_EQ(property(QStringLiteral("leaf"), "key").toString(), QStringLiteral("c0.b3"));
    EXPECT_EQ(property(QStringLiteral("leaf"), "depth").toInt(), 2);
    // Values nobody set have their defaults.
    Environment *middle = env(find(QStringLiteral("middle")));
    EXPECT_EQ(middle->sidebarScale(), 1.0);
    EXPECT_EQ(middle->markdownZoom(), 1.0);
    EXPECT_EQ(middle->markdownBlockKey(), QString());
    EXPECT_EQ(middle->markdownListDepth(), 0);
    EXPECT_EQ(middle->paneLayout(), nullptr);

    // A change at the top reaches every reader below that does not set its own.
    env(find(QStringLiteral("root")))->setThemeColor(QStringLiteral("rose"));
    view_test::drain();
    EXPECT_EQ(env(find(QStringLiteral("sibling")))->themeColor(), QStringLiteral("rose"));
    EXPECT_EQ(env(find(QStringLiteral("leaf")))->themeColor(), QStringLiteral("ocean"));
    // The scene never sets dark, so the test reads the starting value and picks the expected card
    // colour to match, instead of assuming a light or dark setting.
    const bool dark = env(find(QStringLiteral("sibling")))->dark();
    EXPECT_EQ(property(QStringLiteral("sibling"), "color").value<QColor>(),
              Environment::of(find(QStringLiteral("sibling")))->colors()->card());
    EXPECT_EQ(property(QStringLiteral("sibling"), "color").value<QColor>(), QColor(dark ? 0x251A1C : 0xFBF6F5));

    // Resetting the inner value makes it inherit again.
    env(find(QStringLiteral("inner")))->resetThemeColor();
    view_test::drain();
    EXPECT_EQ(env(find(QStringLiteral("leaf")))->themeColor(), QStringLiteral("rose"));

    // Each change reaches the readers below in its own value, one after the other, and a value
    // set in between stops it there.
    Environment *root = env(find(QStringLiteral("root")));
    root->setChatTextScale(2.0);
    // Flipping relative to the value read earlier guarantees a real change, whichever setting the
    // test started with.
    root->setDark(!dark);
    root->setMarkdownBlockKey(QStringLiteral("c9"));
    view_test::drain();
    EXPECT_EQ(property(QStringLiteral("leaf"), "scale_").toDouble(), 2.0);
    EXPECT_EQ(env(find(QStringLiteral("sibling")))->dark(), !dark);
    EXPECT_EQ(property(QStringLiteral("sibling"), "color").value<QColor>(), QColor(!dark ? 0x251A1C : 0xFBF6F5));
    EXPECT_EQ(env(find(QStringLiteral("sibling")))->markdownBlockKey(), QStringLiteral("c9"));
    // "inner" holds its own key, so the root's c9 stops there, while "sibling", which has nothing
    // in between, receives it.
    EXPECT_EQ(property(QStringLiteral("leaf"), "key").toString(), QStringLiteral("c0.b3"));
    // There is no container above the root to inherit from, so the reset gives the default 1.0 and
    // not the 1.5 from the source.
    root->resetChatTextScale();
    view_test::drain();
    EXPECT_EQ(property(QStringLiteral("leaf"), "scale_").toDouble(), 1.0);
}

TEST_F(EnvironmentTest, OutsideAThemedRootTheThemeIsNeutral)
{
    loadSource("import QtQuick\nItem { objectName: \"alone\" }");
    EXPECT_EQ(env(find(QStringLiteral("alone")))->themeColor(), QStringLiteral("neutral"));
    EXPECT_FALSE(env(find(QStringLiteral("alone")))->colors()->hasPalette());
}

TEST_F(EnvironmentTest, ABindingToUndefinedLeavesTheInheritedValue)
{
    // QML resets a resettable property when its binding yields undefined. With sized false,
    // "sizing" therefore holds no value of its own and "row" sees the root's 2; with sized true it
    // sees 0.5. The switch back checks that the override is really dropped.
    loadSource(R"(
import QtQuick
import Vantle.Ui
Item {
    objectName: "root"
    property bool sized: false
    Env.sidebarScale: 2
    Item {
        objectName: "sizing"
        Env.sidebarScale: parent.sized ? 0.5 : undefined
        Item { objectName: "row" }
    }
}
)");
    EXPECT_EQ(env(find(QStringLiteral("row")))->sidebarScale(), 2.0);
    root()->setProperty("sized", true);
    view_test::drain();
    EXPECT_EQ(env(find(QStringLiteral("row")))->sidebarScale(), 0.5);
    root()->setProperty("sized", false);
    view_test::drain();
    EXPECT_EQ(env(find(QStringLiteral("row")))->sidebarScale(), 2.0);
}

TEST_F(EnvironmentTest, MovingAnItemChangesWhatItInherits)
{
    loadSource(R"(
import QtQuick
import Vantle.Ui
Item {
    Item { objectName: "fern"; Env.themeColor: "fern" }
    Item { objectName: "plum"; Env.themeColor: "plum"
        Item { objectName: "moving" }
    }
}
)");
    QQuickItem *moving = item(QStringLiteral("moving"));
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(env(moving)->themeColor(), QStringLiteral("plum"));
    // setParentItem changes the visual parent and leaves the QObject parent alone, so inheritance
    // has to follow the visual tree. The new value is expected at once, without draining events
    // first.
    moving->setParentItem(item(QStringLiteral("fern")));
    EXPECT_EQ(env(moving)->themeColor(), QStringLiteral("fern"));
}

TEST_F(EnvironmentTest, PopupContentInheritsFromWhereThePopupIsShown)
{
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
Item {
    width: 400; height: 300
    Item {
        objectName: "container"
        Env.themeColor: "sand"
        Env.sidebarScale: 3
        Popup {
            objectName: "popup"
            Label { objectName: "inside"; text: Env.themeColor + " " + Env.sidebarScale }
        }
    }
}
)");
    // A Popup is not an Item, so it is fetched as a plain QObject and opened by method name. Once
    // open, its content sits under the window's overlay, and visual parents alone would no longer
    // lead to "container".
    QObject *popup = find(QStringLiteral("popup"));
    ASSERT_NE(popup, nullptr);
    QMetaObject::invokeMethod(popup, "open");
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("inside")), QStringLiteral("sand 3"));
}

TEST_F(EnvironmentTest, PaneLayoutStateReachesTheChat)
{
    loadSource(R"(
import QtQuick
import Vantle.Ui
Item {
    PaneLayoutState { id: layout; objectName: "layout" }
    Env.paneLayout: layout
    Item { objectName: "chat"; property string preset: Env.paneLayout ? Env.paneLayout.presetText : "none" }
}
)");
    // A fresh state has no preset, which reads as "custom". After restore() the binding must
    // already show the new text, as no events are drained in between.
    EXPECT_EQ(property(QStringLiteral("chat"), "preset").toString(), QStringLiteral("custom"));
    auto *state = qobject_cast<PaneLayoutState *>(find(QStringLiteral("layout")));
    ASSERT_NE(state, nullptr);
    state->restore(QStringLiteral("paneOnly"));
    EXPECT_EQ(property(QStringLiteral("chat"), "preset").toString(), QStringLiteral("paneOnly"));
}

} // namespace
