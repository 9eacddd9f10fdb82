/*
 * Loads small QML scenes built from the Vantle.Ui controls and checks them from outside, through
 * item properties, simulated clicks and keys, the clipboard and the pixels of a grabbed image. A
 * test loads its scene first and then finds items by objectName, so those names tie the QML text
 * to the C++ below it. After a change made while the scene is up, the tests mostly call
 * view_test::drain() before they read the result. The clipboard and the shared Defaults outlive a
 * single test, so the fixture clears what the tests leave there. The copy tests run on a manual
 * clock, which lets them step over waits of seconds and minutes at once.
 */
#include "ui/Symbol.h"
#include "ui/SystemPasteboard.h"
#include "ui/model/SymbolTable.h"

#include "core/Clock.h"
#include "core/Defaults.h"

#include "ViewTest.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// Adds to ViewTest the cleaning of process-wide state, so that the tests can run in any order.
class ControlViewTest : public ViewTest {
protected:
    void TearDown() override
    {
        // A copied text or secret would otherwise still be on the clipboard when the next test
        // reads it.
        QGuiApplication::clipboard()->clear();
        // These are the two keys the sizing tests write. Removing them returns later tests to
        // unset preferences; a test that writes another key has to add it here.
        for (const char *key : {"chat.textSize", "sidebar.size"})
            Defaults::shared().remove(QString::fromLatin1(key));
        ViewTest::TearDown();
    }
};

