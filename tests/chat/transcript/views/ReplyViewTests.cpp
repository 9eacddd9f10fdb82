// The reply view: native reply text that replaces only its tail while the reply streams, quote
// bars, tables, QR code blocks and the question asked before a link leaves the app.

#include "chat/reply/LinkPrompt.h"
#include "chat/reply/MarkdownText.h"
#include "chat/reply/ReplyBuildTask.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyPiecesCache.h"
#include "chat/reply/ReplyRun.h"
#include "chat/reply/views/MarkdownFonts.h"
#include "chat/reply/views/ReplyLinkClicks.h"
#include "chat/reply/views/ReplyLinks.h"
#include "chat/transcript/views/ReplyData.h"
#include "chat/transcript/views/ReplyTextDocument.h"
#include "chat/transcript/views/TranscriptRules.h"
#include "chat/transcript/views/ValueRefs.h"
#include "core/Clock.h"

#include "ViewTest.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMap>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>

#include <gtest/gtest.h>

namespace {

class ReplyViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // The module's singletons exist once a component has imported it.
        ASSERT_TRUE(loadSource("import QtQuick\nimport Vantle.Reply\nItem {}"));
    }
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
    // A growing reply of `text`, 600 wide.
    QObject *loadGrowing(const QString &text)
    {
        return load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ReplyView"),
                    {{QStringLiteral("text"), text}, {QStringLiteral("width"), 600}, {QStringLiteral("growing"), true}},
                    QSize(600, 900));
    }
    // From now on, what is made in the background is made only when the test says so.
    QQmlIncubationController &incubateByHand()
    {
        engine().setIncubationController(&m_byHand);
        return m_byHand;
    }
    void TearDown() override
    {
        if (engine().incubationController() == &m_byHand)
            engine().setIncubationController(nullptr);
        ViewTest::TearDown();
    }
    QTextDocument *document(QObject *edit) const
    {
        auto *quick = edit->property("textDocument").value<QQuickTextDocument *>();
        return quick ? quick->textDocument() : nullptr;
    }
    // The table a table's text holds, and the text and a character's format in one of its cells.
    QTextTable *tableOf(QObject *edit) const
    {
        QTextDocument *doc = edit ? document(edit) : nullptr;
        const QList<QTextFrame *> frames = doc ? doc->rootFrame()->childFrames() : QList<QTextFrame *>();
        return frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.first());
    }
    static QString cellText(QTextTable *table, int row, int column)
    {
        const QTextTableCell cell = table->cellAt(row, column);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    }
    static QTextCharFormat charFormatIn(QTextTable *table, int row, int column, int offset = 0)
    {
        QTextCursor cursor(table->document());
        cursor.setPosition(table->cellAt(row, column).firstPosition() + offset + 1);
        return cursor.charFormat();
    }
    // The sideways scroll bars of a table.
    QList<QQuickItem *> tableScrollBars() const
    {
        QList<QQuickItem *> bars;
        if (auto *scroll = item(QStringLiteral("tableScroll")))
            for (QQuickItem *child : scroll->childItems())
                if (child->inherits("QQuickScrollBar"))
                    bars << child;
        return bars;
    }
    ReplyLinks *links() { return engine().singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks")); }
    // The rectangles drawn behind the reply's text runs on one layer ("bars" or "pressed"), in
    // the window's coordinates.
    QList<QRectF> drawn(const char *layer) const
    {
        QList<QRectF> rects;
        for (QObject *found : view_test::findAll(root(), QStringLiteral("runRects"))) {
            auto *item = qobject_cast<QQuickItem *>(found);
            for (const QVariant &value : found->property(layer).toList()) {
                const QVariantMap r = value.toMap();
                rects << item->mapRectToScene(
                    QRectF(r.value(QStringLiteral("x")).toDouble(), r.value(QStringLiteral("y")).toDouble(),
                           r.value(QStringLiteral("width")).toDouble(), r.value(QStringLiteral("height")).toDouble()));
            }
        }
        return rects;
    }
    // The timing of the clicks on the links of a text run.
    static ReplyLinkClicks *clicksOf(QObject *run)
    {
        QObject *filler = run->property("filler").value<QObject *>();
        QObject *pointer = filler ? filler->property("pointer").value<QObject *>() : nullptr;
        return pointer ? pointer->property("clicks").value<ReplyLinkClicks *>() : nullptr;
    }
    // The timing of the clicks on the links of a table's text.
    static ReplyLinkClicks *tableClicks(QObject *edit)
    {
        QObject *pointer = edit->property("pointer").value<QObject *>();
        return pointer ? pointer->property("clicks").value<ReplyLinkClicks *>() : nullptr;
    }
    // The window point over the character at `position` of a text edit.
    QPoint pointAt(QObject *edit, int position) const
    {
        QRectF rect;
        QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
        const QPointF inside = rect.center() + QPointF(rect.width() > 0 ? 0 : 3, 0);
        return qobject_cast<QQuickItem *>(edit)->mapToScene(inside).toPoint();
    }

private:
    struct ByHand : QQmlIncubationController {
    } m_byHand;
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

// A reply is built off the main thread: while a build has not come, the view keeps what it
// showed, and once the build comes it shows the latest text (the builds of the versions before are
// dropped). Hostile text past the parser's budgets is shown as it is written.
TEST_F(ReplyViewTest, AReplyShowsItsLastBuildUntilTheNextComes)
{
    QObject *view = loadReply(QStringLiteral("The **first** version."));
    ASSERT_TRUE(view);
    QObject *data = find(QStringLiteral("replyData"));
    ASSERT_TRUE(data);
    const auto budget = ReplyBuildTask::waitBudget();
    const auto restore = qScopeGuard([budget] { ReplyBuildTask::setWaitBudget(budget); });
    ReplyBuildTask::setWaitBudget(std::chrono::microseconds(0));

    const auto texts = [&] {
        QStringList out;
        for (QObject *edit : view_test::findAll(root(), QStringLiteral("replyText")))
            out << edit->property("text").toString();
        return out.join(QLatin1Char('|'));
    };
    const QString hostile = QStringLiteral(">").repeated(20000) + QStringLiteral("a*").repeated(20000);
    for (const QString &text : {QStringLiteral("A second version."), QStringLiteral("A third version."), hostile}) {
        view->setProperty("text", text);
        EXPECT_TRUE(data->property("building").toBool());
        EXPECT_TRUE(texts().contains(QStringLiteral("first"))) << texts().toStdString();
    }
    ASSERT_TRUE(view_test::waitFor([&] { return !data->property("building").toBool(); }));
    settle();
    const QVariantList pieces = data->property("pieces").toList();
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0].toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("code"));
    EXPECT_EQ(MarkdownText::from(pieces[0].toMap().value(QStringLiteral("code"))), hostile);
    EXPECT_FALSE(texts().contains(QStringLiteral("first")));
}

// While a reply grows, its new pieces reach the view a few at a time and in order (a code block
// ends a step), so that no single turn of the event loop makes the views of a whole batch; once it
// stops growing, everything left is shown at once, unless that is many pieces.
TEST_F(ReplyViewTest, AGrowingReplyShowsItsNewPiecesAFewAtATimeInOrder)
{
    QString text;
    for (int i = 1; i <= 4; ++i)
        text += QStringLiteral("Section %1.\n\n---\n\n```\ncode %1\n```\n\n").arg(i);
    ASSERT_TRUE(load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ReplyView"),
                     {{QStringLiteral("text"), QStringLiteral("Section 1.")},
                      {QStringLiteral("width"), 600},
                      {QStringLiteral("growing"), true}},
                     QSize(600, 900)));
    QObject *data = find(QStringLiteral("replyData"));
    ASSERT_TRUE(data);
    root()->setProperty("text", text);
    auto *model = data->property("model").value<QAbstractItemModel *>();
    ASSERT_TRUE(model);
    const auto ids = [](const QVariantList &pieces) {
        QStringList out;
        for (const QVariant &piece : pieces)
            out << piece.toMap().value(QStringLiteral("id")).toString();
        return out;
    };
    const QStringList all = ids(data->property("pieces").toList());
    ASSERT_EQ(all.size(), 12);
    // Each step: the shown pieces are the reply's first ones, at most three more than before, and
    // a code block is the last one a step takes.
    QStringList shown;
    int steps = 0;
    for (int turn = 0; turn < 100 && shown.size() < all.size(); ++turn) {
        QStringList now;
        for (int i = 0; i < model->rowCount(); ++i)
            now << model->data(model->index(i, 0), Qt::UserRole).toMap().value(QStringLiteral("id")).toString();
        if (now != shown) {
            ASSERT_EQ(now, all.mid(0, now.size()));
            EXPECT_GT(now.size(), shown.size());
            EXPECT_LE(now.size() - shown.size(), 3);
            for (qsizetype i = shown.size(); i + 1 < now.size(); ++i)
                EXPECT_NE(model->data(model->index(int(i), 0), Qt::UserRole).toMap().value(QStringLiteral("kind")).toString(),
                          QStringLiteral("code"));
            shown = now;
            ++steps;
        }
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shown, all);
    EXPECT_GE(steps, 4);
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("replyText")).size(), 4);

    // The reply stops growing: the pieces of its last chunk are shown without waiting.
    root()->setProperty("text", text + QStringLiteral("Last.\n\n---\n\n```\nlast\n```\n\nEnd.\n"));
    root()->setProperty("growing", false);
    EXPECT_EQ(model->rowCount(), 16);

    // A settled reply that brings many new pieces at once (a long reply opened) shows them in
    // steps too, in order, until all are shown.
    QString longer;
    for (int i = 1; i <= 40; ++i)
        longer += QStringLiteral("Section %1.\n\n---\n\n```\nblock %1\n```\n\n").arg(i);
    root()->setProperty("text", longer);
    const QStringList every = ids(data->property("pieces").toList());
    ASSERT_EQ(every.size(), 120);
    EXPECT_LT(model->rowCount(), every.size());
    ASSERT_TRUE(view_test::waitFor([&] { return model->rowCount() == every.size(); }));
    QStringList last;
    for (int i = 0; i < model->rowCount(); ++i)
        last << model->data(model->index(i, 0), Qt::UserRole).toMap().value(QStringLiteral("id")).toString();
    EXPECT_EQ(last, every);
}

// A growing reply's code blocks are made in the background; until they are, no later piece is
// put below them (it would stand where the block is about to go).
TEST_F(ReplyViewTest, AGrowingReplyWaitsForItsCodeBlockBeforeShowingWhatFollows)
{
    // Incubation that runs only when the test says so.
    QQmlIncubationController &controller = incubateByHand();
    ASSERT_TRUE(loadGrowing(QStringLiteral("Before.")));
    QObject *data = find(QStringLiteral("replyData"));
    ASSERT_TRUE(data);
    auto *model = data->property("model").value<QAbstractItemModel *>();
    root()->setProperty("text", QStringLiteral("Before.\n\n```\nmade later\n```\n\nAfter.\n\n---\n\nEnd.\n"));
    ASSERT_EQ(data->property("pieces").toList().size(), 5);
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(20);
        EXPECT_EQ(model->rowCount(), 2) << "the text and the code block, still being made";
    }
    ASSERT_GT(controller.incubatingObjectCount(), 0);
    controller.incubateFor(5000);
    EXPECT_EQ(controller.incubatingObjectCount(), 0);
    EXPECT_TRUE(view_test::waitFor([&] { return model->rowCount() == 5; }));
}

