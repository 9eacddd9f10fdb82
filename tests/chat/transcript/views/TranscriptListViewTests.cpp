// The whole transcript of the sample chat, and the views of its items: user messages, notices,
// dividers, plans, goals and work stretches.

#include "TranscriptViewFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// The transcript's rows laid out as the chat view's list lays them out: each row an item's view
// or a work stretch, the opened stretches kept by id.
const QByteArray rowList = R"(
import QtQuick
import Vantle.Ui
import Vantle.Transcript
ListView {
    id: list
    property TranscriptContext context
    property var openWork: ({})
    readonly property alias rows: rows
    function setWorkOpen(id, open) {
        const next = Object.assign({}, openWork)
        if (open) next[id] = true; else delete next[id]
        openWork = next
    }
    width: 760
    height: 4000
    spacing: 14
    model: TranscriptRowList { id: rows; session: list.context ? list.context.session : null }
    delegate: Item {
        id: row
        required property string rowId
        required property string kind
        required property var item
        required property var stretch
        required property bool live
        required property var turn
        objectName: "row-" + rowId
        width: list.width
        implicitHeight: loader.item ? loader.item.implicitHeight : 0
        Env.transcriptSelectable: true
        Loader {
            id: loader
            width: row.width
            sourceComponent: row.kind === "work" ? workRow : itemRow
        }
        Component {
            id: itemRow
            TranscriptItemView { item: row.item; turn: row.turn; context: list.context }
        }
        Component {
            id: workRow
            WorkStretchView {
                stretch: row.stretch
                live: row.live
                context: list.context
                expanded: list.openWork[row.rowId] === true
                onToggled: function(open) { list.setWorkOpen(row.rowId, open) }
            }
        }
    }
}
)";

// Fixture for the tests below. They start either from loadList(), where root() is the list with
// the sample chat's rows, or from loadItem() and load(), where root() is a single view whose
// properties the test sets itself.
class TranscriptListTest : public TranscriptViewTest {
protected:
    // Creates the list first and hands it the context afterwards. Until then the guard in the
    // model's session binding yields null. A false result means the QML gave no root object, so
    // callers assert on it before looking anything up.
    bool loadList()
    {
        // A ListView makes delegates just for rows in or near its viewport. The height of 4000
        // lets the tests find rows by name without scrolling; with a low viewport, later rows
        // would have no views.
        QObject *list = loadSource(rowList, QSize(760, 4000));
        if (!list)
            return false;
        // Setting the property re-evaluates the model's session binding, which is what gives the
        // list its rows. Only a raw pointer is passed, so the fixture's context has to outlive the
        // list.
        list->setProperty("context", QVariant::fromValue(context.get()));
        view_test::drain();
        // The rows are laid out (their views made) when the list is polished.
        QMetaObject::invokeMethod(list, "forceLayout");
        view_test::drain();
        return true;
    }
};