// Counts the pixels of an area that pass the test. The area is in image pixels while the scenes
// are laid out in item units, so the callers rely on the two matching one to one.
int countPixels(const QImage &image, const QRect &area, const std::function<bool(QColor)> &test)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. QRect(20, 15,
    // 10, 8) covers x 20 to 29 and y 15 to 22, which is 80 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

TEST_F(ControlViewTest, SymbolsAreDrawnInTheirTint)
{
    loadSource(R"(
import QtQuick
import Vantle.Ui
Rectangle {
    width: 200; height: 60; color: "white"
    Symbol { objectName: "copy"; name: "doc.on.doc"; color: "#ff0000"; size: 40 }
    Symbol { objectName: "unknown"; x: 50; name: "no.such.thing"; color: "#0000ff"; size: 40 }
    Symbol { objectName: "logo"; x: 100; name: "logo:debian"; color: "#00aa00"; size: 40 }
}
)");
    const QImage image = grab();
    // The limits leave room for blended edge pixels but keep out the white background, whose green
    // and blue are both 255.
    const auto reddish = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    const auto blueish = [](QColor c) { return c.blue() > 200 && c.red() < 80; };
    const auto other = [](QColor c) { return c.green() > c.red() + 60 && c.green() > c.blue() + 60; };
    // A lower bound and not an exact count, because the number of covered pixels depends on the
    // picture and on how its edges are smoothed.
    EXPECT_GT(countPixels(image, QRect(0, 0, 40, 40), reddish), 50);
    EXPECT_EQ(countPixels(image, QRect(0, 0, 40, 40), blueish), 0);
    // An unknown name still draws: the neutral picture.
    EXPECT_EQ(property(QStringLiteral("unknown"), "file").toString(), SymbolTable::fallbackFile());
    EXPECT_GT(countPixels(image, QRect(50, 0, 40, 40), blueish), 50);
    // A logo is framed a tenth larger than a symbol.
    EXPECT_DOUBLE_EQ(item(QStringLiteral("logo"))->implicitWidth(), 44);
    // The same size of 40 gives 40 here and 44 for the logo above, so the extra tenth belongs to
    // logos and not to the size property.
    EXPECT_DOUBLE_EQ(item(QStringLiteral("copy"))->implicitWidth(), 40);
    EXPECT_GT(countPixels(image, QRect(100, 0, 44, 44), other), 100);
}

// Symbols of one picture share what is drawn of it only at the same size and tint.
TEST_F(ControlViewTest, SymbolsOfOnePictureKeepTheirOwnTintAndSize)
{
    loadSource(R"(
import QtQuick
import Vantle.Ui
Rectangle {
    width: 200; height: 60; color: "white"
    Symbol { objectName: "first"; name: "doc.on.doc"; color: "#ff0000"; size: 40 }
    Symbol { objectName: "second"; x: 50; name: "doc.on.doc"; color: "#0000ff"; size: 40 }
    Symbol { objectName: "small"; x: 100; name: "doc.on.doc"; color: "#ff0000"; size: 20 }
}
)");
    const auto reddish = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    const auto blueish = [](QColor c) { return c.blue() > 200 && c.red() < 80; };
    // Red and blue symbols of one picture are on screen together here. If the drawn result were
    // shared by picture alone, the second would show the first one's red.
    QImage image = grab();
    EXPECT_GT(countPixels(image, QRect(50, 0, 40, 40), blueish), 50);
    EXPECT_EQ(countPixels(image, QRect(50, 0, 40, 40), reddish), 0);
    // The small one is drawn, within its own size.
    EXPECT_GT(countPixels(image, QRect(100, 0, 20, 20), reddish), 10);
    // Rows 21 to 39 lie below the small symbol, which ends at 20. Red here would mean it was drawn
    // at the size of the first one.
    EXPECT_EQ(countPixels(image, QRect(100, 21, 40, 19), reddish), 0);
    // A new tint after it was drawn is drawn.
    item(QStringLiteral("first"))->setProperty("color", QColor(QStringLiteral("#0000ff")));
    // The earlier grab is a snapshot and can't show the new tint, so a second one is needed.
    image = grab();
    EXPECT_GT(countPixels(image, QRect(0, 0, 40, 40), blueish), 50);
    EXPECT_EQ(countPixels(image, QRect(0, 0, 40, 40), reddish), 0);
}

// Scaling by 3 from the top left puts a point (x, y) of the icon at (3x, 3y) in the scene, which
// gives the small outline an interior large enough to sample. The second icon is sampled at the
// same place, moved right by its x of 100.
TEST_F(ControlViewTest, PaneLayoutIconsDrawTheirBlock)
{
    loadSource(R"(
import QtQuick
import Vantle.Ui
Rectangle {
    width: 200; height: 60; color: "white"
    PaneLayoutIcon { layout: "chatOnly"; color: "black"; scale: 3; transformOrigin: Item.TopLeft }
    PaneLayoutIcon { x: 100; layout: "paneOnly"; color: "black"; scale: 3; transformOrigin: Item.TopLeft }
}
)");
    const QImage image = grab();
    const auto dark = [](QColor c) { return c.lightness() < 100; };
    // The middle of the outline is empty for Chat Only and filled for Pane Only.
    EXPECT_EQ(countPixels(image, QRect(20, 15, 10, 8), dark), 0);
    // 80 is the whole 10 by 8 area, so a block with a gap in it fails too.
    EXPECT_EQ(countPixels(image, QRect(120, 15, 10, 8), dark), 80);
}

TEST_F(ControlViewTest, CopyButtonCopiesAndConfirms)
{
    // Time stands still until advanceSeconds is called, so the label can't change back while the
    // checks on Copied are running.
    ScopedManualClock time;
    load(QStringLiteral("Vantle.Ui"), QStringLiteral("CopyButton"),
         {{QStringLiteral("title"), QStringLiteral("Copy Command")},
          {QStringLiteral("text"), QStringLiteral("sudo apt install vantled")}});
    EXPECT_EQ(text(QStringLiteral("label")), QStringLiteral("Copy Command"));
    EXPECT_EQ(property(QStringLiteral("label"), "systemImage").toString(), QStringLiteral("doc.on.doc"));
    click(QStringLiteral("copyButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sudo apt install vantled"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The concealed format marks secrets, so an ordinary copy must go out without it.
    EXPECT_FALSE(data->hasFormat(QString::fromLatin1(SystemPasteboard::concealedType)));
    EXPECT_EQ(text(QStringLiteral("label")), QStringLiteral("Copied"));
    EXPECT_EQ(property(QStringLiteral("label"), "systemImage").toString(), QStringLiteral("checkmark"));
    // Two seconds is the whole length of the confirmation; after it the label takes its title
    // back.
    time.clock.advanceSeconds(2);
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("label")), QStringLiteral("Copy Command"));
    // A plain copy is left on the clipboard.
    time.clock.advanceSeconds(120);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sudo apt install vantled"));
}

// The sensitive property is what sets this apart from the plain copy above: it adds the marking
// formats to the clipboard data and starts the one-minute wait.
TEST_F(ControlViewTest, ASecretIsConcealedAndClearedAfterAMinute)
{
    ScopedManualClock time;
    load(QStringLiteral("Vantle.Ui"), QStringLiteral("CopyButton"),
         {{QStringLiteral("title"), QStringLiteral("Copy")},
          {QStringLiteral("text"), QStringLiteral("ABCD-EFGH-IJKL")},
          {QStringLiteral("sensitive"), true}});
    click(QStringLiteral("copyButton"));
    // The clipboard owns this object and may drop it when its contents change, so it is read in
    // full before the clock moves on.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("ABCD-EFGH-IJKL"));
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(SystemPasteboard::concealedType)));
    EXPECT_EQ(data->data(QString::fromLatin1(SystemPasteboard::concealedType)), QByteArray());
    // A second mark next to the concealed type: this format has to carry the word secret as its
    // data.
    EXPECT_EQ(data->data(QString::fromLatin1(SystemPasteboard::passwordManagerHint)), QByteArrayLiteral("secret"));
    // Both sides of the limit are checked: at 59 seconds the secret is still there, and at 60 it
    // is gone.
    time.clock.advanceSeconds(59);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABCD-EFGH-IJKL"));
    time.clock.advanceSeconds(1);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(ControlViewTest, FormFieldShowsItsLabelPlainAndItsValueFixedWidth)
{
    load(QStringLiteral("Vantle.Ui"), QStringLiteral("FormField"),
         {{QStringLiteral("label"), QStringLiteral("<b>Recovery Code</b>")},
          {QStringLiteral("prompt"), QStringLiteral("XXXX-XXXX-XXXX-…")},
          {QStringLiteral("monospaced"), true}});
    QQuickItem *label = item(QStringLiteral("label"));
    QQuickItem *field = item(QStringLiteral("field"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(text(QStringLiteral("label")), QStringLiteral("<b>Recovery Code</b>"));
    // The text property holds the tags whatever the format is, so the comparison above can't tell
    // whether they are rendered. PlainText is what makes them show as typed.
    EXPECT_EQ(label->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("XXXX-XXXX-XXXX-…"));
    // Asks the system for its fixed-width family, since the name differs from one machine to
    // another.
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(field->property("font").value<QFont>().family(), fixed);
    EXPECT_NE(label->property("font").value<QFont>().family(), fixed);

    // Every keystroke goes to the caller.
    QSignalSpy edits(root(), SIGNAL(edited(QString)));
    // Keys sent to the window go to the item that has the focus, so without this the field would
    // receive nothing.
    field->forceActiveFocus();
    QTest::keyClick(window(), 'a');
    QTest::keyClick(window(), 'b');
    view_test::drain();
    ASSERT_EQ(edits.count(), 2);
    // The signal carries the whole text so far and not the last key: the second one brings ab, not
    // b.
    EXPECT_EQ(edits.at(1).at(0).toString(), QStringLiteral("ab"));
    EXPECT_EQ(root()->property("text").toString(), QStringLiteral("ab"));

    // Changed after loading, to check that the font follows the property and isn't just chosen
    // once.
    root()->setProperty("monospaced", false);
    EXPECT_NE(field->property("font").value<QFont>().family(), fixed);
}

TEST_F(ControlViewTest, ChoicesAndSwitchesShowTheKeyboardAndRadioChoicesTakeTheArrows)
{
    loadSource(R"(
import QtQuick
import QtQuick.Layouts
import Vantle.Ui
ColumnLayout {
    property int chosen: 0
    property var steps: []
    ThemedRadioButton { objectName: "first"; checked: parent.chosen === 0; onStep: delta => parent.steps = parent.steps.concat([delta]) }
    ThemedRadioButton { objectName: "second"; checked: parent.chosen === 1 }
    ThemedSwitch { objectName: "toggle"; text: "On" }
}
)");
    // True when the named control holds exactly one focusRing and it is visible; a control with
    // none or with several reads as false.
    const auto ringIn = [&](const char *name) {
        const QList<QObject *> rings = view_test::findAll(item(QString::fromLatin1(name)), QStringLiteral("focusRing"));
        return rings.size() == 1 && rings.first()->property("visible").toBool();
    };
    EXPECT_FALSE(ringIn("first"));
    // The reason matters: focus that arrives by Tab counts as keyboard focus, the case in which
    // the ring has to show.
    item(QStringLiteral("first"))->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringIn("first"));
    EXPECT_FALSE(ringIn("toggle"));
    // The handler records the step and leaves chosen at 0, so the first button keeps the focus and
    // receives the four keys in turn.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left})
        QTest::keyClick(window(), key);
    QList<int> steps;
    for (const QVariant &step : root()->property("steps").toList())
        steps << step.toInt();
    // Down and Right step forward by 1, Up and Left back by 1, in the order the keys were sent.
    EXPECT_EQ(steps, (QList<int>{1, 1, -1, -1}));
    item(QStringLiteral("toggle"))->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringIn("toggle"));
    EXPECT_FALSE(ringIn("first"));
}

