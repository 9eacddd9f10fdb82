// The Markdown block views: chunks and blocks with their find keys, list markers by depth and
// kind, quotes, rules, the zoom, find marks in one block, and the reply setting that chooses them.

#include "TranscriptViewFixture.h"

#include "core/Defaults.h"

#include <QFont>

namespace {

class MarkdownViewTest : public TranscriptViewTest {
protected:
    QObject *show(const QByteArray &markdown)
    {
        return loadSource(R"(
import QtQuick
import Vantle.Ui
import Vantle.Transcript
Item {
    width: 600
    height: 1200
    Env.markdownZoom: 1.5
    property alias markdown: md
    MarkdownText { id: md; objectName: "md"; width: 600; text: ")"
                              + markdown + R"(" }
}
)",
                          QSize(600, 1200));
    }
    QStringList shownMarkers() const
    {
        QStringList out;
        for (QObject *marker : view_test::findAll(root(), QStringLiteral("listMarker")))
            if (qobject_cast<QQuickItem *>(marker)->isVisible())
                out << marker->property("text").toString();
        return out;
    }
    QObject *paragraphWithLeaf(const QString &leaf) const
    {
        for (QObject *p : view_test::findAll(root(), QStringLiteral("markdownParagraph")))
            if (p->property("leaf").toString() == leaf)
                return p;
        return nullptr;
    }
};

TEST_F(MarkdownViewTest, BlocksCarryTheirKeysMarkersAndZoom)
{
    ASSERT_TRUE(
        show(R"(# Title\nThe needle is here.\n\n- one\n  - two\n    - three\n      - four\n\n1. [x] done\n\n> - quoted\n\n---)"));
    view_test::drain();
    // The heading and the paragraph are the first chunk's two blocks.
    QObject *heading = find(QStringLiteral("markdownHeading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->property("leaf").toString(), QStringLiteral("c0.b0"));
    EXPECT_EQ(heading->property("font").value<QFont>().pixelSize(), 27) << "18 points at zoom 1.5";
    QObject *paragraph = paragraphWithLeaf(QStringLiteral("c0.b1"));
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->property("font").value<QFont>().pixelSize(), 21);
    EXPECT_TRUE(paragraph->property("text").toString().contains(QStringLiteral("needle")));
    // Nested bullets by depth, a fourth level like the third; the task box of the ordered list;
    // a list inside a quote at the top is at depth 0.
    EXPECT_EQ(shownMarkers(),
              (QStringList{QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA\uFE0E"),
                           QStringLiteral("\u25AA\uFE0E"), QStringLiteral("\u2022")}));
    QObject *box = find(QStringLiteral("taskBox"));
    ASSERT_TRUE(box);
    bool boxShown = false;
    for (QObject *b : view_test::findAll(root(), QStringLiteral("taskBox")))
        if (qobject_cast<QQuickItem *>(b)->isVisible()) {
            boxShown = true;
            EXPECT_EQ(b->property("name").toString(), QStringLiteral("checkmark.square.fill"));
        }
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(paragraphWithLeaf(QStringLiteral("c1.b0.i0.b1.i0.b1.i0.b1.i0.b0"))) << "the fourth level's text";
    EXPECT_TRUE(paragraphWithLeaf(QStringLiteral("c3.b0.b0.i0.b0"))) << "the quoted item's text";
    EXPECT_TRUE(find(QStringLiteral("quoteBar")));
    EXPECT_TRUE(find(QStringLiteral("markdownRule")));

    // Find marks light the matches of the block they name.
    root()
        ->property("markdown")
        .value<QObject *>()
        ->setProperty("marks",
                      QVariantMap{{QStringLiteral("query"), QStringLiteral("needle")},
                                  {QStringLiteral("currentLeaf"), QStringLiteral("c0.b1")},
                                  {QStringLiteral("currentOrdinal"), 0}});
    view_test::drain();
    QObject *highlighter = paragraph->property("filler").value<QObject *>()->property("highlighter").value<QObject *>();
    ASSERT_TRUE(highlighter);
    EXPECT_EQ(highlighter->property("matchCount").toInt(), 1);

    // An empty text draws nothing.
    root()->property("markdown").value<QObject *>()->setProperty("text", QString());
    view_test::drain();
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("markdownParagraph")).isEmpty());
}

TEST_F(MarkdownViewTest, RepliesUseTheBlockViewsWhileTheNativeTextIsOff)
{
    const TranscriptItem reply = AgentMessageItem{QStringLiteral("agent:md"), QStringLiteral("Plain *words*."), Date()};
    Defaults::shared().setBool(QStringLiteral("replies.textKit"), false);
    ASSERT_TRUE(loadItem(reply, QSize(700, 300)));
    EXPECT_TRUE(find(QStringLiteral("markdownText")));
    EXPECT_FALSE(find(QStringLiteral("reply")));
    Defaults::shared().remove(QStringLiteral("replies.textKit"));
    view_test::drain();
    EXPECT_TRUE(find(QStringLiteral("reply")));
    EXPECT_FALSE(find(QStringLiteral("markdownText")));
}

} // namespace