// A growing reply's new text runs are made in the background too, each in its place; its first
// piece is made at once, so the reply has its height from the start.
TEST_F(ReplyViewTest, AGrowingReplyMakesItsNewRunsInTheBackground)
{
    QQmlIncubationController &controller = incubateByHand();
    ASSERT_TRUE(loadGrowing(QStringLiteral("First.")));
    ASSERT_EQ(view_test::findAll(root(), QStringLiteral("replyText")).size(), 1);
    EXPECT_GT(qobject_cast<QQuickItem *>(root())->height(), 0);
    root()->setProperty("text", QStringLiteral("First.\n\n---\n\nSecond.\n\n---\n\nThird.\n"));
    QTest::qWait(20);
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("replyText")).size(), 1) << "not made yet";
    ASSERT_GT(controller.incubatingObjectCount(), 0);
    // The runs' texts from the top down.
    const auto byPlace = [&] {
        QMap<double, QString> texts;
        for (QObject *run : view_test::findAll(root(), QStringLiteral("replyText"))) {
            auto *item = qobject_cast<QQuickItem *>(run);
            texts.insert(item->mapToItem(qobject_cast<QQuickItem *>(root()), QPointF()).y(), document(item)->toPlainText());
        }
        return texts.values();
    };
    // Each step starts making its runs only once the step before is made, however late it comes:
    // what is being made is made until the three runs stand in order, one under the other.
    const QStringList inOrder{QStringLiteral("First."), QStringLiteral("Second."), QStringLiteral("Third.")};
    EXPECT_TRUE(view_test::waitFor([&] {
        if (controller.incubatingObjectCount() > 0)
            controller.incubateFor(5000);
        return controller.incubatingObjectCount() == 0 && byPlace() == inOrder;
    })) << byPlace().join(QLatin1String(" | ")).toStdString();
}

// A growing reply's piece whose views were made in the background while it stood outside the band
// (its data still holding it) shows those views once the band comes back to it: they are neither
// let go nor made again, and taking them in sets off no binding loop.
TEST_F(ReplyViewTest, APieceMadeOutsideTheBandKeepsItsViewsWhenTheBandReachesIt)
{
    QQmlIncubationController &controller = incubateByHand();
    ASSERT_TRUE(loadGrowing(QStringLiteral("First.")));
    QObject *data = find(QStringLiteral("replyData"));
    ASSERT_TRUE(data);
    root()->setProperty("text", QStringLiteral("First.\n\n---\n\nSecond.\n\n---\n\nThird.\n"));
    QTest::qWait(20);
    ASSERT_GT(controller.incubatingObjectCount(), 0) << "the new pieces are being made";
    // The band shrinks to the first piece while the others are being made; the data keeps them
    // (as it does while it has yet to hear of the band's move).
    root()->setProperty("bandBottom", 1.0);
    data->setProperty("bandBottom", 1e9);
    settle();
    // Until every piece is shown and made: the data holds its next step back while views are
    // being made and takes it on a timer, which slow turns may let fire after a turn that left
    // nothing being made.
    ASSERT_TRUE(view_test::waitFor([&] {
        controller.incubateFor(5000);
        return controller.incubatingObjectCount() == 0 && data->property("shown") == data->property("count");
    })) << data->property("shown").toInt()
        << " of " << data->property("count").toInt() << " shown";
    QObject *second = nullptr;
    for (QObject *run : view_test::findAll(root(), QStringLiteral("replyText")))
        if (document(run)->toPlainText() == QStringLiteral("Second."))
            second = run;
    ASSERT_TRUE(second) << "made while outside the band";
    EXPECT_EQ(qobject_cast<QQuickItem *>(second)->window(), nullptr) << "outside the band, out of the scene";
    const QPointer<QObject> made(second);
    root()->setProperty("bandBottom", 1e9);
    settle();
    ASSERT_TRUE(made) << "the views made are kept";
    EXPECT_EQ(qobject_cast<QQuickItem *>(second)->window(), window());
    EXPECT_EQ(controller.incubatingObjectCount(), 0) << "nothing is made again";
}

// A reply's data grown a chunk at a time hands the view the same pieces as one made for the whole
// text at once, in either appearance; entries of pieces that did not change are kept as they were.
TEST(ReplyData, AGrownReplyHasThePiecesOfAFreshOne)
{
    const QString whole = QStringLiteral("# Title\n\nSome **bold** text with `code`.\n\n```js\nlet a = 1\n```\n\n"
                                         "| a | b |\n|---|---|\n| 1 | 2 |\n\n- one\n- two\n\n---\n\n> quoted\n\nEnd.");
    const auto made = [](const QString &text, bool dark) {
        auto data = std::make_unique<ReplyData>();
        data->classBegin();
        data->setDark(dark);
        data->setSource(QVariant::fromValue(MarkdownText{text}));
        data->componentComplete();
        return data->pieces();
    };
    ReplyData grown;
    grown.classBegin();
    grown.componentComplete();
    QVariantList before;
    for (qsizetype n = 1; n <= whole.size(); n += 7) {
        grown.setSource(whole.left(n));
        const QVariantList now = grown.pieces();
        ASSERT_EQ(now, made(whole.left(n), false)) << n;
        // Every entry but the last two of the version before is still the very same map.
        for (qsizetype i = 0; i + 2 < before.size() && i < now.size(); ++i) {
            const QVariantMap was = before[i].toMap(), is = now[i].toMap();
            if (was == is) {
                EXPECT_EQ(was.constBegin().operator->(), is.constBegin().operator->()) << n << " piece " << i;
            }
        }
        before = now;
    }
    grown.setSource(whole);
    grown.setDark(true);
    EXPECT_EQ(grown.pieces(), made(whole, true));
    EXPECT_NE(grown.pieces(), made(whole, false));
}

// A reply's data handed a settled reply that was built before (a list's row handed on to a reply
// it showed) has its pieces at once, without a build; handed a reply not built before, or the
// same in another look, it builds and shows that one. A build overtaken by a reply taken at once
// never comes, and a growing reply's steps are not kept.
TEST(ReplyData, ASettledReplyBuiltBeforeTakesItsPiecesAtOnce)
{
    const auto budget = ReplyBuildTask::waitBudget();
    const auto restore = qScopeGuard([budget] {
        ReplyBuildTask::setWaitBudget(budget);
        ReplyPiecesCache::clear();
    });
    // No build is done within the wait: pieces that come at once come from the cache.
    ReplyBuildTask::setWaitBudget(std::chrono::microseconds(0));
    ReplyPiecesCache::clear();
    const QString first = QStringLiteral("# First\n\nSome **bold** text.\n\n```js\nlet a = 1\n```\n\nEnd.");
    const QString second = QStringLiteral("Second reply, with a [link](https://example.com).\n\n- one\n- two");
    const auto fresh = [](const QString &text, bool dark) {
        ReplyBuilder::Style style;
        style.bodySize = 13;
        style.dark = dark;
        return ReplyBuilder::pieces(text, {}, style);
    };
    const auto texts = [](const QVariantList &pieces) {
        QStringList out;
        for (const QVariant &piece : pieces) {
            const QVariantMap map = piece.toMap();
            if (const auto *run = valueIn<ReplyRun>(map.value(QStringLiteral("run"))))
                out.append(run->text().string());
            else
                out.append(map.value(QStringLiteral("code")).toString() + map.value(QStringLiteral("kind")).toString());
        }
        return out;
    };
    const auto settle = [](ReplyData &data) {
        EXPECT_TRUE(view_test::waitFor([&] { return !data.building(); }));
        ReplyBuildTask::threads().waitForDone();
        QCoreApplication::processEvents();
    };
    ReplyData shown;
    shown.classBegin();
    shown.setSource(QVariant::fromValue(MarkdownText{first}));
    shown.componentComplete();
    EXPECT_TRUE(shown.building());
    settle(shown);
    const QVariantList firstPieces = shown.pieces();
    ASSERT_FALSE(firstPieces.isEmpty());

    ReplyData reused;
    reused.classBegin();
    reused.componentComplete();
    reused.setSource(QVariant::fromValue(MarkdownText{first}));
    EXPECT_FALSE(reused.building());
    EXPECT_EQ(texts(reused.pieces()), texts(firstPieces));

    reused.setSource(QVariant::fromValue(MarkdownText{second}));
    EXPECT_TRUE(reused.building());
    settle(reused);
    EXPECT_EQ(reused.count(), fresh(second, false).size());
    EXPECT_TRUE(texts(reused.pieces()).join(QString()).contains(QStringLiteral("Second reply")));

    // A build on its way is overtaken by a reply taken at once: its pieces never show.
    reused.setSource(QVariant::fromValue(MarkdownText{second + QStringLiteral("\n\nMore.")}));
    EXPECT_TRUE(reused.building());
    reused.setSource(QVariant::fromValue(MarkdownText{first}));
    EXPECT_FALSE(reused.building());
    settle(reused);
    EXPECT_EQ(texts(reused.pieces()), texts(firstPieces));

    // Another look is another entry.
    reused.setDark(true);
    EXPECT_TRUE(reused.building());
    settle(reused);
    EXPECT_EQ(reused.count(), fresh(first, true).size());
    EXPECT_NE(reused.pieces(), firstPieces);

    ReplyData growing;
    growing.classBegin();
    growing.setGrowing(true);
    growing.componentComplete();
    const qsizetype kept = ReplyPiecesCache::count();
    for (int n = 1; n <= 4; ++n) {
        growing.setSource(QVariant::fromValue(MarkdownText{second.left(n * 10)}));
        settle(growing);
    }
    EXPECT_EQ(ReplyPiecesCache::count(), kept);
}

