// The reply view: native reply text that replaces only its tail while the reply streams, quote
// bars, tables, QR code blocks and the question asked before a link leaves the app.

#include "chat/reply/LinkPrompt.h"
#include "chat/reply/views/MarkdownFonts.h"
#include "chat/reply/views/ReplyLinks.h"

#include "ViewTest.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

class ReplyViewTest : public ViewTest {
protected:
    QObject *loadReply(const QString &text, int width = 600)
    {
        QObject *view = load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ReplyView"),
                             {{QStringLiteral("text"), text}, {QStringLiteral("width"), width}}, QSize(width, 900));
        settle();
        return view;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QTextDocument *document(QObject *edit) const
    {
        auto *quick = edit->property("textDocument").value<QQuickTextDocument *>();
        return quick ? quick->textDocument() : nullptr;
    }
    ReplyLinks *links()
    {
        return engine().singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks"));
    }
};

TEST_F(ReplyViewTest, AStreamingReplyReplacesOnlyItsTailAndKeepsTheSelection)
{
    QString text = QStringLiteral("The first paragraph settles early and stays put.\n\n");
    QObject *view = loadReply(text);
    ASSERT_TRUE(view);
    QObject *edit = find(QStringLiteral("replyText"));
    ASSERT_TRUE(edit);
    QTextDocument *doc = document(edit);
    ASSERT_TRUE(doc);
    const int settled = int(doc->toPlainText().indexOf(QStringLiteral("stays")));
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, 4), Q_ARG(int, 9));
    ASSERT_EQ(edit->property("selectedText").toString(), QStringLiteral("first"));

    qsizetype earliest = doc->characterCount();
    QObject::connect(doc, &QTextDocument::contentsChange, doc,
                     [&](int position, int, int) { earliest = std::min<qsizetype>(earliest, position); });
    const QString more = QStringLiteral("Then the agent keeps **writing** a second paragraph, twenty bytes at a time, "
                                        "with a [link](https://example.com) in it.");
    for (qsizetype at = 0; at < more.size(); at += 20) {
        text += more.mid(at, 20);
        view->setProperty("text", text);
        settle();
    }
    EXPECT_GT(earliest, settled);
    EXPECT_EQ(edit->property("selectedText").toString(), QStringLiteral("first"));
    EXPECT_TRUE(doc->toPlainText().endsWith(QStringLiteral("with a link in it.")));
    EXPECT_GT(edit->property("filler").value<QObject *>()->property("rebuiltFrom").toInt(), settled);

    // A change inside settled text replaces from there on.
    view->setProperty("text", QStringLiteral("Another start.\n\n") + more);
    settle();
    EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("Another start.")));
    EXPECT_EQ(edit->property("filler").value<QObject *>()->property("rebuiltFrom").toInt(), 0);
}

TEST_F(ReplyViewTest, NestedQuotesDrawABarPerLevel)
{
    ASSERT_TRUE(loadReply(QStringLiteral("Before.\n\n> outer\n>\n> > inner\n\nAfter.")));
    const QList<QObject *> bars = view_test::findAll(root(), QStringLiteral("quoteBar"));
    ASSERT_GE(bars.size(), 3); // one bar for "outer", two for "inner"
    QSet<double> xs;
    for (QObject *bar : bars) {
        xs.insert(bar->property("x").toDouble());
        EXPECT_GT(bar->property("height").toDouble(), 0);
        EXPECT_DOUBLE_EQ(bar->property("width").toDouble(), 3);
    }
    EXPECT_EQ(xs.size(), 2);
}