// The content starts at 200 by 100, smaller than the sheet in both directions, so the sheet's own
// width and minimum height decide. Later it grows past the minimum, and then the content decides
// the height.
TEST_F(ControlViewTest, SheetChromeKeepsItsWidthAndMinimumHeight)
{
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
SheetChrome {
    objectName: "sheet"
    title: "settings.title"
    sheetWidth: 460
    minimumHeight: 380
    Rectangle { objectName: "content"; implicitWidth: 200; implicitHeight: 100 }
}
)",
               QSize(800, 900));
    QQuickItem *sheet = qobject_cast<QQuickItem *>(root());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->implicitWidth(), 460);
    EXPECT_EQ(sheet->implicitHeight(), 380);
    EXPECT_EQ(text(QStringLiteral("title")), QStringLiteral("settings.title"));
    QQuickItem *title = item(QStringLiteral("title"));
    EXPECT_EQ(title->property("leftPadding").toDouble(), 20);
    EXPECT_EQ(title->property("topPadding").toDouble(), 16);
    // Title and content sit together, centred in the height, the content right under the title.
    QQuickItem *content = item(QStringLiteral("content"));
    const QPointF titleTop = title->mapToItem(sheet, QPointF(0, 0));
    const QPointF contentTop = content->mapToItem(sheet, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(contentTop.y(), titleTop.y() + title->height());
    // The space left over is split evenly above and below. With a title 40 high, (380 - 40 - 100)
    // / 2 would put the title at 120; the tolerance allows for rounding to half a pixel.
    EXPECT_NEAR(titleTop.y(), (380 - title->height() - 100) / 2, 0.5);

    content->setProperty("implicitHeight", 600);
    view_test::drain();
    // Title and content now need more than 380, so the sheet grows to their sum while its width
    // stays at 460.
    EXPECT_NEAR(sheet->implicitHeight(), title->height() + 600, 0.5);
    EXPECT_EQ(sheet->implicitWidth(), 460);
    EXPECT_FALSE(visible(QStringLiteral("scrollEdge")));
}