// Find's leaves (a block's key or a part of one) lead to the piece that shows them: the last
// piece, file cards aside, that begins at or before the leaf; none past the rich text or for a
// leaf that names no block.
TEST(ReplyData, FindsThePieceThatShowsALeaf)
{
    ReplyData data;
    data.classBegin();
    data.setSource(QVariant::fromValue(MarkdownText{QStringLiteral(
        "Intro.\n\n- one\n- two\n\n  ```\nin item\n  ```\n\n  after\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nEnd.\n")}));
    data.componentComplete();
    const QVariantList pieces = data.pieces();
    ASSERT_GE(pieces.size(), 4);
    const auto kindAt = [&](int i) { return pieces.value(i).toMap().value(QStringLiteral("kind")).toString(); };
    const auto keyAt = [&](int i) { return pieces.value(i).toMap().value(QStringLiteral("key")).toString(); };
    for (int i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(data.pieceOfLeaf(keyAt(i)), i) << qPrintable(keyAt(i));
    int table = -1;
    for (int i = 0; i < pieces.size(); ++i)
        if (kindAt(i) == QLatin1String("table"))
            table = i;
    ASSERT_GE(table, 0);
    EXPECT_EQ(data.pieceOfLeaf(keyAt(table) + QStringLiteral(".r1.c1")), table);
    EXPECT_EQ(data.pieceOfLeaf(QStringLiteral("c0.b0")), 0);
    EXPECT_EQ(data.pieceOfLeaf(QStringLiteral("c999.b0")), pieces.size() - 1);
    for (const QString &nothing : {QString(), QStringLiteral("title"), QStringLiteral("c.b"), QStringLiteral("out")})
        EXPECT_EQ(data.pieceOfLeaf(nothing), -1) << qPrintable(nothing);
}

// A run grown long is drawn only where the view shows it; a short one is drawn whole, and one that
// shrinks back is drawn whole again.
TEST_F(ReplyViewTest, ALongTextRunIsDrawnOnlyWhereItIsInSight)
{
    const QString paragraph = QStringLiteral("A line of the reply that goes on for a while, with **some** words.\n\n");
    const QString longText = paragraph.repeated(2 * int(ReplyTextDocument::longTextLength / paragraph.size()));
    QObject *view = loadReply(paragraph);
    ASSERT_TRUE(view);
    auto *edit = qobject_cast<QQuickItem *>(find(QStringLiteral("replyText")));
    ASSERT_TRUE(edit);
    const auto observes = [&] { return edit->flags().testFlag(QQuickItem::ItemObservesViewport); };
    EXPECT_FALSE(observes());
    view->setProperty("text", longText);
    ASSERT_TRUE(view_test::waitFor([&] { return document(edit)->characterCount() > ReplyTextDocument::longTextLength; }));
    EXPECT_TRUE(observes());
    EXPECT_EQ(qobject_cast<QQuickItem *>(find(QStringLiteral("replyText"))), edit);
    view->setProperty("text", paragraph);
    ASSERT_TRUE(view_test::waitFor([&] { return document(edit)->characterCount() < ReplyTextDocument::longTextLength; }));
    EXPECT_FALSE(observes());
}

// Pieces wholly outside the band that can come into sight leave the window (hidden items would
// still cost every frame); a piece the band touches shows. Pieces out of the window keep their
// place, their views and their environment: the reply keeps its height, the shown piece its top.
TEST_F(ReplyViewTest, PiecesOutsideTheBandAreHidden)
{
    QObject *view = loadReply(QStringLiteral("First.\n\n---\n\nSecond.\n\n---\n\nThird.\n"));
    ASSERT_TRUE(view);
    auto *reply = qobject_cast<QQuickItem *>(view);
    const QList<QObject *> runs = view_test::findAll(root(), QStringLiteral("replyText"));
    ASSERT_EQ(runs.size(), 3);
    const auto shown = [&] {
        reply->ensurePolished();
        QList<bool> out;
        for (QObject *run : runs) {
            auto *item = qobject_cast<QQuickItem *>(run);
            out << (item->isVisible() && item->window() == reply->window());
        }
        return out;
    };
    const auto texts = [&] {
        QList<QString> out;
        for (QObject *run : runs)
            out << document(qobject_cast<QQuickItem *>(run))->toPlainText();
        return out;
    };
    const QList<QString> before = texts();
    EXPECT_EQ(shown(), (QList<bool>{true, true, true}));
    const QQuickItem *second = qobject_cast<QQuickItem *>(runs[1])->parentItem()->parentItem();
    const double secondY = second->y();
    const double height = reply->height();
    ASSERT_GT(secondY, 0);
    view->setProperty("bandTop", second->y() + 1);
    view->setProperty("bandBottom", second->y() + second->height() - 1);
    EXPECT_EQ(shown(), (QList<bool>{false, true, false}));
    EXPECT_EQ(second->y(), secondY);
    EXPECT_EQ(reply->height(), height);
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("replyText")).size(), 3);
    EXPECT_EQ(texts(), before);
    const auto *first = qobject_cast<QQuickItem *>(runs[0]);
    EXPECT_EQ(first->window(), nullptr);
    EXPECT_EQ(first->width(), qobject_cast<QQuickItem *>(runs[1])->width());
    EXPECT_EQ(first->property("selectByMouse"), runs[1]->property("selectByMouse"));
    EXPECT_EQ(first->property("color"), runs[1]->property("color"));
    view->setProperty("bandTop", -1e9);
    view->setProperty("bandBottom", 1e9);
    EXPECT_EQ(shown(), (QList<bool>{true, true, true}));
    EXPECT_EQ(reply->height(), height);
}

// While the reply grows, the views of pieces that left the band are let go (they would keep the
// script engine's heap growing with the reply): the model holds a space of their height instead,
// so the pieces in it keep their places and the reply its height; the views come back when the
// band does. A piece whose text the reader selected keeps its views. A short settled reply keeps
// the views of every piece.
TEST_F(ReplyViewTest, AGrowingReplyLetsGoOfTheViewsOfPiecesOutsideTheBand)
{
    QObject *view = loadReply(QStringLiteral("First.\n\n---\n\nSecond.\n\n---\n\nThird.\n"));
    ASSERT_TRUE(view);
    auto *reply = qobject_cast<QQuickItem *>(view);
    view->setProperty("growing", true);
    settle();
    QList<QObject *> runs = view_test::findAll(root(), QStringLiteral("replyText"));
    ASSERT_EQ(runs.size(), 3);
    const auto pieceOf = [](QObject *run) { return qobject_cast<QQuickItem *>(run)->parentItem()->parentItem(); };
    QQuickItem *second = pieceOf(runs[1]);
    QQuickItem *thirdPiece = pieceOf(runs[2]);
    QObject *thirdRun = runs[2];
    const double secondY = second->y();
    const double thirdY = thirdPiece->y();
    const double height = reply->height();
    // The reader selected the third run's text.
    QMetaObject::invokeMethod(runs[2], "select", Q_ARG(int, 0), Q_ARG(int, 3));
    view->setProperty("bandTop", second->y() + 1);
    view->setProperty("bandBottom", second->y() + second->height() - 1);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runs = view_test::findAll(root(), QStringLiteral("replyText"));
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(pieceOf(runs[0]), second);
    EXPECT_EQ(runs[1], thirdRun);
    EXPECT_EQ(runs[1]->property("selectedText").toString(), QStringLiteral("Thi"));
    reply->ensurePolished();
    EXPECT_EQ(second->y(), secondY);
    EXPECT_EQ(thirdPiece->y(), thirdY);
    EXPECT_EQ(reply->height(), height);
    // Back in the band, the first piece is made again (in the window's idle time), at its height.
    view->setProperty("bandTop", -1e9);
    view->setProperty("bandBottom", 1e9);
    ASSERT_TRUE(view_test::waitFor([&] { return view_test::findAll(root(), QStringLiteral("replyText")).size() == 3; }));
    runs = view_test::findAll(root(), QStringLiteral("replyText"));
    ASSERT_TRUE(view_test::waitFor(
        [&] { return document(qobject_cast<QQuickItem *>(runs[0]))->toPlainText() == QStringLiteral("First."); }));
    reply->ensurePolished();
    EXPECT_EQ(reply->height(), height);
    // A short settled reply keeps the views of every piece.
    view->setProperty("growing", false);
    view->setProperty("bandTop", second->y() + 1);
    view->setProperty("bandBottom", second->y() + second->height() - 1);
    settle();
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("replyText")).size(), 3);
}

// A long settled reply makes the views only of the pieces in its band: the others stand at their
// estimated heights, folded into spaces, until the band reaches them; once made, a piece keeps
// its measured height when its views are let go again.
TEST_F(ReplyViewTest, ALongSettledReplyMakesOnlyThePiecesInItsBand)
{
    QString text;
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("Section %1 says a few words about its part.\n\n```\ncode %1\n```\n\n---\n\n").arg(i);
    ASSERT_TRUE(load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ReplyView"),
                     {{QStringLiteral("text"), QVariant::fromValue(MarkdownText{text})},
                      {QStringLiteral("width"), 600},
                      {QStringLiteral("bandTop"), -900},
                      {QStringLiteral("bandBottom"), 1800}},
                     QSize(600, 900)));
    auto *reply = qobject_cast<QQuickItem *>(root());
    QObject *data = find(QStringLiteral("replyData"));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->property("count").toInt(), 180);
    ASSERT_TRUE(view_test::waitFor([&] { return data->property("shown").toInt() == 180; }));
    const auto texts = [&] {
        QStringList out;
        for (QObject *run : view_test::findAll(root(), QStringLiteral("replyText")))
            out << document(run)->toPlainText();
        return out;
    };
    const auto made = [&](const QString &words) { return view_test::waitFor([&] { return texts().contains(words); }); };
    ASSERT_TRUE(made(QStringLiteral("Section 1 says a few words about its part.")));
    // Only the first screens' pieces are made; the reply stands at its whole (estimated) height.
    const qsizetype first = texts().size();
    EXPECT_GT(first, 3);
    EXPECT_LT(first, 40);
    EXPECT_FALSE(texts().contains(QStringLiteral("Section 60 says a few words about its part.")));
    auto *model = data->property("model").value<QAbstractItemModel *>();
    EXPECT_LT(model->rowCount(), 90);
    reply->ensurePolished();
    EXPECT_GT(reply->height(), 60 * 100);

    // The band moves to the end: the last pieces are made there, the first let go.
    const auto moveBand = [&](double top) {
        reply->setProperty("bandTop", top);
        reply->setProperty("bandBottom", top + 2700);
    };
    const auto heightOf = [&](const QString &id) {
        double height = -1;
        QMetaObject::invokeMethod(data, "heightOf", Q_RETURN_ARG(double, height), Q_ARG(QString, id));
        return height;
    };
    const QString firstId = data->property("pieces").toList().value(0).toMap().value(QStringLiteral("id")).toString();
    const QString lastId = data->property("pieces").toList().value(177).toMap().value(QStringLiteral("id")).toString();
    const double firstHeight = heightOf(firstId);
    EXPECT_GT(firstHeight, 0);
    EXPECT_EQ(heightOf(lastId), -1);
    moveBand(reply->height() - 900);
    ASSERT_TRUE(made(QStringLiteral("Section 60 says a few words about its part.")));
    EXPECT_FALSE(texts().contains(QStringLiteral("Section 1 says a few words about its part.")));
    EXPECT_LT(texts().size(), 40);
    // The first piece keeps its measured height; the last was measured.
    EXPECT_EQ(heightOf(firstId), firstHeight);
    EXPECT_GT(heightOf(lastId), 0);
    // Back at the top, it is made again at that height.
    moveBand(-900);
    ASSERT_TRUE(made(QStringLiteral("Section 1 says a few words about its part.")));
    EXPECT_FALSE(texts().contains(QStringLiteral("Section 60 says a few words about its part.")));
}

