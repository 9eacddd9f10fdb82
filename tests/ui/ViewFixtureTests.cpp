/*
 * Loads two small QML documents through the view fixture and checks what the fixture tells about
 * them. The first one has three broken bindings, and the warnings gathered while it loads are
 * searched for the expected phrases. The second one has named items, whose text, visibility,
 * lookup and clicks are read back by object name.
 */
#include "ViewTest.h"

namespace {

// The fixture itself: QML warnings are caught for the test that caused them (which then fails
// in TearDown; these tests take them first to look at them).
class ViewFixtureTest : public ViewTest {};

bool anyContains(const QStringList &warnings, const char *text)
{
    for (const QString &warning : warnings)
        if (warning.contains(QLatin1String(text)))
            return true;
    return false;
}

TEST_F(ViewFixtureTest, CatchesUndefinedNamesTypeErrorsAndBindingLoops)
{
    // The faults sit in bindings, which fail when evaluated and not when parsed, so the load
    // itself still succeeds.
    ASSERT_TRUE(loadSource(R"(
import QtQuick
Item {
    width: 100
    property int count: noSuchName.length
    property int number: { const o = {}; return o.a.b }
    Item { objectName: "loop"; width: height; height: width + 1 }
}
)"));
    const QStringList warnings = view_test::takeWarnings();
    EXPECT_TRUE(anyContains(warnings, "noSuchName is not defined")) << qPrintable(warnings.join(u'\n'));
    EXPECT_TRUE(anyContains(warnings, "TypeError")) << qPrintable(warnings.join(u'\n'));
    EXPECT_TRUE(anyContains(warnings, "Binding loop")) << qPrintable(warnings.join(u'\n'));
}

TEST_F(ViewFixtureTest, ReadsWhatAPersonSees)
{
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 200; height: 100
    property int clicks: 0
    Button { objectName: "button"; text: "Press"; onClicked: parent.clicks++ }
    Label { objectName: "hidden"; text: "secret"; visible: false; y: 50 }
    Item { visible: false; Label { objectName: "inHidden"; text: "inner" } }
}
)"));
    EXPECT_EQ(text(QStringLiteral("button")), QStringLiteral("Press"));
    EXPECT_TRUE(visible(QStringLiteral("button")));
    EXPECT_FALSE(visible(QStringLiteral("hidden")));
    // This label sets nothing itself; it is its parent that is hidden, so the effective visibility
    // counts.
    EXPECT_FALSE(visible(QStringLiteral("inHidden")));
    EXPECT_EQ(find(QStringLiteral("none")), nullptr);
    click(QStringLiteral("button"));
    EXPECT_EQ(root()->property("clicks").toInt(), 1);
}

} // namespace