TEST_F(ControlViewTest, SheetChromeFadesRowsScrolledUnderTheTitle)
{
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
SheetChrome {
    title: "Add Server"
    sheetWidth: 560
    minimumHeight: 460
    fillsHeight: true
    Flickable {
        objectName: "form"
        contentHeight: 2000
        clip: true
    }
}
)",
               QSize(800, 600));
    EXPECT_FALSE(visible(QStringLiteral("scrollEdge")));
    // With fillsHeight the form takes what the title leaves of the 460. Its 2000 of content is far
    // taller than that, so there is something to scroll.
    EXPECT_NEAR(item(QStringLiteral("form"))->height(), 460 - item(QStringLiteral("title"))->height(), 0.5);
    // Moves the content straight to a scrolled position, with no wheel or drag, since the edge has
    // to follow contentY however it was changed.
    find(QStringLiteral("form"))->setProperty("contentY", 100);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("scrollEdge")));
}

// A form inside a column of the sheet (the Set Up sheet's) names itself as what scrolls: its rows
// fade under the title too, and stay clipped to the form.
TEST_F(ControlViewTest, SheetChromeFadesAFormNamedAsItsScroller)
{
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
SheetChrome {
    title: "Set Up box"
    sheetWidth: 560
    minimumHeight: 460
    fillsHeight: true
    scroller: form
    ColumnLayout {
        ThemedForm {
            id: form
            objectName: "form"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Item { implicitHeight: 2000; Layout.fillWidth: true }
        }
    }
}
)",
               QSize(800, 600));
    EXPECT_FALSE(visible(QStringLiteral("scrollEdge")));
    EXPECT_TRUE(item(QStringLiteral("form"))->clip());
    // The form isn't the object that scrolls: contentY belongs to its contentItem, so the position
    // is set there.
    auto *flick = find(QStringLiteral("form"))->property("contentItem").value<QObject *>();
    ASSERT_TRUE(flick);
    flick->setProperty("contentY", 100);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("scrollEdge")));
}

