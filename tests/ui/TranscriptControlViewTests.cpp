// The small controls beside transcript content: capsule buttons, the wide disclosure, the working
// spinner and the pulsing icon.

#include "ui/Environment.h"

#include "ViewTest.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class TranscriptControlTest : public ViewTest {};

TEST_F(TranscriptControlTest, CapsulesDropTheirTitlesWhereTheContainerAsks)
{
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import Vantle.Ui
Column {
    width: 400
    property int clicks: 0
    CapsuleButton { objectName: "full"; title: "Copy"; systemImage: "doc.on.doc"; onClicked: parent.clicks++ }
    Item {
        objectName: "iconsOnly"
        Env.capsuleIconsOnly: true
        width: 400; height: 28
        CapsuleButton { objectName: "icon"; title: "Copy"; systemImage: "doc.on.doc" }
    }
    CapsuleButton { objectName: "narrow"; width: 80; title: "A rather long title for a capsule"; systemImage: "doc.on.doc" }
}
)"));
    QQuickItem *full = item(QStringLiteral("full"));
    QQuickItem *icon = item(QStringLiteral("icon"));
    ASSERT_TRUE(full && icon);
    EXPECT_EQ(full->height(), 28);
    EXPECT_EQ(icon->height(), 28);
    // Icon only: at least 18 points for the symbol and 10 on each side.
    EXPECT_EQ(icon->implicitWidth(), 38);
    EXPECT_GT(full->implicitWidth(), 38);
    EXPECT_EQ(icon->property("title").toString(), QStringLiteral("Copy"));
    auto *iconTitle = icon->findChild<QQuickItem *>(QStringLiteral("capsuleTitle"));
    ASSERT_NE(iconTitle, nullptr);
    EXPECT_FALSE(iconTitle->isVisible());
    // A long title is cut to the width on one line; the capsule stays 28 points high.
    QQuickItem *narrow = item(QStringLiteral("narrow"));
    auto *narrowTitle = narrow->findChild<QQuickItem *>(QStringLiteral("capsuleTitle"));
    EXPECT_LE(narrowTitle->x() + narrowTitle->width(), 80 - 10 + 0.5);
    EXPECT_EQ(narrow->height(), 28);
    // A click in a corner, outside the pill, still counts.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, full->mapToScene(QPointF(1, 1)).toPoint());
    EXPECT_EQ(root()->property("clicks").toInt(), 1);
}

TEST_F(TranscriptControlTest, TheWholeRowOfAWideDisclosureTogglesIt)
{
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
WideDisclosure {
    width: 500
    title: "Thinking"
    Label { objectName: "body"; text: "inside" }
}
)"));
    QQuickItem *toggle = item(QStringLiteral("disclosureToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(visible(QStringLiteral("body")));
    // Far right of the row, away from the chevron and the title.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, toggle->mapToScene(QPointF(480, 5)).toPoint());
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("body")));
    EXPECT_TRUE(root()->property("expanded").toBool());
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, toggle->mapToScene(QPointF(480, 5)).toPoint());
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("body")));
}

TEST_F(TranscriptControlTest, SpinnerAndPulsingIcon)
{
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import Vantle.Ui
Row {
    WorkingSpinner { objectName: "spinner"; font.pixelSize: 20 }
    PulsingIcon { objectName: "still"; systemName: "circle.fill"; screenshotMode: true }
    PulsingIcon { objectName: "calm"; systemName: "circle.fill"; Env.reduceMotion: true }
}
)"));
    QQuickItem *spinner = item(QStringLiteral("spinner"));
    ASSERT_NE(spinner, nullptr);
    // One em space of the text beside it.
    EXPECT_GT(spinner->implicitWidth(), 10);
    EXPECT_LT(spinner->implicitWidth(), 30);
    auto *still = item(QStringLiteral("still"))->findChild<QQuickItem *>(QStringLiteral("pulsingSymbol"));
    EXPECT_DOUBLE_EQ(still->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(still->scale(), 1.0);
    auto *calm = item(QStringLiteral("calm"))->findChild<QQuickItem *>(QStringLiteral("pulsingSymbol"));
    EXPECT_DOUBLE_EQ(calm->scale(), 1.0);
}

} // namespace
