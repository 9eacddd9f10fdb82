#include "chat/reply/LinkPrompt.h"
#include "chat/reply/views/ReplyLinks.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptRules.h"
#include "chat/window/ChatViewState.h"
#include "core/Clock.h"
#include "core/Defaults.h"

#include "LongChat.h"
#include "ViewTest.h"

#include <QQuickItem>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

class ChatViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        Clock::setCurrent(&clock);
        Defaults::setShared(&defaults);
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        chat.reset();
        Defaults::setShared(nullptr);
        Clock::setCurrent(nullptr);
    }

    QQuickItem *open(int settled, const QSize &size = QSize(700, 600))
    {
        if (!chat)
            chat = LongChat::model(connection, settled);
        QObject *view = load(QStringLiteral("Vantle.ChatWindow"), QStringLiteral("ChatView"),
                             {{QStringLiteral("session"), QVariant::fromValue(chat.get())},
                              {QStringLiteral("serverID"), connection.id.toString(QUuid::WithoutBraces)},
                              {QStringLiteral("makesComposer"), false},
                              {QStringLiteral("width"), size.width()},
                              {QStringLiteral("height"), size.height()}},
                             size);
        list = item(QStringLiteral("transcriptList"));
        settle();
        return qobject_cast<QQuickItem *>(view);
    }
    // Lets the view's timers and layout run: virtual time in small steps, with a frame drawn at
    // each, as a screen would. Rows take their heights when the window lays out a frame, so
    // without frames what the list shows would depend on when the machine happened to draw one.
    void settle(double seconds = 1.0)
    {
        for (double t = 0; t < seconds; t += 0.02) {
            view_test::drain();
            grab();
            clock.advanceSeconds(0.02);
        }
        view_test::drain();
    }
    QQuickItem *row(const QString &id) const { return item(QStringLiteral("row-") + id); }
    double topOf(const QString &id) const
    {
        QQuickItem *r = row(id);
        return r ? r->y() - list->property("contentY").toDouble() : -1e9;
    }
    double fromBottom() const
    {
        const double fromTop = list->property("fromTop").toDouble();
        return list->property("wholeHeight").toDouble() - fromTop - list->height();
    }

    ManualClock clock;
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    SampleConnection connection;
    std::unique_ptr<SessionModel> chat;
    QQuickItem *list = nullptr;
};

// A saved place: the settled row and how far its top lies below the view's top.
struct SavedPlace {
    int row;
    double offset;
};

class SavedPlaceTest : public ChatViewTest, public ::testing::WithParamInterface<SavedPlace> {};

// The first shown row (under the earlier-messages control), a row inside the newest stretch with
// unbuilt rows above it, and a row whose top lies above the view.
INSTANTIATE_TEST_SUITE_P(Places, SavedPlaceTest,
                         ::testing::Values(SavedPlace{2000, 36}, SavedPlace{4970, 36}, SavedPlace{3001, -20}));

TEST_P(SavedPlaceTest, ALongChatOpensAtItsSavedPlace)
{
    chat = LongChat::model(connection, 5000);
    const QString rowID = chat->settledRows().at(GetParam().row).id();
    chat->place = ChatPlace{rowID, GetParam().offset, chat->state.seqOfItem().value(rowID), chat->lastSeq()};
    open(5000);
    ASSERT_TRUE(list);
    ASSERT_TRUE(row(rowID)) << "the saved row is in the list";
    EXPECT_NEAR(topOf(rowID), GetParam().offset, 1);
    EXPECT_EQ(list->opacity(), 1) << "visible once the place is back";
    if (GetParam().row < 4900) {
        // (Its fade runs on the animation clock, which a loaded machine may not have ticked yet.)
        EXPECT_TRUE(property(QStringLiteral("latestButton"), "shown").toBool()) << "far above the latest rows";
    }
    EXPECT_LT(view_test::findAll(list, QRegularExpression(QStringLiteral("^row-"))).size(), 200)
        << "only rows near the place are built";
}