TEST_F(ControlViewTest, PopoverGoesBelowItsAnchorOrAboveWhenThereIsNoRoom)
{
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
Item {
    width: 600; height: 400
    property alias anchorY: anchor.y
    Rectangle { id: anchor; objectName: "anchor"; x: 250; y: 50; width: 100; height: 20 }
    Popover {
        objectName: "popover"
        anchorItem: anchor
        Rectangle { objectName: "popoverContent"; implicitWidth: 176; implicitHeight: 76 }
    }
}
)",
               QSize(600, 400));
    QObject *popover = find(QStringLiteral("popover"));
    ASSERT_NE(popover, nullptr);
    QMetaObject::invokeMethod(popover, "open");
    view_test::drain();
    EXPECT_EQ(popover->property("edge").toString(), QStringLiteral("bottom"));
    // The anchor ends at 50 + 20 = 70, and a gap of 6 puts the popover at 76.
    EXPECT_DOUBLE_EQ(popover->property("y").toDouble(), 76);
    // The anchor's centre is at 250 + 50 = 300. An x of 200 centres a popover 200 wide, which is
    // the content's 176 plus 24 of frame.
    EXPECT_DOUBLE_EQ(popover->property("x").toDouble(), 200);
    EXPECT_TRUE(visible(QStringLiteral("popoverContent")));

    // Escape has to close it, and the next open then starts from a closed popover with the anchor
    // in its new place.
    QTest::keyClick(window(), Qt::Key_Escape);
    view_test::drain();
    EXPECT_FALSE(popover->property("visible").toBool());

    root()->setProperty("anchorY", 360);
    QMetaObject::invokeMethod(popover, "open");
    view_test::drain();
    EXPECT_EQ(popover->property("edge").toString(), QStringLiteral("top"));
    // Below the anchor it would run from 386 to 486, past the window's 400. Above, the gap of 6
    // and the height of 100 (76 of content plus 24) give 254.
    EXPECT_DOUBLE_EQ(popover->property("y").toDouble(), 360 - 6 - 100);
}