// A reply in a scrolling view 900 high, banded as the transcript bands its rows.
const QByteArray scrolledReplySource = QByteArrayLiteral(
    "import QtQuick\nimport Vantle.Transcript\n"
    "Flickable {\n"
    "    width: 600; height: 900\n"
    "    contentWidth: width; contentHeight: reply.height\n"
    "    ReplyView {\n"
    "        id: reply\n"
    "        objectName: \"reply\"\n"
    "        width: 600\n"
    "        bandTop: TranscriptRules.liveBandTop(-parent.parent.contentY, 900)\n"
    "        bandBottom: TranscriptRules.liveBandBottom(-parent.parent.contentY, 900)\n"
    "    }\n"
    "}\n");

// Find's current match in a piece far outside the band: the piece is made wherever it stands, and
// the view that scrolls the reply brings it into sight.
TEST_F(ReplyViewTest, FindReachesAndShowsAMatchInAFarPiece)
{
    QString text;
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("Section %1 says a few words about its part.\n\n```\ncode %1\n```\n\n---\n\n").arg(i);
    ASSERT_TRUE(loadSource(scrolledReplySource));
    QObject *view = find(QStringLiteral("reply"));
    ASSERT_TRUE(view);
    view->setProperty("text", QVariant::fromValue(MarkdownText{text}));
    QObject *data = find(QStringLiteral("replyData"));
    ASSERT_TRUE(view_test::waitFor([&] { return data->property("shown").toInt() == 180; }));
    const auto madeTexts = [&] {
        QStringList out;
        for (QObject *run : view_test::findAll(root(), QStringLiteral("replyText")))
            out << document(run)->toPlainText();
        return out;
    };
    const QString far = QStringLiteral("Section 50 says a few words about its part.");
    EXPECT_FALSE(madeTexts().contains(far));
    // The fiftieth section's paragraph is the first block of chunk 49 or so: find its leaf.
    int piece = -1;
    QString leaf;
    for (int chunk = 0; chunk < 200 && piece < 0; ++chunk) {
        const QString candidate = QStringLiteral("c%1.b0").arg(chunk);
        int at = -1;
        QMetaObject::invokeMethod(data, "pieceOfLeaf", Q_RETURN_ARG(int, at), Q_ARG(QString, candidate));
        const QVariantMap entry = data->property("pieces").toList().value(at).toMap();
        const QVariant run = entry.value(QStringLiteral("run"));
        if (at >= 0 && entry.value(QStringLiteral("kind")).toString() == QLatin1String("text")
            && run.value<ReplyRun>().segments.size() > 0
            && run.value<ReplyRun>().segments.at(0).string().startsWith(far.left(11))) {
            piece = at;
            leaf = candidate;
        }
    }
    ASSERT_GE(piece, 0);
    view->setProperty("marks",
                      QVariantMap{{QStringLiteral("query"), QStringLiteral("Section 50")},
                                  {QStringLiteral("currentLeaf"), leaf},
                                  {QStringLiteral("currentOrdinal"), 0}});
    ASSERT_TRUE(view_test::waitFor([&] { return madeTexts().contains(far); }));
    QQuickItem *edit = nullptr;
    for (QObject *run : view_test::findAll(root(), QStringLiteral("replyText")))
        if (document(run)->toPlainText() == far)
            edit = qobject_cast<QQuickItem *>(run);
    ASSERT_TRUE(edit);
    auto *flick = qobject_cast<QQuickItem *>(root());
    ASSERT_TRUE(view_test::waitFor([&] {
        const double y = edit->mapToItem(flick, QPointF(0, 0)).y();
        return y >= 0 && y < flick->height();
    }));
    EXPECT_GT(flick->property("contentY").toDouble(), 1000);
}

// Scrolling up a long reply, the pieces above the view are made and take their measured heights
// in place of their estimates: the view moves by as much, so what the reader sees stays put.
TEST_F(ReplyViewTest, PiecesTakingTheirHeightsAboveTheViewLeaveWhatIsSeenInPlace)
{
    QString text;
    for (int i = 1; i <= 80; ++i)
        text += QStringLiteral("Section %1 %2\n\n```\ncode %1\n```\n\n")
                    .arg(i)
                    .arg(QStringLiteral("goes on for a while with words that wrap. ").repeated(6));
    ASSERT_TRUE(loadSource(scrolledReplySource));
    QObject *view = find(QStringLiteral("reply"));
    auto *flick = qobject_cast<QQuickItem *>(root());
    view->setProperty("text", QVariant::fromValue(MarkdownText{text}));
    QObject *data = find(QStringLiteral("replyData"));
    ASSERT_TRUE(view_test::waitFor([&] { return data->property("shown").toInt() == 160; }));
    // The band is settled: every piece in it shows its views at their measured height, and no move
    // of the view is still due. (Pieces in sight that take their heights move what is below them,
    // as they should: only those above the view are to leave it in place.)
    const auto bandPieces = [&] {
        QList<QQuickItem *> out;
        for (QQuickItem *piece : qobject_cast<QQuickItem *>(view)->childItems())
            if (piece->property("inBand").toBool() && piece->property("kind").toString() != QLatin1String("space"))
                out << piece;
        return out;
    };
    const auto settled = [&] {
        if (view->property("shiftDue").toDouble() != 0)
            return false;
        for (QQuickItem *piece : bandPieces()) {
            const double made = piece->property("madeHeight").toDouble();
            if (made < 0 || piece->property("viewHeight").toDouble() != made)
                return false;
        }
        return true;
    };
    // ...and stays so, the same pieces at the same places, across a turn of the event loop (the
    // band is worked out again after the pieces were placed).
    QString lastLook;
    const auto steady = [&] {
        QString look;
        if (settled())
            for (QQuickItem *piece : bandPieces())
                look += piece->property("id").toString() + QLatin1Char('@') + QString::number(piece->y()) + QLatin1Char(' ');
        const bool same = !look.isEmpty() && look == lastLook;
        lastLook = look;
        return same;
    };
    // Straight to the reply's end: the pieces above were never made.
    flick->setProperty("contentY", qobject_cast<QQuickItem *>(view)->height() - 900);
    const auto shownRun = [&]() -> QQuickItem * {
        for (QObject *run : view_test::findAll(root(), QStringLiteral("replyText"))) {
            auto *item = qobject_cast<QQuickItem *>(run);
            const double y = item->mapToItem(flick, QPointF(0, 0)).y();
            if (item->window() && y >= 100 && y < 350 && document(run)->characterCount() > 100)
                return item;
        }
        return nullptr;
    };
    QQuickItem *seen = nullptr;
    ASSERT_TRUE(view_test::waitFor([&] { return steady() && (seen = shownRun()) != nullptr; }, 30000));
    const QString words = document(seen)->toPlainText();
    // Up a little: the band reaches further up, past the view's top.
    const double before = seen->mapToItem(flick, QPointF(0, 0)).y();
    QSet<QString> bandBefore;
    const auto upALittle = [&] {
        bandBefore.clear();
        for (QQuickItem *piece : bandPieces())
            bandBefore.insert(piece->property("id").toString());
        flick->setProperty("contentY", flick->property("contentY").toDouble() - 500);
    };
    upALittle();
    // The pieces above take their heights over a few frames (more under load): once the band is
    // settled again, the text stands where the scroll put it.
    const auto seenAt = [&] { return seen->mapToItem(flick, QPointF(0, 0)).y(); };
    // (Settled again once pieces that were not in the band before stand above the view, made.)
    const auto newAbove = [&] {
        for (QQuickItem *piece : bandPieces())
            if (!bandBefore.contains(piece->property("id").toString())
                && piece->mapToItem(flick, QPointF(0, piece->height())).y() <= 0)
                return true;
        return false;
    };
    ASSERT_TRUE(view_test::waitFor([&] { return steady() && newAbove(); }, 30000));
    ASSERT_EQ(document(seen)->toPlainText(), words);
    EXPECT_NEAR(seenAt(), before + 500, 1);

    // Heights that come late, several pieces above taking theirs in one turn (frames slower than
    // the scroll): what is seen still stays put.
    QQmlIncubationController &controller = incubateByHand();
    const double again = seenAt();
    upALittle();
    ASSERT_TRUE(view_test::waitFor([&] { return controller.incubatingObjectCount() > 1; }));
    ASSERT_TRUE(view_test::waitFor(
        [&] {
            controller.incubateFor(5000);
            return steady() && newAbove();
        },
        30000));
    ASSERT_EQ(document(seen)->toPlainText(), words);
    EXPECT_NEAR(seenAt(), again + 500, 1);
}

// A live reply's band holds a screen above the view to two screens below its top, and its edges
// stand still while the reply scrolls less than half a screen.
TEST(LiveBand, CoversTheNearScreensAndMovesInHalfScreens)
{
    const TranscriptRules rules;
    const double height = 800;
    for (const double topInView : {0.0, 250.0, -399.5, -400.0, -12345.25, 3000.0}) {
        SCOPED_TRACE(topInView);
        const double top = rules.liveBandTop(topInView, height);
        const double bottom = rules.liveBandBottom(topInView, height);
        EXPECT_LE(top, -topInView - height);
        EXPECT_GT(top, -topInView - height - height / 2);
        EXPECT_GE(bottom, -topInView + 2 * height);
        EXPECT_LT(bottom, -topInView + 2 * height + height / 2);
    }
    // Scrolling a pixel at a time, the edges move once every half screen.
    QSet<double> tops, bottoms;
    for (double topInView = 0; topInView >= -2 * height; topInView -= 1) {
        tops.insert(rules.liveBandTop(topInView, height));
        bottoms.insert(rules.liveBandBottom(topInView, height));
    }
    EXPECT_EQ(tops.size(), 5);
    EXPECT_EQ(bottoms.size(), 5);
}