TEST_F(ReplyViewTest, ATableFillsTheReplyWithAFullRuleUnderItsHeader)
{
    ASSERT_TRUE(loadReply(QStringLiteral("| Name | Size |\n|:--|--:|\n| a | 1 |\n| b | 22 |\n"), 600));
    const QList<QObject *> cells = view_test::findAll(root(), QStringLiteral("tableCell"));
    ASSERT_EQ(cells.size(), 6);
    EXPECT_EQ(cells[0]->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(cells[2]->property("font").value<QFont>().weight(), QFont::Normal);
    EXPECT_EQ(cells[3]->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
    EXPECT_EQ(cells[2]->property("leaf").toString().right(6), QStringLiteral(".r1.c0"));
    const double filled = cells[0]->property("width").toDouble() + cells[1]->property("width").toDouble() + 16;
    EXPECT_NEAR(filled, 600, 0.5);
    const QList<QObject *> rules = view_test::findAll(root(), QStringLiteral("tableRule"));
    QList<double> opacities;
    for (QObject *rule : rules)
        if (qobject_cast<QQuickItem *>(rule)->isVisible())
            opacities << rule->property("opacity").toDouble();
    EXPECT_EQ(opacities, (QList<double>{1.0, 0.5}));
    EXPECT_FALSE(property(QStringLiteral("tableScroll"), "interactive").toBool());
}

TEST_F(ReplyViewTest, AQrFenceShowsItsCodeAndAnOverLongOneFallsBackToCode)
{
    ASSERT_TRUE(loadReply(QStringLiteral("```qr label=\"Staging\"\n\nhttps://example.com/login\n```")));
    EXPECT_TRUE(visible(QStringLiteral("qrImage")));
    EXPECT_EQ(text(QStringLiteral("qrLabel")), QStringLiteral("Staging"));
    EXPECT_EQ(text(QStringLiteral("qrText")), QStringLiteral("https://example.com/login"));

    ASSERT_TRUE(loadReply(QStringLiteral("```qr\n") + QString(1001, u'x') + QStringLiteral("\n```")));
    EXPECT_FALSE(find(QStringLiteral("qrImage")));
    EXPECT_TRUE(visible(QStringLiteral("qrTooLong")));
}

TEST_F(ReplyViewTest, OnlyWebAndMailLinksOpenWithoutAQuestion)
{
    QList<QUrl> opened;
    links()->setSystemOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    QObject *view = loadSource(R"(
import QtQuick
import Vantle.Reply
import Vantle.Transcript
Item {
    width: 640; height: 480
    function openLink(link) { return reply.openLink(link) }
    ReplyView { id: reply; width: 600; text: "See [docs](https://example.com)." }
    LinkPrompt {}
}
)");
    ASSERT_TRUE(view);
    QVariant done;
    QMetaObject::invokeMethod(view, "openLink", Q_RETURN_ARG(QVariant, done), Q_ARG(QVariant, QStringLiteral("https://example.com")));
    EXPECT_EQ(done.toString(), QStringLiteral("system"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com"))});
    EXPECT_FALSE(visible(QStringLiteral("linkPrompt")));

    QMetaObject::invokeMethod(view, "openLink", Q_RETURN_ARG(QVariant, done), Q_ARG(QVariant, QStringLiteral("ssh://box")));
    settle();
    EXPECT_EQ(done.toString(), QStringLiteral("ask"));
    EXPECT_TRUE(property(QStringLiteral("linkPrompt"), "visible").toBool());
    EXPECT_TRUE(text(QStringLiteral("linkPromptMessage")).contains(QStringLiteral("ssh://box")));
    click(QStringLiteral("linkPromptCancel"));
    settle();
    EXPECT_FALSE(links()->prompt()->asking());
    EXPECT_EQ(opened.size(), 1);

    QMetaObject::invokeMethod(view, "openLink", Q_RETURN_ARG(QVariant, done), Q_ARG(QVariant, QStringLiteral("ssh://box")));
    settle();
    click(QStringLiteral("linkPromptOpen"));
    settle();
    EXPECT_EQ(opened.last(), QUrl(QStringLiteral("ssh://box")));
    links()->setSystemOpener([](const QUrl &) { return true; });
}

TEST_F(ReplyViewTest, FindMarksAreRedrawnWhenTheTextChangesAtTheSameLength)
{
    const QVariantMap marks{{QStringLiteral("query"), QStringLiteral("needle")},
                            {QStringLiteral("currentLeaf"), QStringLiteral("out")},
                            {QStringLiteral("currentOrdinal"), 0}};
    QObject *edit = load(QStringLiteral("Vantle.Transcript"), QStringLiteral("TranscriptText"),
                         {{QStringLiteral("text"), QStringLiteral("needle and hay")},
                          {QStringLiteral("leaf"), QStringLiteral("out")}});
    ASSERT_TRUE(edit);
    edit->setProperty("marks", marks);
    settle();
    QObject *highlighter = edit->property("highlighter").value<QObject *>();
    ASSERT_TRUE(highlighter);
    EXPECT_EQ(highlighter->property("currentPosition").toInt(), 0);
    // Same length, the match moved: the marks follow it.
    edit->setProperty("text", QStringLiteral("hay and needle"));
    settle();
    EXPECT_EQ(highlighter->property("currentPosition").toInt(), 8);
    EXPECT_EQ(highlighter->property("matchCount").toInt(), 1);
    // Same length, no match any more.
    edit->setProperty("text", QStringLiteral("hay and hay!!!"));
    settle();
    EXPECT_EQ(highlighter->property("matchCount").toInt(), 0);
    EXPECT_EQ(highlighter->property("currentPosition").toInt(), -1);
}

} // namespace

TEST(MarkdownFonts, FollowTheZoom)
{
    EXPECT_EQ(MarkdownFonts::heading(1, 1.5).pointSize, 27);
    EXPECT_EQ(MarkdownFonts::heading(2, 1.5).pointSize, 27);
    EXPECT_EQ(MarkdownFonts::heading(3, 1.5).pointSize, 21);
    EXPECT_EQ(MarkdownFonts::heading(5, 1.0).pointSize, 14);
    EXPECT_TRUE(MarkdownFonts::heading(1, 1.0).semibold);
    // At exactly 1 the callout style's own font, which follows the system's text size; at any
    // other zoom a fixed size from the callout size.
    const MarkdownFonts::Font standard = MarkdownFonts::code(1.0);
    EXPECT_TRUE(standard.styleFont && standard.monospaced);
    const MarkdownFonts::Font zoomed = MarkdownFonts::code(1.5);
    EXPECT_FALSE(zoomed.styleFont);
    EXPECT_DOUBLE_EQ(zoomed.pointSize, standard.pointSize * 1.5);
}