// Env values are inherited down the item tree: fern reaches the first two buttons, while the inner
// Item sets neutral for the third. One scene therefore shows a themed button beside two that must
// not be themed.
TEST_F(ControlViewTest, PrimaryButtonsTakeTheThemesAccentFill)
{
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
Item {
    width: 400; height: 200
    property int presses: 0
    Env.themeColor: "fern"
    Env.dark: false
    ThemedPrimaryButton { objectName: "create"; text: "Create"; isDefault: true; onClicked: parent.presses++ }
    ThemedPrimaryButton { objectName: "delete"; y: 50; text: "Delete"; destructive: true; isDefault: true }
    Item {
        Env.themeColor: "neutral"
        ThemedPrimaryButton { objectName: "plain"; y: 100; text: "Done" }
    }
}
)");
    QQuickItem *create = item(QStringLiteral("create"));
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->property("themed").toBool());
    const QImage image = grab();
    // Sampled 3 in from the left edge at mid-height, which is inside the fill but clear of the
    // label. QColor built from a bare RGB number is opaque, so it can equal a grabbed pixel.
    EXPECT_EQ(image.pixelColor(create->mapToScene(QPointF(3, create->height() / 2)).toPoint()), QColor(0x1D7F3E));
    EXPECT_EQ(create->findChild<QObject *>(QStringLiteral("label"))->property("color").value<QColor>(), QColor(Qt::white));
    // Destructive, or under neutral: the system's prominent button in the scene's accent.
    for (const char *name : {"delete", "plain"}) {
        QQuickItem *button = item(QString::fromLatin1(name));
        EXPECT_FALSE(button->property("themed").toBool()) << name;
        EXPECT_NE(image.pixelColor(button->mapToScene(QPointF(3, button->height() / 2)).toPoint()), QColor(0x1D7F3E)) << name;
    }

    // Return presses the themed default button only.
    window()->requestActivate();
    view_test::drain();
    QTest::keyClick(window(), Qt::Key_Return);
    view_test::drain();
    // Create's handler is the one that counts. Delete is marked as default too, so exactly 1 shows
    // that Return reached Create, and once.
    EXPECT_EQ(root()->property("presses").toInt(), 1);
}

TEST_F(ControlViewTest, SegmentsAreTintedWithTheControlColour)
{
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
Item {
    width: 400; height: 100
    Env.themeColor: "mint"
    Env.dark: true
    property var chosen
    ThemedSegments {
        objectName: "segments"
        model: [{ "value": "small", "text": "Small" }, { "value": "large", "text": "<i>Large</i>" }]
        currentValue: "small"
        onActivated: value => parent.chosen = value
    }
}
)");
    EXPECT_TRUE(property(QStringLiteral("segment0"), "selected").toBool());
    EXPECT_FALSE(property(QStringLiteral("segment1"), "selected").toBool());
    // The click reports the value through activated. The handler just stores it in chosen, and
    // currentValue stays small, so the first segment is still the selected one when the image is
    // grabbed.
    click(QStringLiteral("segment1"));
    EXPECT_EQ(root()->property("chosen").toString(), QStringLiteral("large"));
    const QImage image = grab();
    QQuickItem *first = item(QStringLiteral("segment0"));
    EXPECT_EQ(image.pixelColor(first->mapToScene(QPointF(4, first->height() / 2)).toPoint()), QColor(0x12843E));
    QQuickItem *second = item(QStringLiteral("segment1"));
    // The unselected segment is sampled at the same inset, to show that the tint marks the
    // selection and isn't the colour of the whole control.
    EXPECT_NE(image.pixelColor(second->mapToScene(QPointF(4, second->height() / 2)).toPoint()), QColor(0x12843E));
}