// The bars stand beside the quoted paragraphs, drawn behind the text, and the unquoted ones have
// none.
TEST_F(ReplyViewTest, NestedQuotesDrawABarPerLevelBesideTheQuotedText)
{
    ASSERT_TRUE(loadReply(QStringLiteral("Before.\n\n> outer\n>\n> > inner\n\nAfter.")));
    const QList<QRectF> bars = drawn("bars");
    ASSERT_GE(bars.size(), 3); // one bar for "outer", two for "inner"
    QSet<double> xs;
    for (const QRectF &bar : bars) {
        xs.insert(bar.x());
        EXPECT_GT(bar.height(), 0);
        EXPECT_DOUBLE_EQ(bar.width(), 3);
    }
    EXPECT_EQ(xs.size(), 2);

    QObject *edit = nullptr;
    for (QObject *run : view_test::findAll(root(), QStringLiteral("replyText")))
        if (document(run)->toPlainText().contains(QStringLiteral("inner")))
            edit = run;
    ASSERT_TRUE(edit);
    const QString text = document(edit)->toPlainText();
    const auto lineOf = [&](const QString &word) {
        QRectF rect;
        QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, int(text.indexOf(word))));
        return qobject_cast<QQuickItem *>(edit)->mapRectToScene(rect);
    };
    const auto barsBeside = [&](const QRectF &line) {
        int count = 0;
        for (const QRectF &bar : bars)
            if (bar.top() <= line.center().y() && bar.bottom() >= line.center().y() && bar.right() <= line.left())
                ++count;
        return count;
    };
    EXPECT_EQ(barsBeside(lineOf(QStringLiteral("outer"))), 1);
    EXPECT_EQ(barsBeside(lineOf(QStringLiteral("inner"))), 2);
    for (const QString &plain : {QStringLiteral("Before"), QStringLiteral("After")}) {
        const QRectF line = lineOf(plain);
        if (line.isValid()) {
            EXPECT_EQ(barsBeside(line), 0) << qPrintable(plain);
        }
    }
    // Drawn: the middle of a bar differs from the reply's background just left of it.
    const QImage shot = grab();
    const QRectF bar = bars.first();
    EXPECT_NE(shot.pixelColor(bar.center().toPoint()), shot.pixelColor(QPoint(int(bar.left()) - 2, int(bar.center().y()))));
}

// A table is one text holding a table of its cells: the header in semibold, columns aligned as
// written, filling the reply's width with their texts 16 points apart, a full rule under the header
// and half rules between the body's rows, each where the rows meet.
TEST_F(ReplyViewTest, ATableIsOneTextWithAFullRuleUnderItsHeader)
{
    ASSERT_TRUE(loadReply(QStringLiteral("| Name | Size |\n|:--|--:|\n| a | 1 |\n| b | 22 |\n"), 600));
    const QList<QObject *> texts = view_test::findAll(root(), QStringLiteral("tableText"));
    ASSERT_EQ(texts.size(), 1);
    auto *edit = qobject_cast<QQuickItem *>(texts.first());
    QTextTable *table = tableOf(edit);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows(), 3);
    ASSERT_EQ(table->columns(), 2);
    EXPECT_EQ(cellText(table, 0, 0), QStringLiteral("Name"));
    EXPECT_EQ(cellText(table, 2, 1), QStringLiteral("22"));
    EXPECT_GE(charFormatIn(table, 0, 1).fontWeight(), QFont::DemiBold);
    EXPECT_LT(charFormatIn(table, 1, 0).fontWeight(), QFont::DemiBold);
    const auto alignmentIn = [&](int row, int column) {
        return table->cellAt(row, column).firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignmentIn(2, 0), Qt::AlignLeft);
    EXPECT_EQ(alignmentIn(2, 1), Qt::AlignRight);
    EXPECT_EQ(table->format().border(), 0);
    QAbstractTextDocumentLayout *layout = document(edit)->documentLayout();
    const auto rectOf = [&](int row, int column) {
        return layout->blockBoundingRect(table->cellAt(row, column).firstCursorPosition().block());
    };
    EXPECT_NEAR(rectOf(1, 1).left() - rectOf(1, 0).right(), 16, 0.5);
    EXPECT_NEAR(rectOf(1, 0).width() + 16 + rectOf(1, 1).width(), 600, 0.5);
    // The table block's key reaches the cells' find leaves through the environment.
    QObject *filler = edit->property("filler").value<QObject *>();
    ASSERT_TRUE(filler);
    EXPECT_TRUE(
        filler->property("leaves").toList().contains(QVariantMap{{QStringLiteral("leaf"), QStringLiteral("c0.b0.r1.c0")},
                                                                 {QStringLiteral("start"), table->cellAt(1, 0).firstPosition()},
                                                                 {QStringLiteral("length"), 1}}));

    const QVariantList rules = filler->property("rules").toList();
    ASSERT_EQ(rules.size(), 2);
    const QImage shot = grab();
    QList<double> opacities;
    for (int r = 0; r < 2; ++r) {
        const QVariantMap rule = rules[r].toMap();
        opacities << rule.value(QStringLiteral("opacity")).toDouble();
        const double y = rule.value(QStringLiteral("y")).toDouble();
        const double above = std::max(rectOf(r, 0).bottom(), rectOf(r, 1).bottom());
        EXPECT_NEAR(y - above, 8, 1) << "rule " << r;
        EXPECT_NEAR(rectOf(r + 1, 0).top() - (y + 1), 8, 1) << "rule " << r;
        // Drawn there, and not beside it.
        const QColor drawn = shot.pixelColor(edit->mapToScene(QPointF(4, y + 0.25)).toPoint());
        EXPECT_NE(drawn.rgba(), shot.pixelColor(edit->mapToScene(QPointF(4, y - 3)).toPoint()).rgba()) << "rule " << r;
    }
    EXPECT_EQ(opacities, (QList<double>{1.0, 0.5}));
    EXPECT_FALSE(property(QStringLiteral("tableScroll"), "interactive").toBool());
    EXPECT_TRUE(tableScrollBars().isEmpty());
}

// A table too wide for the reply even with its long cells wrapping keeps its width and scrolls
// sideways, with a scroll bar under it.
TEST_F(ReplyViewTest, ATableTooWideForTheReplyScrollsSideways)
{
    QString text = QStringLiteral("|") + QStringLiteral(" head |").repeated(6) + QStringLiteral("\n|")
        + QStringLiteral("--|").repeated(6) + QStringLiteral("\n|");
    for (int c = 0; c < 6; ++c)
        text += QStringLiteral(" ") + QString(30, QChar(u'a' + c)) + QStringLiteral(" |");
    ASSERT_TRUE(loadReply(text + u'\n', 300));
    auto *scroll = item(QStringLiteral("tableScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->property("interactive").toBool());
    EXPECT_GT(scroll->property("contentWidth").toDouble(), 300);
    ASSERT_EQ(tableScrollBars().size(), 1);
    EXPECT_TRUE(tableScrollBars().constFirst()->isVisible());
    EXPECT_NEAR(item(QStringLiteral("tableText"))->width(), scroll->property("contentWidth").toDouble(), 0.5);
}

// A table streaming in keeps its one text: a new row adds its cells, a cell whose text changed is
// written again, one the row no longer has is emptied, and the other cells keep their text (and
// the reader's selection in it).
TEST_F(ReplyViewTest, AStreamingTableRewritesOnlyItsChangedCells)
{
    const QString head = QStringLiteral("| Name | Size |\n|--|--|\n| alpha | one |\n");
    QObject *view = loadReply(head);
    ASSERT_TRUE(view);
    QObject *edit = find(QStringLiteral("tableText"));
    ASSERT_TRUE(edit);
    QTextTable *table = tableOf(edit);
    ASSERT_TRUE(table);
    const int name = table->cellAt(0, 0).firstPosition();
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, name + 1), Q_ARG(int, name + 4));
    ASSERT_EQ(edit->property("selectedText").toString(), QStringLiteral("ame"));
    const double height = qobject_cast<QQuickItem *>(edit)->height();
    // The inside of each cell held: a cell written again loses it.
    QList<QTextCursor> kept;
    const auto keep = [&](int row, int column) {
        const QTextTableCell cell = table->cellAt(row, column);
        QTextCursor inside(table->document());
        inside.setPosition(cell.firstPosition() + 1);
        inside.setPosition(cell.lastPosition() - 1, QTextCursor::KeepAnchor);
        ASSERT_FALSE(inside.selectedText().isEmpty());
        kept << inside;
    };
    const QStringList keptTexts{QStringLiteral("am"), QStringLiteral("lph"), QStringLiteral("iz"), QStringLiteral("n"),
                                QStringLiteral("et")};
    for (int c = 0; c < 2; ++c) {
        keep(0, c);
        keep(1, c);
    }
    const auto stream = [&](const QString &rows) {
        view->setProperty("text", head + rows);
        settle();
        ASSERT_EQ(view_test::findAll(root(), QStringLiteral("tableText")), QList<QObject *>{edit});
        ASSERT_EQ(tableOf(edit), table);
        EXPECT_EQ(edit->property("selectedText").toString(), QStringLiteral("ame"));
        QStringList texts;
        for (const QTextCursor &inside : std::as_const(kept))
            texts << inside.selectedText();
        EXPECT_EQ(texts, keptTexts.mid(0, kept.size()));
    };

    stream(QStringLiteral("| beta | 2"));
    ASSERT_EQ(table->rows(), 3);
    EXPECT_EQ(cellText(table, 2, 0), QStringLiteral("beta"));
    EXPECT_EQ(cellText(table, 2, 1), QStringLiteral("2"));
    EXPECT_GT(qobject_cast<QQuickItem *>(edit)->height(), height);
    keep(2, 0);

    stream(QStringLiteral("| beta | 22 |\n"));
    EXPECT_EQ(cellText(table, 2, 1), QStringLiteral("22"));
    const QVariantList leaves = edit->property("filler").value<QObject *>()->property("leaves").toList();
    EXPECT_EQ(leaves.last(),
              (QVariantMap{{QStringLiteral("leaf"), QStringLiteral("c0.b0.r2.c1")},
                           {QStringLiteral("start"), table->cellAt(2, 1).firstPosition()},
                           {QStringLiteral("length"), 2}}));

    stream(QStringLiteral("| beta |\n"));
    EXPECT_EQ(cellText(table, 2, 1), QString());

    // A row taken away goes with its cells.
    kept.removeLast();
    stream(QString());
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(qobject_cast<QQuickItem *>(edit)->height(), height);
}

TEST_F(ReplyViewTest, AFenceShowsItsCodeOrItsQrCodeAndAnOverLongQrOneFallsBackToCode)
{
    // A code block gets the code the reply's data hands on, shows it and copies it whole.
    ASSERT_TRUE(loadReply(QStringLiteral("Run:\n\n```bash\necho one\necho two\n```\n")));
    EXPECT_EQ(text(QStringLiteral("codeLanguage")), QStringLiteral("bash"));
    EXPECT_TRUE(text(QStringLiteral("codeText")).startsWith(QStringLiteral("echo one\necho two")));
    QGuiApplication::clipboard()->clear();
    click(QStringLiteral("codeCopy"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("echo one\necho two")));

    ASSERT_TRUE(loadReply(QStringLiteral("```qr label=\"Staging\"\n\nhttps://example.com/login\n```")));
    EXPECT_TRUE(visible(QStringLiteral("qrImage")));
    EXPECT_EQ(text(QStringLiteral("qrLabel")), QStringLiteral("Staging"));
    EXPECT_EQ(text(QStringLiteral("qrText")), QStringLiteral("https://example.com/login"));

    ASSERT_TRUE(loadReply(QStringLiteral("```qr\n") + QString(1001, u'x') + QStringLiteral("\n```")));
    EXPECT_FALSE(find(QStringLiteral("qrImage")));
    EXPECT_TRUE(visible(QStringLiteral("qrTooLong")));
}