TEST_F(TranscriptListTest, ShowsEveryKindOfItemTheChatPublishes)
{
    ASSERT_TRUE(loadList());
    view_test::drain();
    // The list exposes its model through the alias named rows. It arrives as a plain QObject, and
    // the cast gives null if it is not an item model, hence the assertion.
    const auto *rows = qobject_cast<QAbstractItemModel *>(root()->property("rows").value<QObject *>());
    ASSERT_NE(rows, nullptr);
    // The model must yield one row for each settled row and each live row, with none dropped or
    // merged on the way.
    EXPECT_EQ(rows->rowCount(), chat->settledRows().size() + chat->liveRows().size());
    for (const char *name : {"forkedDivider", "userMessage", "agentReply", "plan", "goal", "question", "approval", "noticeLine",
                             "switchDivider", "peerOut", "peerMessage", "stretchHeader"})
        EXPECT_NE(find(QString::fromLatin1(name)), nullptr) << name;
    // The live turn: a stretch still at work shows its spinner and what runs now.
    const QString liveID = chat->liveRows().last().id();
    // The delegate names itself "row-" plus the row's id, so an id taken from the chat leads to
    // its view. The searches that follow start at this row because other stretches have children
    // with the same object names.
    QQuickItem *liveRow = item(QStringLiteral("row-") + liveID);
    ASSERT_NE(liveRow, nullptr);
    auto *header = liveRow->findChild<QQuickItem *>(QStringLiteral("stretchHeaderText"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->property("text").toString(), QStringLiteral("Running npm run check\u2026"));
    auto *spinner = liveRow->findChild<QQuickItem *>(QStringLiteral("stretchSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
}

TEST_F(TranscriptListTest, AnOpenedStretchStaysOpenWhileItGrows)
{
    ASSERT_TRUE(loadList());
    const QString liveID = chat->liveRows().last().id();
    QQuickItem *liveRow = item(QStringLiteral("row-") + liveID);
    ASSERT_NE(liveRow, nullptr);
    auto *header = liveRow->findChild<QQuickItem *>(QStringLiteral("stretchHeader"));
    ASSERT_NE(header, nullptr);
    // Emitted by name, so no pointer position matters. The view does not keep its open state:
    // toggled(true) reaches setWorkOpen, which updates openWork, and the expanded binding reads
    // the row's entry there.
    QMetaObject::invokeMethod(header, "clicked");
    view_test::drain();
    // setWorkOpen assigns a fresh copy of the map, since changing a key inside the old object
    // would not notify the bindings. Closing deletes the key, so a key that is present means an
    // open stretch.
    EXPECT_TRUE(root()->property("openWork").toMap().contains(liveID));
    auto *steps = liveRow->findChild<QQuickItem *>(QStringLiteral("stretchSteps"));
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(steps->isVisible());

    // A new step arrives: the stretch keeps its id and stays open, now listing the new step.
    chat->applyEvents(SampleChat::event(100, R"({"type":"tool_call","toolCallId":"run-4","title":"ls","kind":"execute"})"));
    view_test::drain();
    // The row is looked up again because a model change may replace its delegate, and the earlier
    // pointer could then dangle.
    liveRow = item(QStringLiteral("row-") + liveID);
    ASSERT_NE(liveRow, nullptr);
    EXPECT_TRUE(liveRow->findChild<QQuickItem *>(QStringLiteral("stretchSteps"))->isVisible());
    // The tool call "run-4" becomes the item "tool:run-4", and its step view puts "find-step-" in
    // front of that id.
    QQuickItem *newStep = item(QStringLiteral("find-step-tool:run-4"));
    ASSERT_NE(newStep, nullptr);
    // Ancestry shows that the step joined the live stretch. Existing somewhere in the list would
    // not be enough, as the call could also have started a row of its own.
    EXPECT_TRUE(liveRow->isAncestorOf(newStep));
    EXPECT_TRUE(newStep->isVisible());
}

TEST_F(TranscriptListTest, UserMessageShowsPicturesFilesThenTypedAndPastedTexts)
{
    ASSERT_TRUE(loadItem(itemNamed(QStringLiteral("user:c1"))));
    // Polled, because the picture may finish loading only after its view exists.
    EXPECT_TRUE(waitFor([&] { return property(QStringLiteral("picture0"), "loaded").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("fileName")), QStringLiteral("login-failure.log"));
    EXPECT_EQ(text(QStringLiteral("fileSize")), QStringLiteral("20 KB"));
    // Each text block carries its part as a map. The leaf numbers the texts within the message, u0
    // then u1, and is the same key that a find match uses to point at one text.
    const QVariantMap typed = property(QStringLiteral("userTextBlock0"), "part").toMap();
    const QVariantMap pasted = property(QStringLiteral("userTextBlock1"), "part").toMap();
    // A missing key would also read as false here, so it is the leaf check on the next line that
    // shows the part is really there.
    EXPECT_FALSE(typed.value(QStringLiteral("pasted")).toBool());
    EXPECT_EQ(typed.value(QStringLiteral("leaf")).toString(), QStringLiteral("u0"));
    EXPECT_TRUE(pasted.value(QStringLiteral("pasted")).toBool());
    EXPECT_EQ(pasted.value(QStringLiteral("leaf")).toString(), QStringLiteral("u1"));
    // The blocks lie against the trailing edge, the pictures and files above them.
    EXPECT_LT(item(QStringLiteral("userPictures"))->mapToScene({0, 0}).y(),
              item(QStringLiteral("userFiles"))->mapToScene({0, 0}).y());
    EXPECT_LT(item(QStringLiteral("userFiles"))->mapToScene({0, 0}).y(),
              item(QStringLiteral("userTextBlock0"))->mapToScene({0, 0}).y());
    // The bubble's local right edge, x equal to its width, is mapped to the scene and must land at
    // 700, give or take one pixel for rounding.
    QQuickItem *bubble = item(QStringLiteral("userTextBlock0"));
    EXPECT_NEAR(bubble->mapToScene({bubble->width(), 0}).x(), 700, 1);
}

TEST_F(TranscriptListTest, ALongMessageCollapsesAndOpensWhenFindLandsInIt)
{
    UserMessageItem message;
    message.id = QStringLiteral("user:long");
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // The loop's 60 lines and this one make the 61 that the label reports. The word occurs once in
    // the whole text, which is why the match count further down must be 1.
    lines << QStringLiteral("needle");
    message.content = {Content{Content::Text{lines.join(u'\n')}}};
    ASSERT_TRUE(loadItem(message));
    EXPECT_TRUE(visible(QStringLiteral("longCard")));
    EXPECT_EQ(text(QStringLiteral("longLabel")), QStringLiteral("Long message \u00b7 61 lines"));
    // The card and the bubble stand in for each other: while the message is collapsed, only the
    // card shows.
    EXPECT_FALSE(visible(QStringLiteral("userBubble")));

    // Find's current match in this text opens it.
    context->setFindHighlight(
        FindHighlight{QStringLiteral("needle"), FindMatch{message.id, message.id, QStringLiteral("u0"), 0, false}, {message.id}});
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("userBubble")));
    // The count comes from the highlighter attached to the bubble's own text, so this also shows
    // that the highlight reached the text that was opened and not just the card's state.
    EXPECT_EQ(property(QStringLiteral("userText"), "highlighter").value<QObject *>()->property("matchCount").toInt(), 1);
    // Find moving on leaves it open; Show Less closes it.
    context->setFindHighlight(std::nullopt);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("userBubble")));
    click(QStringLiteral("showLess"));
    EXPECT_TRUE(visible(QStringLiteral("longCard")));
}