TEST_F(ChatViewTest, ALinkIntoAnotherAppIsPutToThePersonOverTheChat)
{
    ASSERT_TRUE(open(20));
    auto *links = engine().singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks"));
    ASSERT_TRUE(links);
    QList<QUrl> opened;
    links->setSystemOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    EXPECT_FALSE(visible(QStringLiteral("linkPrompt")));
    EXPECT_EQ(links->open(QStringLiteral("ssh://box.example/srv")), QStringLiteral("ask"));
    settle(0.1);
    EXPECT_TRUE(property(QStringLiteral("linkPrompt"), "visible").toBool());
    EXPECT_EQ(property(QStringLiteral("linkPrompt"), "title").toString(), QStringLiteral("Open this link?"));
    EXPECT_TRUE(text(QStringLiteral("linkPromptMessage")).contains(QStringLiteral("ssh://box.example/srv")));
    EXPECT_TRUE(opened.isEmpty());
    click(QStringLiteral("linkPromptOpen"));
    settle(0.1);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("ssh://box.example/srv"))});
    EXPECT_FALSE(property(QStringLiteral("linkPrompt"), "visible").toBool());
    links->setSystemOpener([](const QUrl &) { return true; });
}

// Rows that leave the list are handed to rows coming in (opening at the end hands on the rows made
// at the start): every row on screen, made anew or handed on, shows its own item.
TEST_F(ChatViewTest, RowsHandedOnAsTheListScrollsShowTheirOwnItems)
{
    open(300);
    ASSERT_TRUE(list);
    // The row's texts as a person reads them.
    const auto shownText = [](QObject *row) {
        QString out;
        QList<QQuickItem *> items{qobject_cast<QQuickItem *>(row)};
        for (qsizetype i = 0; i < items.size(); ++i)
            items += items[i]->childItems();
        for (QQuickItem *child : std::as_const(items)) {
            if (child->metaObject()->indexOfMethod("getText(int,int)") >= 0) {
                QString text;
                QMetaObject::invokeMethod(child, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                                          Q_ARG(int, child->property("length").toInt()));
                out += text + u'\n';
            } else if (child->inherits("QQuickText")) {
                out += child->property("text").toString() + u'\n';
            }
        }
        return out;
    };
    // Rows alternate question and answer, a turn every other sequence number; what each shows ends
    // its number.
    QHash<QString, QString> expected;
    for (qsizetype i = 0; i < chat->settledRows().size(); ++i) {
        const QString seq = QString::number(2 * (i / 2) + 1);
        expected.insert(chat->settledRows().at(i).id(),
                        i % 2 == 0 ? QStringLiteral("Question ") + seq + u'\n'
                                   : QStringLiteral("Answer to question ") + seq + u':');
    }
    int checked = 0;
    const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
    for (int step = 0; step < 400 && list->property("contentY").toDouble() > top + 0.5; ++step) {
        // A screen a frame.
        list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - list->height()));
        settle(0.02);
        for (QObject *object : view_test::findAll(list, QRegularExpression(QStringLiteral("^row-")))) {
            const QString id = object->objectName().mid(4);
            if (!expected.contains(id))
                continue;
            ++checked;
            const QString text = shownText(object);
            EXPECT_TRUE(text.contains(expected.value(id))) << "row " << id.toStdString() << " shows: " << text.toStdString();
        }
    }
    EXPECT_GT(checked, 50);
}

// Rows take their heights only once placed (their texts are filled on the next turn): as they
// settle above the rows on screen they grow upward, so that a reader paging up a screen at a time
// sees every row, none pushed past the view's bottom edge unseen.
TEST_F(ChatViewTest, PagingUpAScreenAtATimeShowsEveryRow)
{
    chat = LongChat::model(connection, 300, 4);
    open(300);
    ASSERT_TRUE(list);
    const auto rowAt = [this](double y) {
        int index = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, list->width() / 2),
                                  Q_ARG(qreal, list->property("contentY").toDouble() + y));
        return index;
    };
    // The rows on screen, by their index in the list (a probe between two rows tries further in).
    QSet<int> seen;
    const auto noteSeen = [&] {
        int top = -1, bottom = -1;
        for (double d = 1; d < list->height() / 2 && (top < 0 || bottom < 0); d += 4) {
            top = top < 0 ? rowAt(d) : top;
            bottom = bottom < 0 ? rowAt(list->height() - d) : bottom;
        }
        for (int i = top; top >= 0 && i <= bottom; ++i)
            seen.insert(i);
    };
    QObject *vm = list->property("vm").value<QObject *>();
    QMetaObject::invokeMethod(vm, "phase", Q_ARG(int, 2));
    noteSeen();
    const int last = *std::max_element(seen.begin(), seen.end());
    for (int step = 0; step < 200; ++step) {
        const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
        if (list->property("contentY").toDouble() <= top + 0.5)
            break;
        list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - list->height()));
        settle(0.04);
        noteSeen();
    }
    ASSERT_TRUE(seen.contains(0)) << "the list reached its first row";
    QStringList missed;
    for (int i = 0; i <= last; ++i)
        if (!seen.contains(i))
            missed << QString::number(i);
    EXPECT_TRUE(missed.isEmpty()) << "rows never on screen: " << missed.join(u' ').toStdString();
}