// A code block gets a sideways scroll bar, over the bottom of its code and scrolling with it,
// only when a line is too long for it; a block whose lines fit makes none.
TEST_F(ReplyViewTest, ACodeBlockMakesAScrollBarOnlyForLinesTooLongForIt)
{
    // The bars of the code's flickable (where the flickable's own would be too); code whose lines
    // fit has no flickable.
    const auto scrollBars = [&] {
        QList<QQuickItem *> bars;
        if (auto *area = qobject_cast<QQuickItem *>(find(QStringLiteral("codeScroller"))))
            for (QQuickItem *item : area->childItems())
                if (item->inherits("QQuickScrollBar"))
                    bars << item;
        return bars;
    };
    ASSERT_TRUE(loadReply(QStringLiteral("```cpp\nint a;\n```\n")));
    ASSERT_TRUE(find(QStringLiteral("codeArea")));
    EXPECT_TRUE(scrollBars().isEmpty());

    ASSERT_TRUE(loadReply(QStringLiteral("```cpp\nint a = ") + QString(400, u'1') + QStringLiteral(";\n```\n")));
    ASSERT_TRUE(view_test::waitFor([&] { return find(QStringLiteral("codeScroller")) != nullptr; }));
    auto *area = qobject_cast<QQuickItem *>(find(QStringLiteral("codeScroller")));
    ASSERT_TRUE(area);
    ASSERT_TRUE(view_test::waitFor([&] { return scrollBars().size() == 1; }));
    QQuickItem *bar = scrollBars().constFirst();
    EXPECT_EQ(bar->parentItem(), area);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), area->width());
    EXPECT_EQ(bar->y() + bar->height(), area->height());
    EXPECT_GE(area->height(), area->property("contentHeight").toDouble() + bar->height());
    // The bar scrolls the code sideways.
    bar->setProperty("position", 0.5);
    EXPECT_GT(area->property("contentX").toDouble(), 0);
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
    QMetaObject::invokeMethod(view, "openLink", Q_RETURN_ARG(QVariant, done),
                              Q_ARG(QVariant, QStringLiteral("https://example.com")));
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
    QObject *edit = load(
        QStringLiteral("Vantle.Transcript"), QStringLiteral("TranscriptText"),
        {{QStringLiteral("text"), QStringLiteral("needle and hay")}, {QStringLiteral("leaf"), QStringLiteral("out")}});
    ASSERT_TRUE(edit);
    edit->setProperty("marks", marks);
    settle();
    QObject *highlighter = edit->property("highlighter").value<QObject *>();
    ASSERT_TRUE(highlighter);
    EXPECT_EQ(highlighter->property("currentPosition").toInt(), 0);
    // The marks found once find runs are drawn in the text, and taken away when it ends.
    QTextDocument *document = edit->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    const auto drawn = [&] {
        QStringList ranges;
        for (const QTextLayout::FormatRange &range : document->firstBlock().layout()->formats())
            if (range.format.hasProperty(QTextFormat::BackgroundBrush))
                ranges << QStringLiteral("%1+%2").arg(range.start).arg(range.length);
        return ranges;
    };
    EXPECT_EQ(drawn(), QStringList{QStringLiteral("0+6")});
    edit->setProperty("marks", QVariant());
    settle();
    EXPECT_TRUE(drawn().isEmpty());
    edit->setProperty("marks", marks);
    settle();
    EXPECT_EQ(drawn(), QStringList{QStringLiteral("0+6")});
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

TEST_F(ReplyViewTest, ALinkOpensOnceTheDoubleClickIntervalHasPassedAndADoubleClickOpensNothing)
{
    ScopedManualClock clock;
    QList<QUrl> opened;
    links()->setSystemOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    ASSERT_TRUE(loadReply(QStringLiteral("See [the docs](https://example.com/docs) first.")));
    QObject *edit = find(QStringLiteral("replyText"));
    ASSERT_TRUE(edit);
    auto *clicks = clicksOf(edit);
    ASSERT_TRUE(clicks);
    const int interval = clicks->interval();
    const int at = int(document(edit)->toPlainText().indexOf(QStringLiteral("docs")));

    QTest::mouseClick(window(), Qt::LeftButton, {}, pointAt(edit, at));
    settle();
    EXPECT_TRUE(opened.isEmpty());
    // The whole link is drawn pressed while it waits.
    EXPECT_EQ(clicks->pressedStart(), at - 4);
    EXPECT_EQ(clicks->pressedLength(), 8);
    ASSERT_EQ(drawn("pressed").size(), 1);
    // The pressed link is drawn over a tint that differs from the reply's background.
    {
        const QRectF pressed = drawn("pressed").first();
        const QImage shot = grab();
        const QPoint corner = (pressed.topLeft() + QPointF(1, 1)).toPoint();
        const QPoint outside = (pressed.bottomLeft() + QPointF(1, 20)).toPoint();
        EXPECT_NE(shot.pixelColor(corner), shot.pixelColor(outside));
    }
    clock.clock.advance(std::chrono::milliseconds(interval - 1));
    EXPECT_TRUE(opened.isEmpty());
    clock.clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/docs"))});
    EXPECT_TRUE(drawn("pressed").isEmpty());

    // A double click selects the word and drops the open the first click started.
    QTest::mouseDClick(window(), Qt::LeftButton, {}, pointAt(edit, at));
    settle();
    EXPECT_EQ(edit->property("selectedText").toString(), QStringLiteral("docs"));
    clock.clock.advance(std::chrono::milliseconds(interval * 2));
    settle();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(clicks->waiting());

    // Outside a chat an Alt-click has nowhere beside to open: it opens the usual way.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::AltModifier, pointAt(edit, at));
    settle();
    clock.clock.advance(std::chrono::milliseconds(interval));
    EXPECT_EQ(opened.size(), 2);
    links()->setSystemOpener([](const QUrl &) { return true; });
}

// What the pointer does over a reply's text besides a click on a link: the hand over links and
// the I-beam elsewhere, selecting by dragging (which opens nothing), and the menu of a link on a
// secondary click.
TEST_F(ReplyViewTest, ThePointerOverAReplysTextShowsLinksAsksForTheirMenuAndSelects)
{
    ScopedManualClock clock;
    QList<QUrl> opened;
    links()->setSystemOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    const auto restore = qScopeGuard([&] { links()->setSystemOpener([](const QUrl &) { return true; }); });
    ASSERT_TRUE(loadReply(QStringLiteral("See [the docs](https://example.com/docs) first, then read on.")));
    QObject *edit = find(QStringLiteral("replyText"));
    ASSERT_TRUE(edit);
    auto *item = qobject_cast<QQuickItem *>(edit);
    const QString text = document(edit)->toPlainText();
    const int link = int(text.indexOf(QStringLiteral("docs")));
    const int plain = int(text.indexOf(QStringLiteral("read")));

    QTest::mouseMove(window(), pointAt(edit, link + 1));
    settle();
    EXPECT_EQ(item->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(window(), pointAt(edit, plain + 1));
    settle();
    EXPECT_EQ(item->cursor().shape(), Qt::IBeamCursor);

    // Dragging from the link over the words after it selects them and opens nothing.
    const auto drag = [&](QEvent::Type type, int position) {
        const QPointF at = pointAt(edit, position);
        QMouseEvent event(type, at, at, window()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window(), &event);
    };
    drag(QEvent::MouseButtonPress, link);
    for (int at = link + 1; at <= plain + 4; ++at)
        drag(QEvent::MouseMove, at);
    drag(QEvent::MouseButtonRelease, plain + 4);
    settle();
    EXPECT_EQ(edit->property("selectedText").toString(), QStringLiteral("docs first, then read"));
    clock.clock.advance(std::chrono::seconds(2));
    settle();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(drawn("pressed").isEmpty());

    // (The link's menu, once shown, takes the next press to close.)
    QSignalSpy menus(edit, SIGNAL(menuAsked(QString, QString)));
    QTest::mouseClick(window(), Qt::RightButton, {}, pointAt(edit, plain + 1));
    settle();
    EXPECT_TRUE(menus.isEmpty());
    QTest::mouseClick(window(), Qt::RightButton, {}, pointAt(edit, link + 1));
    settle();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.first().first().toString(), QStringLiteral("https://example.com/docs"));
    EXPECT_FALSE(menus.first().at(1).toString().isEmpty()) << "the block the link sits in";
}

// A secondary click off a link is left to what lies under the reply's text.
TEST_F(ReplyViewTest, ASecondaryClickOffALinkReachesWhatLiesBelow)
{
    QObject *root = loadSource(R"(
import QtQuick
import Vantle.Transcript
Item {
    width: 640; height: 300
    property int below: 0
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.RightButton; onPressed: parent.below++ }
    ReplyView { width: 600; text: "See [the docs](https://example.com/docs) first, then read on." }
}
)");
    ASSERT_TRUE(root);
    settle();
    QObject *edit = find(QStringLiteral("replyText"));
    ASSERT_TRUE(edit);
    const QString text = document(edit)->toPlainText();
    QTest::mouseClick(window(), Qt::RightButton, {}, pointAt(edit, int(text.indexOf(QStringLiteral("read"))) + 1));
    settle();
    EXPECT_EQ(root->property("below").toInt(), 1);
    QTest::mouseClick(window(), Qt::RightButton, {}, pointAt(edit, int(text.indexOf(QStringLiteral("docs"))) + 1));
    settle();
    EXPECT_EQ(root->property("below").toInt(), 1) << "a link's secondary click asks for its menu instead";
}

// Find's marks are drawn in a reply's text by a highlighter made once find has marks.
TEST_F(ReplyViewTest, AReplyMakesItsFindHighlighterOnceFindHasMarks)
{
    QObject *view = loadReply(QStringLiteral("A needle in **the** hay."));
    ASSERT_TRUE(view);
    QObject *edit = find(QStringLiteral("replyText"));
    ASSERT_TRUE(edit);
    QObject *filler = edit->property("filler").value<QObject *>();
    EXPECT_FALSE(filler->property("highlighter").value<QObject *>());
    const QString leaf = [&] {
        const QVariantList leaves = filler->property("leaves").toList();
        return leaves.isEmpty() ? QString() : leaves.first().toMap().value(QStringLiteral("leaf")).toString();
    }();
    ASSERT_FALSE(leaf.isEmpty());
    view->setProperty("marks",
                      QVariantMap{{QStringLiteral("query"), QStringLiteral("needle")},
                                  {QStringLiteral("currentLeaf"), leaf},
                                  {QStringLiteral("currentOrdinal"), 0}});
    settle();
    QObject *highlighter = filler->property("highlighter").value<QObject *>();
    ASSERT_TRUE(highlighter);
    EXPECT_EQ(highlighter->property("matchCount").toInt(), 1);
    EXPECT_EQ(highlighter->property("currentPosition").toInt(), 2);
    QStringList ranges;
    for (const QTextLayout::FormatRange &range : document(edit)->firstBlock().layout()->formats())
        if (range.format.hasProperty(QTextFormat::BackgroundBrush))
            ranges << QStringLiteral("%1+%2").arg(range.start).arg(range.length);
    EXPECT_EQ(ranges, QStringList{QStringLiteral("2+6")});
}