TEST_F(ControlViewTest, ChatTextSizingScalesOnlyAwayFromStandard)
{
    // The scene sets both scales to 2, a value the control doesn't produce itself, so a reading of
    // 2 shows that the outer value came through untouched.
    const QByteArray source = R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
Item {
    Env.chatTextScale: 2
    Env.markdownZoom: 2
    ChatTextSizing {
        objectName: "sizing"
        Label { objectName: "text"; text: "x"; property real scale_: Env.chatTextScale; property real zoom: Env.markdownZoom }
    }
}
)";
    // Written before the scene is loaded, to check that the stored size is picked up at the start;
    // the later change checks that it is followed while running.
    Defaults::shared().setString(QStringLiteral("chat.textSize"), QStringLiteral("large"));
    loadSource(source);
    // About 1.14, which replaces the outer 2. Multiplying the two would give about 2.29.
    EXPECT_DOUBLE_EQ(property(QStringLiteral("text"), "scale_").toDouble(), 8.0 / 7.0);
    EXPECT_DOUBLE_EQ(property(QStringLiteral("text"), "zoom").toDouble(), 8.0 / 7.0);
    EXPECT_EQ(property(QStringLiteral("text"), "font").value<QFont>().pixelSize(), 15);

    Defaults::shared().setString(QStringLiteral("chat.textSize"), QStringLiteral("standard"));
    view_test::drain();
    // Standard doesn't mean a scale of 1: the control steps aside and the outer 2 applies again.
    EXPECT_DOUBLE_EQ(property(QStringLiteral("text"), "scale_").toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(property(QStringLiteral("text"), "zoom").toDouble(), 2.0);
}

TEST_F(ControlViewTest, SidebarSizingSetsTheScaleOfSmallAndLargeRows)
{
    Defaults::shared().setString(QStringLiteral("sidebar.size"), QStringLiteral("small"));
    loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
Item {
    Env.sidebarScale: 3
    SidebarSizing {
        objectName: "sizing"
        Item { objectName: "row"; property real scale_: Env.sidebarScale }
    }
}
)");
    // 11 / 13 is about 0.85 and takes the place of the outer 3, where a product would be about
    // 2.54.
    EXPECT_DOUBLE_EQ(property(QStringLiteral("row"), "scale_").toDouble(), 11.0 / 13.0);
    EXPECT_EQ(property(QStringLiteral("sizing"), "rowSize").toString(), QStringLiteral("small"));
    Defaults::shared().setString(QStringLiteral("sidebar.size"), QStringLiteral("medium"));
    view_test::drain();
    // Medium sets no scale of its own, so the row sees the outer 3. Small and large are the sizes
    // that override it.
    EXPECT_DOUBLE_EQ(property(QStringLiteral("row"), "scale_").toDouble(), 3.0);
    Defaults::shared().setString(QStringLiteral("sidebar.size"), QStringLiteral("large"));
    view_test::drain();
    EXPECT_DOUBLE_EQ(property(QStringLiteral("row"), "scale_").toDouble(), 15.0 / 13.0);
}

TEST_F(ControlViewTest, OutsideTextIsShownAsItIs)
{
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
ThemedForm {
    width: 400; height: 300
    SymbolLabel { objectName: "label"; title: "<b>web-1</b> & co"; systemImage: "server.rack" }
    ContentUnavailable { objectName: "empty"; title: "<i>None</i>"; systemImage: "archivebox"; description: "a <br> b" }
}
)"));
    // Both controls name their inner labels this way, so the search goes through the whole tree by
    // objectName and checks each label it finds.
    for (const char *name : {"title", "description"}) {
        QList<QObject *> labels = root()->findChildren<QObject *>(QString::fromLatin1(name));
        // Without this, a renamed label would leave the loop below with nothing to check and the
        // test would still pass.
        ASSERT_FALSE(labels.isEmpty()) << name;
        for (QObject *label : labels)
            EXPECT_EQ(label->property("textFormat").toInt(), Qt::PlainText) << name;
    }
    EXPECT_EQ(text(QStringLiteral("label")), QStringLiteral("<b>web-1</b> & co"));
    EXPECT_TRUE(visible(QStringLiteral("empty")));
}

} // namespace