// The rows ahead are asked for after each frame that moves the view; the look-ahead still follows
// the list's height afterwards, as the window is made taller.
TEST_F(ChatViewTest, TheLookAheadFollowsTheListsHeightAfterTheViewMoved)
{
    QQuickItem *view = open(200);
    ASSERT_TRUE(list);
    const auto lookAheadFits = [this] {
        return list->property("cacheBuffer").toInt() == std::max(400, int(std::lround(list->height() * 0.94)));
    };
    EXPECT_TRUE(lookAheadFits());
    for (int step = 0; step < 3; ++step) {
        list->setProperty("contentY", list->property("contentY").toDouble() - list->height());
        settle(0.2);
    }
    view->setHeight(1000);
    settle(0.2);
    EXPECT_GT(list->height(), 900);
    EXPECT_TRUE(lookAheadFits()) << list->property("cacheBuffer").toInt() << " for a list " << list->height() << " high";
}

// A row waiting in the list's pool does not follow the scrolling: its reply's band stays as it
// was, and none of the reply's pieces is in it (out of the scene, a frame does not walk them).
// Handed on to a row coming into the list, its reply's band is worked out for where that row
// stands.
TEST_F(ChatViewTest, PooledRowsKeepTheirBandAndHandedOnTakeTheirNewOne)
{
    chat = LongChat::model(connection, 300, 4);
    open(300);
    ASSERT_TRUE(list);
    const TranscriptRules rules;
    struct Band {
        double top, bottom;
        QString rowID;
        int piecesInBand;
    };
    const auto bandOf = [](QQuickItem *row) -> std::optional<Band> {
        auto *reply = row->findChild<QQuickItem *>(QStringLiteral("reply"));
        if (!reply)
            return std::nullopt;
        const QList<QQuickItem *> pieces = reply->childItems();
        return Band{reply->property("bandTop").toDouble(), reply->property("bandBottom").toDouble(),
                    row->property("rowId").toString(),
                    int(std::count_if(pieces.cbegin(), pieces.cend(),
                                      [](const QQuickItem *piece) { return piece->property("inBand").toBool(); }))};
    };
    auto *content = list->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    // The bands of the rows in the pool at the last step, and the rows that have been there.
    QHash<QQuickItem *, Band> pooledBands;
    QSet<QQuickItem *> wasPooled;
    int handedOn = 0, waited = 0;
    const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
    for (int step = 0; step < 60 && list->property("contentY").toDouble() > top + 0.5; ++step) {
        list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - list->height()));
        settle(0.04);
        QHash<QQuickItem *, Band> nowPooled;
        for (QQuickItem *row : content->childItems()) {
            if (row->metaObject()->indexOfProperty("pooled") < 0)
                continue;
            const std::optional<Band> band = bandOf(row);
            if (!band)
                continue;
            if (row->property("pooled").toBool()) {
                // (Unless it was handed on and went back to the pool since.)
                if (const auto before = pooledBands.constFind(row);
                    before != pooledBands.constEnd() && before->rowID == band->rowID) {
                    ++waited;
                    EXPECT_EQ(band->top, before->top) << "step " << step;
                    EXPECT_EQ(band->bottom, before->bottom) << "step " << step;
                    EXPECT_EQ(band->piecesInBand, 0) << "step " << step;
                }
                nowPooled.insert(row, *band);
                wasPooled.insert(row);
                continue;
            }
            const double topInView = row->y() - list->property("contentY").toDouble();
            EXPECT_EQ(band->top, rules.liveBandTop(topInView, list->height())) << row->objectName().toStdString();
            EXPECT_EQ(band->bottom, rules.liveBandBottom(topInView, list->height())) << row->objectName().toStdString();
            if (wasPooled.contains(row)) {
                ++handedOn;
                EXPECT_GT(band->piecesInBand, 0) << row->objectName().toStdString();
            }
        }
        pooledBands = nowPooled;
    }
    EXPECT_GT(waited, 0) << "rows waited in the pool while the list scrolled";
    EXPECT_GT(handedOn, 0) << "rows in the pool were handed on";
}