// The list hands a row that scrolled out to a row of the same kind coming in: what the reader
// opened in one item does not show opened in the next.
TEST_F(TranscriptListTest, AViewHandedAnotherItemShowsItClosed)
{
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // Both messages get the same 60 lines and differ only in id. The view therefore has to close
    // because of the new id, not because of a change in the text.
    const auto longMessage = [&](const QString &id) {
        UserMessageItem message;
        message.id = id;
        message.content = {Content{Content::Text{lines.join(u'\n')}}};
        return TranscriptItem(message);
    };
    ASSERT_TRUE(loadItem(longMessage(QStringLiteral("user:one"))));
    click(QStringLiteral("showAllText"));
    // Asserted, because if the message had never opened, the checks for a closed one below would
    // pass without proving anything.
    ASSERT_TRUE(visible(QStringLiteral("userBubble")));
    // Assigning the item to the loaded view keeps that view along with whatever it remembers as
    // opened. A newly made view would start closed and prove nothing about reuse.
    root()->setProperty("item", QVariant::fromValue(longMessage(QStringLiteral("user:two"))));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("longCard")));
    EXPECT_FALSE(visible(QStringLiteral("userBubble")));

    // As with the messages, the id is all that tells one thought from another: setting
    // "thought:one" again must leave the text open, and "thought:two" must close it.
    const auto thought = [&](const QString &id) {
        return TranscriptItem(ThoughtItem{id, lines.join(u'\n'), std::nullopt, std::nullopt});
    };
    ASSERT_TRUE(loadItem(thought(QStringLiteral("thought:one"))));
    click(QStringLiteral("disclosureToggle"));
    ASSERT_TRUE(visible(QStringLiteral("thoughtText")));
    // The same thought growing stays open; another thought starts closed.
    root()->setProperty("item", QVariant::fromValue(thought(QStringLiteral("thought:one"))));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("thoughtText")));
    root()->setProperty("item", QVariant::fromValue(thought(QStringLiteral("thought:two"))));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("thoughtText")));
}

