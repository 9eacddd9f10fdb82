/*
 * Draws two symbols in one painted item and turns clicks on them into a copy or a request for the
 * menu. Painting, hovering and clicking share one geometry: the copy symbol starts at 0, the other
 * at moreX(), and buttonAt() maps a point back to its button. A press is remembered in m_pressed
 * and takes effect only when the release lands on the same button. The turn stays an opaque
 * QVariant until its texts are needed.
 */
#include "chat/transcript/views/TurnCopyButtons.h"

#include "chat/reply/ReplyBuildTask.h"
#include "chat/reply/ReplyPlainText.h"
#include "chat/transcript/TurnRepliesValue.h"
#include "ui/Clipboard.h"
#include "ui/Symbol.h"
#include "ui/model/SymbolTable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Where a button's symbol stands: centred in the button on whole points, as an anchored item is.
QRectF symbolRect(double buttonX)
{
    const double size = TurnCopyButtons::symbolSize;
    // Both halves are rounded to whole points, the symbol's upwards. Across the width that is
    // floor(26 / 2) - ceil(13 / 2) = 13 - 7 = 6, and down the height 11 - 7 = 4.
    const auto centred = [size](double room) { return std::floor(room / 2) - std::ceil(size / 2); };
    return QRectF(buttonX + centred(TurnCopyButtons::buttonWidth), centred(TurnCopyButtons::buttonHeight), size, size);
}

} // namespace

TurnCopyButtons::TurnCopyButtons(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(2 * buttonWidth + gap, buttonHeight);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(&m_feedback, &CopyFeedback::copiedChanged, this, [this] {
        update();
        Q_EMIT copiedChanged();
    });
}

TurnCopyButtons::~TurnCopyButtons() = default;

void TurnCopyButtons::setTurn(const QVariant &turn)
{
    // Each assignment is announced, even of an equal turn. No repaint is needed, since the drawing
    // does not depend on the replies.
    m_turn = turn;
    Q_EMIT turnChanged();
}

void TurnCopyButtons::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

TurnCopyButtons::Button TurnCopyButtons::buttonAt(QPointF point)
{
    if (point.y() < 0 || point.y() >= buttonHeight || point.x() < 0)
        return None;
    if (point.x() < buttonWidth)
        return Copy;
    // With a width of 26 and a gap of 2 this covers x from 28 up to, but not including, 54. Points
    // from 26 up to 28 fall in the gap and belong to no button.
    if (point.x() >= moreX() && point.x() < moreX() + buttonWidth)
        return More;
    return None;
}

QStringList TurnCopyButtons::replies(const QVariant &turn)
{
    if (turn.metaType() == QMetaType::fromType<TurnRepliesValue>())
        return turn.value<TurnRepliesValue>().texts();
    // A variant that cannot be read as a list of texts gives an empty list.
    return turn.toStringList();
}

void TurnCopyButtons::copy()
{
    // The replies are read on the reply builds' worker threads (a long one never holds up the
    // window); the text reaches the clipboard when it is ready.
    QPointer<Clipboard> clipboard(Clipboard::instance());
    // The worker gets its own copy of the turn, so this item may take another turn or be destroyed
    // meanwhile. The continuation runs in the clipboard's thread.
    QtConcurrent::run(&ReplyBuildTask::threads(), [turn = m_turn] {
        return TurnCopy::plainText(replies(turn));
    }).then(clipboard.data(), [clipboard](const QString &text) {
        if (clipboard)
            clipboard->copy(text);
    });
    // The check mark appears at once, without waiting for the worker's text.
    m_feedback.noteCopied();
}

void TurnCopyButtons::copyMarkdown() const
{
    Clipboard::instance()->copy(TurnCopy::markdown(replies(m_turn)));
}

QString TurnCopyButtons::selectionText() const
{
    return replyPlainText(TurnCopy::markdown(replies(m_turn)));
}

void TurnCopyButtons::paint(QPainter *painter)
{
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const auto draw = [&](const QString &name, double buttonX) {
        const QRectF rect = symbolRect(buttonX);
        // Rounded up so that the image has enough pixels at fractional scales: 13 points at 1.5
        // are 19.5, so 20 pixels.
        const QSize pixels(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)));
        QImage image = Symbol::rendered(SymbolTable::resolve(name), pixels, m_color);
        image.setDevicePixelRatio(scale);
        painter->drawImage(rect, image);
    };
    draw(copySymbol(), 0);
    draw(QStringLiteral("ellipsis"), moreX());
}

void TurnCopyButtons::setHovered(Button button)
{
    if (m_hovered == button)
        return;
    m_hovered = button;
    Q_EMIT hoveredChanged();
}

void TurnCopyButtons::hoverEnterEvent(QHoverEvent *event)
{
    setHovered(buttonAt(event->position()));
}

void TurnCopyButtons::hoverMoveEvent(QHoverEvent *event)
{
    setHovered(buttonAt(event->position()));
}

void TurnCopyButtons::hoverLeaveEvent(QHoverEvent *)
{
    setHovered(None);
}

void TurnCopyButtons::mousePressEvent(QMouseEvent *event)
{
    m_pressed = buttonAt(event->position());
    // A press between the buttons goes on to what lies under them.
    event->setAccepted(m_pressed != None);
}

void TurnCopyButtons::mouseReleaseEvent(QMouseEvent *event)
{
    const Button pressed = m_pressed;
    m_pressed = None;
    if (pressed == None || buttonAt(event->position()) != pressed)
        return;
    if (pressed == Copy)
        copy();
    else
        Q_EMIT moreClicked();
}

void TurnCopyButtons::mouseUngrabEvent()
{
    // The grab was lost, so no release will come here; the press must not count towards a later
    // one.
    m_pressed = None;
}