// A row held still while a page comes in is let go once the reader scrolls it out of the view:
// held past the edge it would be chased in and out of the built rows without end.
TEST_F(ChatViewTest, AHeldRowScrolledOutOfTheViewIsLetGo)
{
    open(300);
    ASSERT_TRUE(list);
    const auto held = [this] { return list->property("heldRow").toString(); };
    // The row at the middle of the view.
    int index = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, list->width() / 2),
                              Q_ARG(qreal, list->property("contentY").toDouble() + list->height() / 2));
    ASSERT_GE(index, 0);
    QQuickItem *row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
    ASSERT_TRUE(row);
    const QString rowID = row->objectName().mid(4);
    ASSERT_FALSE(rowID.isEmpty());
    QMetaObject::invokeMethod(list, "holdRow", Q_ARG(QVariant, rowID));
    QMetaObject::invokeMethod(list, "keepHeldRow");
    EXPECT_EQ(held(), rowID);
    // Moved within the view, it is still held.
    list->setProperty("contentY", list->property("contentY").toDouble() - 100);
    QMetaObject::invokeMethod(list, "keepHeldRow");
    EXPECT_EQ(held(), rowID);
    // Scrolled past the view's bottom edge, though still among the rows built ahead, it is let go.
    list->setProperty("contentY", list->property("contentY").toDouble() - list->height() / 2 - 150);
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
    EXPECT_TRUE(row);
    QMetaObject::invokeMethod(list, "keepHeldRow");
    EXPECT_EQ(held(), QString());
}

TEST_F(ChatViewTest, AStreamingReplyKeepsTheBottomInView)
{
    open(300);
    ASSERT_TRUE(list);
    EXPECT_LE(fromBottom(), 1);
    qint64 seq = chat->lastSeq();
    // The list's whole height is an estimate over rows it has not built, and the shown rows are a
    // window over the transcript: that new rows arrived is read from the lowest row built.
    const auto lowestRow = [&] {
        QString lowest;
        double y = -1;
        for (QObject *object : view_test::findAll(list, QRegularExpression(QStringLiteral("^row-")))) {
            auto *r = qobject_cast<QQuickItem *>(object);
            if (r && r->isVisible() && r->y() > y) {
                y = r->y();
                lowest = r->objectName();
            }
        }
        return lowest;
    };
    const QString before = lowestRow();
    for (int i = 0; i < 8; ++i) {
        chat->applyEvents(LongChat::events(1, seq + 1));
        seq += 2;
        settle(0.1);
        EXPECT_LE(fromBottom(), 1) << "after event " << i;
    }
    EXPECT_NE(lowestRow(), before);
    EXPECT_FALSE(visible(QStringLiteral("latestButton")));
}

// New rows that change neither the empty prompt nor the foot leave the chat view's other
// properties (bars, pending messages) untold.
TEST_F(ChatViewTest, NewRowsAloneDoNotReNotifyTheViewsBars)
{
    open(300);
    auto *vm = root()->property("viewModel").value<QObject *>();
    ASSERT_TRUE(vm);
    const QString foot = vm->property("foot").toString();
    QSignalSpy rowsChanged(chat.get(), &SessionModel::liveRowsChanged);
    QSignalSpy told(vm, SIGNAL(changed()));
    for (int i = 0; i < 3; ++i) {
        chat->applyEvents({SampleChat::event(chat->lastSeq() + 1, R"({"type":"agent_message","text":"More of the answer."})")});
        settle(0.1);
    }
    EXPECT_GE(rowsChanged.count(), 3);
    EXPECT_EQ(told.count(), 0);
    EXPECT_EQ(vm->property("foot").toString(), foot);
}