// The list hands the last reply of a finished turn the turn's replies without copying them: its
// copy row still copies them all.
TEST_F(TranscriptListTest, TheCopyRowOfATurnCopiesAllItsReplies)
{
    ASSERT_TRUE(loadList());
    QQuickItem *copyRow = item(QStringLiteral("turnCopyRow"));
    ASSERT_NE(copyRow, nullptr);
    // Climbs from the copy row to the delegate that holds it, whose name carries the row's id. The
    // walk ends at null if no ancestor is a row.
    QQuickItem *row = copyRow;
    while (row && !row->objectName().startsWith(QLatin1String("row-")))
        row = row->parentItem();
    ASSERT_NE(row, nullptr);
    // Dropping the four characters of "row-" leaves the row's id, which is the key of the turn in
    // settledTurns: "row-abc" looks up "abc".
    const auto turn = chat->settledTurns().constFind(row->objectName().mid(4));
    ASSERT_NE(turn, chat->settledTurns().constEnd());
    // Copied into a string list, in order, so that the expected text can be joined from it below.
    QStringList replies(turn->cbegin(), turn->cend());
    // With no replies the joined text would be empty, and an empty clipboard would match it.
    ASSERT_GE(replies.size(), 1);

    auto *more = copyRow->findChild<QQuickItem *>(QStringLiteral("moreTurn"));
    ASSERT_NE(more, nullptr);
    // The click goes to the centre of the button found inside this copy row, mapped from the
    // button's own coordinates to the scene. Going by name alone could reach the same button in
    // another row.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                      more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    view_test::drain();
    // The entry belongs to what the button opens, so it has to be showing before it can be
    // clicked.
    ASSERT_TRUE(visible(QStringLiteral("copyMarkdown")));
    click(QStringLiteral("copyMarkdown"));
    // Replies are separated by one blank line: "A" and "B" are copied as "A", two line breaks,
    // "B".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), replies.join(QStringLiteral("\n\n")));
}

TEST_F(TranscriptListTest, NoticesAndDividers)
{
    ASSERT_TRUE(loadItem(itemNamed(chat->lastAgentSwitchID().value_or(QString()))));
    EXPECT_EQ(text(QStringLiteral("dividerText")), QStringLiteral("Switched to Codex"));

    // A fork whose source the server no longer lists: its recorded title, no button.
    QString forkID;
    // Rows that are work stretches hold no item, so the pointer is tested first, then the item's
    // type, then which kind of notice it is. The loop does not stop at a hit, so the last fork
    // found is the one used.
    for (const TranscriptRow &row : chat->settledRows())
        if (const auto *item = row.itemValue();
            item && item->as<NoticeItem>() && std::holds_alternative<NoticeItem::Forked>(item->as<NoticeItem>()->kind))
            forkID = item->id();
    ASSERT_TRUE(loadItem(itemNamed(forkID)));
    EXPECT_EQ(text(QStringLiteral("dividerText")), QStringLiteral("Forked from \u201cLogin page work\u201d"));
    EXPECT_FALSE(visible(QStringLiteral("openOriginal")));
    // Once the archived list holds the source, it can be opened.
    SessionInfo source;
    // This id has to equal the source id recorded in the sample fork; the button appears because
    // the two match.
    source.id = QStringLiteral("chat-original");
    // The divider is already loaded and is not reloaded, so the button must follow the change in
    // the context by itself.
    context->setArchived({source});
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("openOriginal")));
    // A spy records only what is emitted after it is made, so it has to exist before the click.
    QSignalSpy opened(context.get(), &TranscriptContext::openChatRequested);
    click(QStringLiteral("openOriginal"));
    ASSERT_EQ(opened.size(), 1);
    // The request names the connection first and then the source chat, not the fork that shows the
    // divider.
    EXPECT_EQ(opened[0].at(0).toUuid(), connection.id);
    EXPECT_EQ(opened[0].at(1).toString(), QStringLiteral("chat-original"));
}

