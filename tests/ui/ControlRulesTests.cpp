#include "ui/model/CopyFeedback.h"
#include "ui/model/Pasteboard.h"
#include "ui/model/PasteboardCopy.h"
#include "ui/model/PopoverPlacement.h"
#include "ui/model/SheetChrome.h"

#include "core/Clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(SheetChrome, FixedWidthAndMinimumHeight)
{
    // Short content that does not stretch: the sheet keeps its minimum height, the stack is centred.
    EXPECT_EQ(SheetChrome::frame(460, 380, 460, 200, false), (SheetChrome::Frame{460, 380, 0, 90, 460, 200}));
    // Taller content makes the sheet taller, never wider.
    EXPECT_EQ(SheetChrome::frame(460, 380, 460, 700, false), (SheetChrome::Frame{460, 700, 0, 0, 460, 700}));
    // Stretching content fills the height.
    EXPECT_EQ(SheetChrome::frame(520, 420, 520, 100, true), (SheetChrome::Frame{520, 420, 0, 0, 520, 420}));
    // A narrower stack is centred in the width; a wider one is held to it.
    EXPECT_EQ(SheetChrome::frame(420, 200, 300, 200, false), (SheetChrome::Frame{420, 200, 60, 0, 300, 200}));
    EXPECT_EQ(SheetChrome::frame(420, 200, 900, 250, false), (SheetChrome::Frame{420, 250, 0, 0, 420, 250}));
    // Content that scrolls keeps its sheet within the window's room, below its minimum too; content
    // that doesn't scroll is never cut.
    EXPECT_EQ(SheetChrome::frame(540, 600, 540, 1100, true, 768), (SheetChrome::Frame{540, 768, 0, 0, 540, 768}));
    EXPECT_EQ(SheetChrome::frame(540, 600, 540, 1100, true, 500), (SheetChrome::Frame{540, 500, 0, 0, 540, 500}));
    EXPECT_EQ(SheetChrome::frame(540, 600, 540, 300, true, 768), (SheetChrome::Frame{540, 600, 0, 0, 540, 600}));
    EXPECT_EQ(SheetChrome::frame(460, 380, 460, 900, false, 768), (SheetChrome::Frame{460, 900, 0, 0, 460, 900}));
}