// The list puts rows inserted at its first row's place in view, pushing that row down, and its
// content height below the built rows is a guess: the row itself is held still.
TEST_F(ChatViewTest, PagingUpKeepsTheRowUnderTheReaderStill)
{
    open(130);
    ASSERT_TRUE(list);
    const QString firstShown = chat->settledRows().at(70).id();
    EXPECT_FALSE(row(chat->settledRows().at(69).id()));
    EXPECT_TRUE(visible(QStringLiteral("showEarlier")));

    // The reader drags up to the first shown row and 30 points on, then lets go; nearing the top
    // reveals the page above.
    QObject *vm = list->property("vm").value<QObject *>();
    QMetaObject::invokeMethod(vm, "phase", Q_ARG(int, 1));
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 0), Q_ARG(int, 0));
    view_test::drain();
    const double top = topOf(firstShown);
    list->setProperty("contentY", list->property("contentY").toDouble() - 30);
    view_test::drain();
    const double expected = top + 30;
    // Every frame drawn from the reveal on shows the row where it was.
    double farthest = 0;
    const QMetaObject::Connection frames = QObject::connect(
        window(), &QQuickWindow::afterRendering, list,
        [&] {
            if (row(firstShown))
                farthest = std::max(farthest, std::abs(topOf(firstShown) - expected));
        },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(vm, "phase", Q_ARG(int, 0));
    view_test::drain();
    settle(0.5);
    QObject::disconnect(frames);
    EXPECT_LE(farthest, 1);
    EXPECT_NEAR(topOf(firstShown), expected, 1);
    EXPECT_TRUE(row(chat->settledRows().at(69).id())) << "the rows above came in";
    // They came a batch a frame, every frame with the row in place, until the whole page was in.
    EXPECT_EQ(vm->property("paging").value<QObject *>()->property("firstShown").toInt(), 10);
    settle(1.5);
    EXPECT_NEAR(topOf(firstShown), expected, 1);
}

// The row stays held for a while after the reveal; a reader who moves the view far away in that
// time (with the scroll bar, which leaves the list not moving) stays where they went.
TEST_F(ChatViewTest, MovingAwayFromAHeldRowLetsItGo)
{
    open(130);
    ASSERT_TRUE(list);
    const QString firstShown = chat->settledRows().at(70).id();
    QObject *vm = list->property("vm").value<QObject *>();
    QMetaObject::invokeMethod(vm, "phase", Q_ARG(int, 1));
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 0), Q_ARG(int, 0));
    view_test::drain();
    list->setProperty("contentY", list->property("contentY").toDouble() - 30);
    view_test::drain();
    QMetaObject::invokeMethod(vm, "phase", Q_ARG(int, 0));
    settle(0.2);
    ASSERT_TRUE(row(chat->settledRows().at(69).id())) << "the rows above came in";

    const double target = list->property("contentY").toDouble() - 2000;
    list->setProperty("contentY", target);
    settle(0.2);
    // The rows made there settle above the ones on screen, which the view follows a little; it is
    // not taken back to the held row, 2000 points away.
    EXPECT_NEAR(list->property("contentY").toDouble(), target, list->height() / 4);
    EXPECT_TRUE(!row(firstShown) || topOf(firstShown) > list->height()) << "the held row is out of view";
}

TEST_F(ChatViewTest, PendingMessagesStandAboveOrBelowTheFoot)
{
    open(10);
    PendingMessage onItsWay;
    onItsWay.clientID = QStringLiteral("way");
    onItsWay.content = {Content::text(QStringLiteral("Also check the logout page"))};
    PendingMessage queued = onItsWay;
    queued.clientID = QStringLiteral("queued");
    queued.queued = true;
    chat->setPending({queued, onItsWay});
    settle(0.3);
    QQuickItem *above = item(QStringLiteral("pending-way"));
    QQuickItem *below = item(QStringLiteral("pending-queued"));
    ASSERT_TRUE(above);
    ASSERT_TRUE(below);
    EXPECT_LT(above->y(), below->y());
    EXPECT_LE(fromBottom(), 1) << "a message sent is brought into view";
    const auto labels = view_test::findAll(root(), QStringLiteral("pendingLabel"));
    QStringList texts;
    for (QObject *label : labels)
        texts << label->property("text").toString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Queued: sends when the reply ends")));
    EXPECT_TRUE(view_test::takeWarnings().isEmpty());
}

} // namespace

// A click in the transcript takes the keyboard from what had it (a terminal beside the chat keeps
// keys only while it has focus), so the window's shortcuts work again; a right click too.
TEST_F(ChatViewTest, AClickInTheTranscriptTakesTheKeyboardFromTheItemThatHadIt)
{
    ASSERT_TRUE(open(20));
    ASSERT_TRUE(list);
    QQuickItem beside(window()->contentItem());
    beside.setSize(QSizeF(10, 10));
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        beside.forceActiveFocus();
        ASSERT_TRUE(beside.hasActiveFocus());
        const QPointF inList = list->mapToScene(QPointF(list->width() - 30, list->height() / 2));
        QTest::mouseClick(window(), button, Qt::NoModifier, inList.toPoint());
        settle(0.1);
        EXPECT_FALSE(beside.hasActiveFocus()) << button;
        EXPECT_TRUE(list->hasActiveFocus()) << button;
    }
}