TEST_F(TranscriptListTest, ErrorsAreRedAndWarningsSelectable)
{
    const NoticeItem error{QStringLiteral("n-error"), NoticeItem::Error{QStringLiteral("The agent stopped responding.")}};
    ASSERT_TRUE(loadItem(error));
    EXPECT_EQ(text(QStringLiteral("noticeText")), QStringLiteral("The agent stopped responding."));
    EXPECT_EQ(property(QStringLiteral("noticeSymbol"), "name").toString(), QStringLiteral("exclamationmark.triangle.fill"));
    // The text of an error cannot be selected with the mouse, while that of an agent's warning
    // can; the second half loads a warning to show the difference.
    EXPECT_FALSE(property(QStringLiteral("noticeText"), "selectByMouse").toBool());
    const NoticeItem warning{QStringLiteral("n-warn"), NoticeItem::AgentWarning{QStringLiteral("Slow")}};
    ASSERT_TRUE(loadItem(warning));
    EXPECT_TRUE(property(QStringLiteral("noticeText"), "selectByMouse").toBool());
}

TEST_F(TranscriptListTest, PlanAndGoalCards)
{
    ASSERT_TRUE(loadItem(itemNamed(QStringLiteral("plan"))));
    EXPECT_EQ(property(QStringLiteral("planStep0"), "visible").toBool(), true);
    // Steps are numbered from zero. The sample plan's first step is completed and its step 3 is
    // not, so the two cover both looks of the mark and the text.
    QQuickItem *done = item(QStringLiteral("planStep0"));
    QQuickItem *pending = item(QStringLiteral("planStep3"));
    ASSERT_TRUE(done && pending);
    EXPECT_EQ(done->findChild<QQuickItem *>(QStringLiteral("stepMark"))->property("name").toString(),
              QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(done->findChild<QQuickItem *>(QStringLiteral("stepText"))->property("font").value<QFont>().strikeOut());
    EXPECT_EQ(pending->findChild<QQuickItem *>(QStringLiteral("stepMark"))->property("name").toString(),
              QStringLiteral("circle"));
    EXPECT_FALSE(pending->findChild<QQuickItem *>(QStringLiteral("stepText"))->property("font").value<QFont>().strikeOut());
    // Handed another plan of as many steps (as the list hands its rows on), the card keeps its
    // steps' views and shows the new plan's steps.
    PlanItem later = *itemNamed(QStringLiteral("plan")).as<PlanItem>();
    // The copy has a new id but as many entries as before. Completing them all and rewording the
    // last, which is planStep3, makes any stale step visible.
    later.id = QStringLiteral("plan:later");
    for (PlanEntry &entry : later.entries)
        entry.status = QStringLiteral("completed");
    later.entries.last().content = QStringLiteral("Ship it");
    root()->setProperty("item", QVariant::fromValue(TranscriptItem(later)));
    view_test::drain();
    // Compares the objects themselves: the view must be the same one, not an equal one made anew.
    // That is also why pending can still be used in the checks below.
    EXPECT_EQ(item(QStringLiteral("planStep3")), pending);
    EXPECT_EQ(pending->findChild<QQuickItem *>(QStringLiteral("stepText"))->property("text").toString(),
              QStringLiteral("Ship it"));
    EXPECT_EQ(pending->findChild<QQuickItem *>(QStringLiteral("stepMark"))->property("name").toString(),
              QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(pending->findChild<QQuickItem *>(QStringLiteral("stepText"))->property("font").value<QFont>().strikeOut());

    QString goalID;
    // Searches as for the fork above: rows without an item are passed over, and the last goal
    // wins.
    for (const TranscriptRow &row : chat->settledRows())
        if (const auto *item = row.itemValue(); item && item->is<GoalItem>())
            goalID = item->id();
    ASSERT_TRUE(loadItem(itemNamed(goalID)));
    EXPECT_EQ(text(QStringLiteral("goalHeader")), QStringLiteral("Goal running \u00b7 3 turns"));
    EXPECT_EQ(text(QStringLiteral("goalMessage")), QStringLiteral("Working on the locked-account test."));
}

TEST_F(TranscriptListTest, AFoldedStretchShowsItsSummaryAndPictures)
{
    // A local copy, so the tool call appended below does not change the chat's own stretch.
    WorkStretch stretch = firstStretch();
    // No kind is given, so this call is counted under "used 1 tool" in the header instead of among
    // the commands, edits or reads. Its two pictures are what the folded stretch has to show.
    ToolCallItem shot;
    shot.id = QStringLiteral("tool:shot");
    shot.status = QStringLiteral("completed");
    shot.images = {ChatPicture{QStringLiteral("image/png"), ChatPicture::Base64{SampleChat::picture}},
                   ChatPicture{QStringLiteral("image/png"), ChatPicture::Base64{SampleChat::picture}}};
    stretch.items.append(shot);
    // The view is loaded on its own, without the list and its openWork map, so the test plays the
    // owner and decides when it is expanded.
    ASSERT_TRUE(load(QStringLiteral("Vantle.Transcript"), QStringLiteral("WorkStretchView"),
                     {{QStringLiteral("stretch"), QVariant::fromValue(stretch)},
                      {QStringLiteral("context"), QVariant::fromValue(context.get())},
                      {QStringLiteral("width"), 700}},
                     QSize(700, 900)));
    EXPECT_EQ(text(QStringLiteral("stretchHeaderText")),
              QStringLiteral("Ran 2 commands, edited 1 file, read 1 file, used 1 tool"));
    // Failures have a text item of their own, whose leading space and dot set it off from the
    // summary.
    EXPECT_EQ(text(QStringLiteral("stretchFailures")), QStringLiteral(" \u00b7 1 failed"));
    EXPECT_TRUE(visible(QStringLiteral("stretchDuration")));
    EXPECT_FALSE(visible(QStringLiteral("stretchSpinner")));
    EXPECT_TRUE(visible(QStringLiteral("stretchImages")));
    EXPECT_FALSE(visible(QStringLiteral("stretchSteps")));

    // The signal is declared in QML and has no C++ member to point to, so the spy takes it by its
    // signature.
    QSignalSpy toggled(root(), SIGNAL(toggled(bool)));
    click(QStringLiteral("stretchHeader"));
    ASSERT_EQ(toggled.size(), 1);
    // The argument is the state being asked for: true, since the stretch was folded when clicked.
    EXPECT_TRUE(toggled[0].at(0).toBool());
    // Opened by its owner: the steps show, the row of pictures goes.
    root()->setProperty("expanded", true);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("stretchSteps")));
    EXPECT_FALSE(visible(QStringLiteral("stretchImages")));
    // The chevron turns to point down.
    EXPECT_TRUE(waitFor([&] { return property(QStringLiteral("stretchChevron"), "rotation").toDouble() == 90; }));
}

} // namespace