TEST_F(ReplyViewTest, ATableCellDrawsItsInlineMarksAndOpensItsLinks)
{
    ScopedManualClock clock;
    QObject *view = loadReply(
        QStringLiteral("| Name | Notes |\n|--|--|\n| **bold** and *it* | ~~old~~ `code` and [site](https://example.com/t) |\n"));
    ASSERT_TRUE(view);
    QList<QUrl> opened;
    links()->setSystemOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    QObject *edit = find(QStringLiteral("tableText"));
    QTextTable *table = tableOf(edit);
    ASSERT_TRUE(table);
    EXPECT_EQ(cellText(table, 1, 0), QStringLiteral("bold and it"));
    EXPECT_GE(charFormatIn(table, 1, 0, 0).fontWeight(), QFont::DemiBold);
    EXPECT_LT(charFormatIn(table, 1, 0, 5).fontWeight(), QFont::DemiBold);
    EXPECT_TRUE(charFormatIn(table, 1, 0, 9).fontItalic());
    const QString notes = cellText(table, 1, 1);
    EXPECT_TRUE(charFormatIn(table, 1, 1, 0).fontStrikeOut());
    // Code is set in the desktop's fixed-width family (which family that is depends on the machine).
    EXPECT_EQ(charFormatIn(table, 1, 1, int(notes.indexOf(QStringLiteral("code")))).font().family(),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    const int site = int(notes.indexOf(QStringLiteral("site")));
    const QTextCharFormat link = charFormatIn(table, 1, 1, site);
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.com/t"));
    QObject *filler = edit->property("filler").value<QObject *>();
    EXPECT_EQ(link.foreground().color(), filler->property("linkColor").value<QColor>());
    // The column is wide enough for the cell's marked text on one line.
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().layout()->lineCount(), 1);

    const int at = table->cellAt(1, 1).firstPosition() + site;
    QTest::mouseClick(window(), Qt::LeftButton, {}, pointAt(edit, at + 1));
    settle();
    {
        // The whole link is drawn pressed while it waits, over a tint that differs from the table's
        // background.
        ReplyLinkClicks *clicks = tableClicks(edit);
        ASSERT_TRUE(clicks);
        EXPECT_EQ(clicks->pressedStart(), at);
        EXPECT_EQ(clicks->pressedLength(), 4);
        const QList<QRectF> pressed = drawn("pressed");
        ASSERT_EQ(pressed.size(), 1);
        QRectF rect;
        QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, at));
        rect = qobject_cast<QQuickItem *>(edit)->mapRectToScene(rect);
        EXPECT_NEAR(pressed.first().x(), rect.x(), 1);
        EXPECT_NEAR(pressed.first().y(), rect.y(), 3);
        const QImage shot = grab();
        const QPoint corner = (pressed.first().topLeft() + QPointF(1, 1)).toPoint();
        const QPoint outside = (pressed.first().bottomLeft() + QPointF(1, 30)).toPoint();
        EXPECT_NE(shot.pixelColor(corner), shot.pixelColor(outside));
    }
    EXPECT_TRUE(opened.isEmpty());
    clock.clock.advance(std::chrono::milliseconds(tableClicks(edit)->interval()));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/t"))});

    // A right-click on the link shows the reply's menu for it.
    QTest::mouseClick(window(), Qt::RightButton, {}, pointAt(edit, at + 1));
    settle();
    auto *menu = view->property("linkMenuView").value<QObject *>();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_EQ(menu->property("link").toString(), QStringLiteral("https://example.com/t"));
    links()->setSystemOpener([](const QUrl &) { return true; });
}

// A selection across cells holds the cells from where it starts to where it ends: they are drawn
// selected and copied, each row on a line, its cells apart by tabs. Within one cell it is the text
// edit's own selection.
TEST_F(ReplyViewTest, CopyingFromATableGivesRowsOfTabSeparatedCells)
{
    ASSERT_TRUE(loadReply(QStringLiteral("| Name | Size |\n|--|--:|\n| alpha | 1 |\n| beta | 22 |\n")));
    auto *edit = item(QStringLiteral("tableText"));
    QTextTable *table = tableOf(edit);
    ASSERT_TRUE(table);
    const auto first = [&](int r, int c) { return table->cellAt(r, c).firstPosition(); };
    const auto last = [&](int r, int c) { return table->cellAt(r, c).lastPosition(); };
    const struct {
        int start, end;
        QString copied;
    } cases[] = {
        {first(0, 0), last(2, 1), QStringLiteral("Name\tSize\nalpha\t1\nbeta\t22")},
        {first(1, 0) + 2, first(2, 0) + 2, QStringLiteral("alpha\nbeta")},
        {last(1, 0), first(0, 1), QStringLiteral("Name\tSize\nalpha\t1")},
        {first(2, 1) + 1, first(1, 1) + 1, QStringLiteral("1\n22")},
        {first(1, 0) + 1, first(1, 0) + 4, QStringLiteral("lph")},
        {0, document(edit)->characterCount() - 1, QStringLiteral("Name\tSize\nalpha\t1\nbeta\t22")},
    };
    edit->forceActiveFocus();
    for (const auto &c : cases) {
        QGuiApplication::clipboard()->clear();
        QMetaObject::invokeMethod(edit, "select", Q_ARG(int, c.start), Q_ARG(int, c.end));
        QTest::keySequence(window(), QKeySequence::Copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied) << c.start << "-" << c.end;
    }

    // From "Name" to "1": the four cells show selected, "1" among them, and the text edit's own
    // run of selected text (which would end before "1") is not drawn.
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, first(0, 0) + 1), Q_ARG(int, first(1, 1) + 1));
    settle();
    const auto selectedAt = [&](int position) {
        QRectF rect;
        QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
        int count = 0;
        for (QObject *cell : view_test::findAll(root(), QStringLiteral("selectedCell")))
            if (QRectF(cell->property("x").toDouble(), cell->property("y").toDouble(), cell->property("width").toDouble(),
                       cell->property("height").toDouble())
                    .contains(rect.center() + QPointF(1, 0)))
                ++count;
        return count;
    };
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("selectedCell")).size(), 4);
    for (const int position : {first(0, 0), first(0, 1), first(1, 0), first(1, 1)})
        EXPECT_EQ(selectedAt(position), 1) << position;
    EXPECT_EQ(selectedAt(first(2, 0)), 0);
    EXPECT_EQ(edit->property("selectionColor").value<QColor>().alpha(), 0);
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, first(1, 0) + 1), Q_ARG(int, first(1, 0) + 3));
    settle();
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("selectedCell")).isEmpty());
    EXPECT_GT(edit->property("selectionColor").value<QColor>().alpha(), 0);
}