TEST(PopoverPlacement, PreferredEdgeThenOppositeThenRoomiest)
{
    const QRectF bounds(0, 0, 800, 600);
    const QSizeF size(200, 100);
    struct Row {
        const char *what;
        QRectF anchor;
        PopoverEdge preferred;
        PopoverPlacement placement;
    };
    const QList<Row> rows{
        {"below, centred", QRectF(300, 100, 100, 20), PopoverEdge::bottom,
         PopoverPlacement{QPointF(250, 126), PopoverEdge::bottom}},
        {"no room below: above", QRectF(300, 540, 100, 20), PopoverEdge::bottom,
         PopoverPlacement{QPointF(250, 434), PopoverEdge::top}},
        {"no room above: below", QRectF(300, 40, 100, 20), PopoverEdge::top,
         PopoverPlacement{QPointF(250, 66), PopoverEdge::bottom}},
        {"kept inside at the left", QRectF(0, 100, 40, 20), PopoverEdge::bottom,
         PopoverPlacement{QPointF(0, 126), PopoverEdge::bottom}},
        {"kept inside at the right", QRectF(780, 100, 20, 20), PopoverEdge::bottom,
         PopoverPlacement{QPointF(600, 126), PopoverEdge::bottom}},
        {"trailing", QRectF(100, 250, 50, 50), PopoverEdge::trailing, PopoverPlacement{QPointF(156, 225), PopoverEdge::trailing}},
        {"no room trailing: leading", QRectF(700, 250, 50, 50), PopoverEdge::trailing,
         PopoverPlacement{QPointF(494, 225), PopoverEdge::leading}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(placePopover(row.anchor, size, bounds, row.preferred, 6), row.placement) << row.what;

    // Room on neither side: the side with more, held inside the bounds.
    const PopoverPlacement tall = placePopover(QRectF(300, 200, 100, 20), QSizeF(200, 500), bounds, PopoverEdge::bottom, 6);
    EXPECT_EQ(tall.edge, PopoverEdge::bottom);
    EXPECT_EQ(tall.position, QPointF(250, 100));
}

TEST(CopyFeedback, ConfirmsForTwoSecondsFromTheFirstCopy)
{
    ScopedManualClock time;
    CopyFeedback feedback;
    feedback.setTitle(QStringLiteral("Copy Command"));
    EXPECT_EQ(feedback.text(), QStringLiteral("Copy Command"));
    EXPECT_EQ(feedback.symbol(), QStringLiteral("doc.on.doc"));

    feedback.noteCopied();
    EXPECT_TRUE(feedback.copied());
    EXPECT_EQ(feedback.text(), QStringLiteral("Copied"));
    EXPECT_EQ(feedback.symbol(), QStringLiteral("checkmark"));

    time.clock.advanceSeconds(1.5);
    feedback.noteCopied(); // a second copy does not restart the wait
    time.clock.advanceSeconds(0.49);
    EXPECT_TRUE(feedback.copied());
    time.clock.advanceSeconds(0.02);
    EXPECT_FALSE(feedback.copied());
    EXPECT_EQ(feedback.text(), QStringLiteral("Copy Command"));
    EXPECT_EQ(time.clock.pendingTimers(), 0);

    // A new series starts a new wait.
    feedback.noteCopied();
    time.clock.advanceSeconds(2);
    EXPECT_FALSE(feedback.copied());
}

TEST(CopyFeedback, LeavingTheScreenCancelsTheWait)
{
    ScopedManualClock time;
    {
        CopyFeedback feedback;
        feedback.noteCopied();
        EXPECT_EQ(time.clock.pendingTimers(), 1);
    }
    EXPECT_EQ(time.clock.pendingTimers(), 0);
}

// A clipboard that records what is done to it.
class RecordingPasteboard final : public Pasteboard {
public:
    void clearContents() override
    {
        steps << QStringLiteral("clear");
        contents.reset();
        concealed = false;
    }
    void writeString(const QString &text, bool isConcealed) override
    {
        steps << (isConcealed ? QStringLiteral("write concealed ") : QStringLiteral("write ")) + text;
        contents = text;
        concealed = isConcealed;
    }
    std::optional<QString> string() const override { return contents; }

    QStringList steps;
    std::optional<QString> contents;
    bool concealed = false;
};

TEST(PasteboardCopy, EveryCopyClearsFirst)
{
    ScopedManualClock time;
    RecordingPasteboard pasteboard;
    PasteboardCopy copy(pasteboard);
    copy.copy(QStringLiteral("ABCD-EFGH"), true);
    copy.copy(QStringLiteral("ssh-ed25519 AAAA"), false);
    copy.copy(QString(), false);
    EXPECT_EQ(pasteboard.steps,
              (QStringList{QStringLiteral("clear"), QStringLiteral("write concealed ABCD-EFGH"), QStringLiteral("clear"),
                           QStringLiteral("write ssh-ed25519 AAAA"), QStringLiteral("clear"), QStringLiteral("write ")}));
    // A plain copy after a sensitive one leaves no marker.
    EXPECT_FALSE(pasteboard.concealed);
    EXPECT_EQ(pasteboard.contents, QString());
}

TEST(PasteboardCopy, SecretIsTakenAwayAfterAMinuteWhenStillThere)
{
    ScopedManualClock time;
    RecordingPasteboard pasteboard;
    PasteboardCopy copy(pasteboard);
    copy.copy(QStringLiteral("ABCD-EFGH"), true);
    time.clock.advanceSeconds(59.9);
    EXPECT_EQ(pasteboard.contents, QStringLiteral("ABCD-EFGH"));
    time.clock.advanceSeconds(0.1);
    EXPECT_FALSE(pasteboard.contents);
    EXPECT_FALSE(copy.secretPending());
}

TEST(PasteboardCopy, SomethingElseCopiedSinceIsLeftAlone)
{
    ScopedManualClock time;
    RecordingPasteboard pasteboard;
    PasteboardCopy copy(pasteboard);
    copy.copy(QStringLiteral("ABCD-EFGH"), true);
    // Another program put its own text there.
    pasteboard.contents = QStringLiteral("notes");
    time.clock.advanceSeconds(60);
    EXPECT_EQ(pasteboard.contents, QStringLiteral("notes"));

    // Copying the same secret again restarts the minute.
    copy.copy(QStringLiteral("ABCD-EFGH"), true);
    time.clock.advanceSeconds(50);
    copy.copy(QStringLiteral("ABCD-EFGH"), true);
    time.clock.advanceSeconds(50);
    EXPECT_EQ(pasteboard.contents, QStringLiteral("ABCD-EFGH"));
    time.clock.advanceSeconds(10);
    EXPECT_FALSE(pasteboard.contents);

    // A plain copy ends the wait of an earlier secret.
    copy.copy(QStringLiteral("ABCD-EFGH"), true);
    copy.copy(QStringLiteral("ABCD-EFGH"), false);
    EXPECT_EQ(time.clock.pendingTimers(), 0);
}

TEST(PasteboardCopy, QuittingTakesTheSecretAwayAtOnce)
{
    ScopedManualClock time;
    RecordingPasteboard pasteboard;
    PasteboardCopy copy(pasteboard);
    copy.copy(QStringLiteral("ABCD-EFGH"), true);
    copy.endSecret();
    EXPECT_FALSE(pasteboard.contents) << "cleared before the minute is up";
    EXPECT_FALSE(copy.secretPending());
    EXPECT_EQ(time.clock.pendingTimers(), 0);

    // What another program put there since stays, and so does a plain copy.
    copy.copy(QStringLiteral("ABCD-EFGH"), true);
    pasteboard.contents = QStringLiteral("notes");
    copy.endSecret();
    EXPECT_EQ(pasteboard.contents, QStringLiteral("notes"));
    copy.copy(QStringLiteral("plain"), false);
    copy.endSecret();
    EXPECT_EQ(pasteboard.contents, QStringLiteral("plain"));
}

} // namespace