// Find marks each cell under its own leaf: the current match is the one in the cell it names, not
// the same text in another cell.
TEST_F(ReplyViewTest, FindMarksTheCurrentMatchInTheCellOfItsLeaf)
{
    QObject *view = loadReply(QStringLiteral("| Key | Value |\n|--|--|\n| 22 | x 22 |\n| y | 22 |\n"));
    ASSERT_TRUE(view);
    QObject *edit = find(QStringLiteral("tableText"));
    QTextTable *table = tableOf(edit);
    ASSERT_TRUE(table);
    view->setProperty("marks",
                      QVariantMap{{QStringLiteral("query"), QStringLiteral("22")},
                                  {QStringLiteral("currentLeaf"), QStringLiteral("c0.b0.r2.c1")},
                                  {QStringLiteral("currentOrdinal"), 0}});
    settle();
    // Where each match is drawn, and which is drawn as the current one (in black).
    QStringList marked;
    const int current = table->cellAt(2, 1).firstPosition();
    for (QTextBlock block = document(edit)->begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            if (range.format.hasProperty(QTextFormat::BackgroundBrush))
                marked << QStringLiteral("%1+%2%3")
                              .arg(block.position() + range.start)
                              .arg(range.length)
                              .arg(range.format.hasProperty(QTextFormat::ForegroundBrush) ? QStringLiteral(" current")
                                                                                          : QString());
    EXPECT_EQ(marked,
              (QStringList{QStringLiteral("%1+2").arg(table->cellAt(1, 0).firstPosition()),
                           QStringLiteral("%1+2").arg(table->cellAt(1, 1).firstPosition() + 2),
                           QStringLiteral("%1+2 current").arg(current)}));
}

// A table past the budget of cell views draws each row as one text in the code font, its cells
// padded so the columns line up, each cell still its own find leaf with its marks and links; its
// rows reach the view a few at a time, none made twice.
TEST_F(ReplyViewTest, ALargeTableDrawsEachRowAsOneTextWithItsColumnsLinedUp)
{
    const int columns = 30;
    const int rows = 40; // the header among them
    const auto cell = [](int r, int c) {
        return QStringLiteral("x").repeated((r * 7 + c * 3) % 5) + QStringLiteral("r%1c%2").arg(r).arg(c);
    };
    QString text;
    for (int c = 0; c < columns; ++c)
        text += QStringLiteral("| ") + (c == 1 ? QStringLiteral("**head**") : cell(0, c)) + u' ';
    text += QStringLiteral("|\n");
    for (int c = 0; c < columns; ++c)
        text += c == 2 ? QStringLiteral("|--:") : QStringLiteral("|---");
    text += QStringLiteral("|\n");
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            text += QStringLiteral("| ") + (r == 3 && c == 4 ? QStringLiteral("[site](https://example.com/t)") : cell(r, c))
                + u' ';
        text += QStringLiteral("|\n");
    }
    // The reply's build is waited for, so the view's own steps are what is counted.
    const auto budget = ReplyBuildTask::waitBudget();
    const auto restore = qScopeGuard([budget] { ReplyBuildTask::setWaitBudget(budget); });
    ReplyBuildTask::setWaitBudget(std::chrono::seconds(30));
    QObject *view = loadReply(QStringLiteral("A table:"));
    ASSERT_TRUE(view);
    view->setProperty("text", QStringLiteral("A table:\n\n") + text);
    const QList<QObject *> tables = view_test::findAll(root(), QStringLiteral("tableData"));
    ASSERT_EQ(tables.size(), 1);
    QObject *table = tables.first();
    EXPECT_TRUE(table->property("compact").toBool());
    // The table of cells stays empty and hidden.
    ASSERT_TRUE(find(QStringLiteral("tableText")));
    EXPECT_FALSE(tableOf(find(QStringLiteral("tableText"))));
    EXPECT_FALSE(visible(QStringLiteral("tableText")));
    const QList<QObject *> first = view_test::findAll(root(), QStringLiteral("tableRowText"));
    EXPECT_GT(first.size(), 0);
    EXPECT_LT(first.size(), rows);
    for (int turn = 0; turn < 200 && table->property("pending").toBool(); ++turn)
        QCoreApplication::processEvents();
    QList<QObject *> texts = view_test::findAll(root(), QStringLiteral("tableRowText"));
    ASSERT_EQ(texts.size(), rows);
    for (QObject *made : first)
        EXPECT_TRUE(texts.contains(made));
    settle();
    // In the table's order: a row's run is known by the table's key and its row.
    const auto rowOf = [](QObject *edit) {
        return edit->property("run").value<ReplyRun>().id.section(QStringLiteral(".r"), -1).toInt();
    };
    std::sort(texts.begin(), texts.end(), [&](QObject *a, QObject *b) { return rowOf(a) < rowOf(b); });

    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const auto formatAt = [](QTextDocument *doc, int position) {
        QTextCursor cursor(doc);
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    QList<QString> lines;
    for (QObject *edit : texts) {
        ASSERT_TRUE(document(edit));
        lines << document(edit)->toPlainText();
        EXPECT_EQ(document(edit)->blockCount(), 1);
    }
    // Left-aligned columns start at one place in every row; the right-aligned one ends at one.
    for (int c : {0, 5, 29}) {
        QSet<qsizetype> starts;
        for (int r = 1; r < rows; ++r) {
            const QString written = cell(r, c);
            starts.insert(lines[r].indexOf(written));
        }
        EXPECT_EQ(starts.size(), 1) << "column " << c;
    }
    QSet<qsizetype> ends;
    for (int r = 1; r < rows; ++r)
        ends.insert(lines[r].indexOf(cell(r, 2)) + cell(r, 2).size());
    EXPECT_EQ(ends.size(), 1);
    // Marks and links stay; every cell is set in the code font.
    QTextDocument *header = document(texts[0]);
    const int head = int(lines[0].indexOf(QStringLiteral("head")));
    EXPECT_GE(formatAt(header, head).fontWeight(), QFont::DemiBold);
    EXPECT_EQ(formatAt(header, head).font().family(), fixed);
    const int site = int(lines[3].indexOf(QStringLiteral("site")));
    ASSERT_GE(site, 0);
    EXPECT_EQ(formatAt(document(texts[3]), site).anchorHref(), QStringLiteral("https://example.com/t"));
    EXPECT_EQ(formatAt(document(texts[7]), int(lines[7].indexOf(cell(7, 9)))).font().family(), fixed);
    // Each cell is its own find leaf, over its own text.
    const QVariantList leaves = texts[5]->property("filler").value<QObject *>()->property("leaves").toList();
    bool found = false;
    for (const QVariant &leaf : leaves) {
        const QVariantMap map = leaf.toMap();
        if (map.value(QStringLiteral("leaf")).toString() != table->property("key").toString() + QStringLiteral(".r5.c6"))
            continue;
        found = true;
        EXPECT_EQ(lines[5].mid(map.value(QStringLiteral("start")).toInt(), map.value(QStringLiteral("length")).toInt()),
                  cell(5, 6));
    }
    EXPECT_TRUE(found);
}

// A long code block is laid out a slice of lines at a time; a code block that grows only adds its
// new lines to what its text holds.
TEST_F(ReplyViewTest, ALongCodeBlockFillsItsTextASliceOfLinesAtATime)
{
    const auto budget = ReplyBuildTask::waitBudget();
    const auto restore = qScopeGuard([budget] { ReplyBuildTask::setWaitBudget(budget); });
    ReplyBuildTask::setWaitBudget(std::chrono::seconds(30));
    QString code;
    for (int line = 0; line < 120; ++line)
        code += QStringLiteral("line %1 of the code, long enough that a few dozen lines make a slice;\n").arg(line, 3);
    QObject *view = loadReply(QStringLiteral("Code:"));
    ASSERT_TRUE(view);
    view->setProperty("text", QStringLiteral("Code:\n\n```\n") + code + QStringLiteral("```\n"));
    QObject *edit = find(QStringLiteral("codeText"));
    ASSERT_TRUE(edit);
    QObject *fill = view_test::findAll(edit, QStringLiteral("codeFill")).value(0);
    ASSERT_TRUE(fill);
    QTextDocument *doc = document(edit);
    ASSERT_TRUE(doc);
    // The text goes in from the turn after the block is made, once its text edit is complete.
    EXPECT_TRUE(doc->isEmpty());
    for (int turn = 0; turn < 10 && doc->isEmpty(); ++turn)
        QCoreApplication::processEvents();
    const QString first = doc->toPlainText();
    EXPECT_TRUE(fill->property("pending").toBool());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), code.size() - 1);
    EXPECT_TRUE(code.startsWith(first));
    for (int turn = 0; turn < 100 && fill->property("pending").toBool(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(doc->toPlainText() + u'\n', code);

    int earliest = doc->characterCount();
    QObject::connect(doc, &QTextDocument::contentsChange, doc,
                     [&](int position, int, int) { earliest = std::min(earliest, position); });
    const int held = doc->characterCount() - 1;
    view->setProperty("text", QStringLiteral("Code:\n\n```\n") + code + QStringLiteral("one more line\n```\n"));
    for (int turn = 0; turn < 100 && fill->property("pending").toBool(); ++turn)
        QCoreApplication::processEvents();
    settle();
    EXPECT_EQ(doc->toPlainText(), code + QStringLiteral("one more line"));
    EXPECT_GE(earliest, held);
}

TEST_F(ReplyViewTest, ATextRunIsMeasuredOncePerWidthUntilItsTextChanges)
{
    QObject *view = loadReply(QStringLiteral("A paragraph long enough to wrap onto more than one line when the reply is "
                                             "narrow, and onto fewer lines when it is wide."),
                              600);
    ASSERT_TRUE(view);
    QObject *edit = find(QStringLiteral("replyText"));
    ASSERT_TRUE(edit);
    QObject *filler = edit->property("filler").value<QObject *>();
    const auto measured = [&] { return edit->property("measuredHeight").toDouble(); };
    EXPECT_EQ(measured(), std::ceil(edit->property("implicitHeight").toDouble()));
    const double wide = measured();
    view->setProperty("width", 200);
    settle();
    EXPECT_GT(measured(), wide);
    EXPECT_EQ(measured(), std::ceil(edit->property("implicitHeight").toDouble()));
    // The reply's piece that holds the text (the loader's parent) takes the measured height.
    EXPECT_EQ(qobject_cast<QQuickItem *>(edit)->parentItem()->parentItem()->implicitHeight(), measured());
    // Another width is measured on a copy without touching the shown layout.
    double other = 0;
    QMetaObject::invokeMethod(filler, "heightForWidth", Q_RETURN_ARG(double, other), Q_ARG(double, 600));
    EXPECT_EQ(other, wide);
    EXPECT_EQ(document(edit)->textWidth(), 200);

    const int before = filler->property("rendering").toInt();
    view->setProperty("text",
                      view->property("text").toString()
                          + QStringLiteral(" And a little more text, which "
                                           "needs another line."));
    settle();
    EXPECT_GT(filler->property("rendering").toInt(), before);
    EXPECT_GT(measured(), 0);
    EXPECT_EQ(measured(), std::ceil(edit->property("implicitHeight").toDouble()));
}

TEST_F(ReplyViewTest, TheMenuOverAWebLinkShowsItAsAQrCode)
{
    QObject *view = loadReply(QStringLiteral("Open [the page](https://example.com/p)."));
    ASSERT_TRUE(view);
    QVariant shown;
    QMetaObject::invokeMethod(view, "runLinkMenu", Q_ARG(QVariant, QStringLiteral("showQRCode")),
                              Q_ARG(QVariant, QStringLiteral("https://example.com/p")));
    settle();
    QObject *sheet = nullptr;
    for (QObject *candidate : view_test::findAll(root(), QStringLiteral("qrSheet")))
        if (candidate->property("visible").toBool())
            sheet = candidate;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->property("text").toString(), QStringLiteral("https://example.com/p"));
    EXPECT_TRUE(sheet->property("isLink").toBool());
    EXPECT_EQ(text(QStringLiteral("qrSheetCopy")), QStringLiteral("Copy Link"));
    grab(); // a frame places the sheet's buttons before the click
    click(QStringLiteral("qrSheetCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.com/p"));
}

} // namespace

TEST(ReplyLinkClicks, WhatEachClickOfARunDoes)
{
    using Step = ReplyLinkClicks::Step;
    struct Case {
        int count;
        bool link;
        bool showInFiles;
        Step step;
    };
    const Case cases[] = {
        {1, true, false, Step::openLater}, {1, true, true, Step::openNow},    {2, true, false, Step::cancel},
        {2, false, false, Step::cancel},   {3, true, false, Step::openLater}, {4, true, false, Step::openLater},
        {3, true, true, Step::none},       {1, false, false, Step::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplyLinkClicks::step(c.count, c.link, c.showInFiles), c.step)
            << c.count << " " << c.link << " " << c.showInFiles;
}

TEST(ReplyLinkClicks, OneOpenWaitsAtATimeAndShowInFilesOpensAtOnce)
{
    ScopedManualClock clock;
    ReplyLinkClicks clicks;
    clicks.setInterval(500);
    QSignalSpy opened(&clicks, &ReplyLinkClicks::openRequested);
    clicks.click(1, QStringLiteral("https://a.example"), QStringLiteral("c0.b0"), 2, 5);
    clock.clock.advanceSeconds(0.2);
    // A click on another link drops the first one's open and starts its own wait.
    clicks.click(1, QStringLiteral("https://b.example"), QStringLiteral("c0.b1"), 10, 3);
    EXPECT_EQ(clicks.pressedStart(), 10);
    clock.clock.advanceSeconds(0.4);
    EXPECT_EQ(opened.count(), 0);
    clock.clock.advanceSeconds(0.1);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0), (QVariantList{QStringLiteral("https://b.example"), QStringLiteral("c0.b1")}));
    EXPECT_FALSE(clicks.waiting());
    EXPECT_EQ(clicks.pressedStart(), -1);

    const QString files = QStringLiteral("vantle-show-in-files://path?p=/srv/app/");
    clicks.click(1, files, QString(), 0, 4);
    EXPECT_EQ(opened.count(), 2);
    EXPECT_FALSE(clicks.waiting());
    clicks.click(3, files, QString(), 0, 4);
    clock.clock.advanceSeconds(1);
    EXPECT_EQ(opened.count(), 2);
    EXPECT_EQ(clock.clock.pendingTimers(), 0);
}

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
