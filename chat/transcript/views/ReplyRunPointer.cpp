/*
 * Turns the raw pointer events of a text edit into link actions, through an event filter that lets
 * primary presses, moves and releases reach the edit unchanged. A press that is released without
 * straying becomes a tap, taps are counted into runs, and each tap goes with its link and text
 * range to the click timer, whose signals come back to open the link or redraw its pressed look.
 * The edit and the filler are called by name through the meta-object system, so neither needs a
 * known C++ type. Both are held weakly and may vanish at any moment, which is why the calls to
 * them test the pointer first.
 */
#include "chat/transcript/views/ReplyRunPointer.h"

#include "chat/reply/views/ReplyLinkClicks.h"
#include "chat/reply/views/ReplyLinks.h"
#include "chat/transcript/views/ReplyRunRects.h"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QJSValue>
#include <QLineF>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QStyleHints>

ReplyRunPointer::ReplyRunPointer(QObject *parent) : QObject(parent) {}

// Made on first use and kept as a child of this object, so the returned pointer stays the same and
// needs no deleting. The double-click interval is read once, here.
ReplyLinkClicks *ReplyRunPointer::clicks() const
{
    if (!m_clicks) {
        auto *self = const_cast<ReplyRunPointer *>(this);
        m_clicks = new ReplyLinkClicks(self);
        m_clicks->setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        connect(m_clicks, &ReplyLinkClicks::openRequested, self, &ReplyRunPointer::open);
        connect(m_clicks, &ReplyLinkClicks::pressedChanged, self, &ReplyRunPointer::drawPressed);
    }
    return m_clicks;
}

// The target is null here if the edit was destroyed first.
ReplyRunPointer::~ReplyRunPointer()
{
    if (m_target)
        m_target->removeEventFilter(this);
}

void ReplyRunPointer::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    if (target) {
        target->installEventFilter(this);
        // The edit takes primary presses itself (to select); secondary ones come to it for the
        // menu over a link, and pass on to what lies below elsewhere.
        target->setAcceptedMouseButtons(target->acceptedMouseButtons() | Qt::RightButton);
        // Without hover events the filter would get no moves while no button is down, and the
        // cursor would not follow the links.
        target->setAcceptHoverEvents(true);
#if QT_CONFIG(cursor)
        target->setCursor(Qt::IBeamCursor);
#endif
        // Matches the I-beam just set; hover() changes the cursor only when this flag flips.
        m_overLink = false;
    }
    Q_EMIT targetChanged();
}

void ReplyRunPointer::setFiller(QObject *filler)
{
    if (m_filler == filler)
        return;
    // The null signal and slot drop every connection from the old filler to this object, so its
    // layout changes no longer redraw here.
    if (m_filler)
        disconnect(m_filler, nullptr, this, nullptr);
    m_filler = filler;
    // The pressed link follows the text's layout while it waits.
    if (filler && filler->metaObject()->indexOfSignal("renderingChanged()") >= 0)
        connect(filler, SIGNAL(renderingChanged()), this, SLOT(drawPressed()));
    Q_EMIT fillerChanged();
}

// The first switch is a gate: an event type handled in the second one must be listed there too, or
// it never arrives. Returning true keeps the event from the edit, which happens only for secondary
// presses, and for secondary releases whose press was on a link.
bool ReplyRunPointer::eventFilter(QObject *watched, QEvent *event)
{
    // The type first, and the target compared as a plain object: a filter also sees the events of
    // an object being destroyed, which is no longer an item to convert.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::UngrabMouse:
        break;
    default:
        return false;
    }
    if (watched != static_cast<QObject *>(m_target.data()))
        return false;
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hover(static_cast<QHoverEvent *>(event)->position());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            // Taken only over a link: elsewhere the press goes on to what lies below.
            m_menuPress = !linkAt(mouse->position()).isEmpty();
            if (!m_menuPress)
                mouse->setAccepted(false);
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_pressAt = mouse->position();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Once the pointer has gone too far the press is dropped for good: coming back to where it
        // began does not make it a tap again.
        if (m_pressed && QLineF(mouse->position(), m_pressAt).length() > QGuiApplication::styleHints()->startDragDistance())
            m_pressed = false;
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            const bool menu = m_menuPress;
            m_menuPress = false;
            // The link is looked up again where the button came up, so a release off the link asks
            // for no menu, though the event is still taken.
            const QString link = menu ? linkAt(mouse->position()) : QString();
            if (!link.isEmpty()) {
                const QString blockKey = blockAt(positionAt(mouse->position()));
                Q_EMIT menuAsked(link, blockKey);
                if (m_target && m_target->metaObject()->indexOfSignal("menuAsked(QString,QString)") >= 0)
                    QMetaObject::invokeMethod(m_target, "menuAsked", Q_ARG(QString, link), Q_ARG(QString, blockKey));
            }
            return menu;
        }
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            return false;
        m_pressed = false;
        // A tap soon after the last one, near it, goes on its run of taps.
        const QStyleHints *hints = QGuiApplication::styleHints();
        // Each tap is compared with the one before it, not with the first of its run. With an
        // interval of 400 ms, taps in one place at 1000, 1300 and 1600 count 1, 2, 3, and one at
        // 2100 starts again at 1. The timestamps are unsigned, so the order is tested before
        // subtracting.
        const bool goesOn = m_tapCount > 0 && mouse->timestamp() >= m_tapTime
            && mouse->timestamp() - m_tapTime <= quint64(hints->mouseDoubleClickInterval())
            && QLineF(mouse->position(), m_tapAt).length() <= hints->startDragDistance();
        m_tapCount = goesOn ? m_tapCount + 1 : 1;
        m_tapTime = mouse->timestamp();
        m_tapAt = mouse->position();
        tap(mouse->position(), m_tapCount, mouse->modifiers());
        return false;
    }
    // The grab was taken away, so the release may never come; a press left standing could pair
    // with a later, unrelated one.
    case QEvent::UngrabMouse:
        m_pressed = false;
        m_menuPress = false;
        return false;
    default:
        return false;
    }
}

// Empty when there is no target or no link at the point, so callers use emptiness as the test for
// a link.
QString ReplyRunPointer::linkAt(QPointF point) const
{
    QString link;
    if (m_target)
        QMetaObject::invokeMethod(m_target, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, point.x()),
                                  Q_ARG(qreal, point.y()));
    return link;
}

int ReplyRunPointer::positionAt(QPointF point) const
{
    int position = -1;
    if (m_target)
        QMetaObject::invokeMethod(m_target, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, point.x()),
                                  Q_ARG(qreal, point.y()));
    return position;
}

QString ReplyRunPointer::blockAt(int position) const
{
    QString key;
    if (m_filler)
        QMetaObject::invokeMethod(m_filler, "blockAt", Q_RETURN_ARG(QString, key), Q_ARG(int, position));
    return key;
}

// Runs on every move, so the cursor is touched only on crossing a link's edge.
void ReplyRunPointer::hover(QPointF point)
{
    const bool overLink = !linkAt(point).isEmpty();
    if (overLink == m_overLink || !m_target)
        return;
    m_overLink = overLink;
#if QT_CONFIG(cursor)
    m_target->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
#endif
}

void ReplyRunPointer::tap(QPointF point, int count, Qt::KeyboardModifiers modifiers)
{
    const QString link = linkAt(point);
    const int position = positionAt(point);
    const QString blockKey = link.isEmpty() ? QString() : blockAt(position);
    // Only the first tap of a run tries to open beside. If that is refused, or there is no engine,
    // the tap goes on below as an ordinary click.
    if (!link.isEmpty() && count == 1 && (modifiers & Qt::AltModifier)) {
        QQmlEngine *engine = qmlEngine(m_target ? static_cast<QObject *>(m_target) : this);
        auto *links = engine ? engine->singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks")) : nullptr;
        if (links && links->openBeside(link, where())) {
            clicks()->cancelPendingOpen();
            return;
        }
    }
    int start = -1, length = 0;
    if (!link.isEmpty() && m_filler) {
        QVariantMap range;
        QMetaObject::invokeMethod(m_filler, "linkRange", Q_RETURN_ARG(QVariantMap, range), Q_ARG(int, position));
        start = range.value(QStringLiteral("start"), -1).toInt();
        length = range.value(QStringLiteral("length")).toInt();
    }
    // Taps off links are reported too, with an empty link and key, start -1 and length 0.
    clicks()->click(count, link, blockKey, start, length);
}

// The object's own map wins whenever it has entries; a target without such a property gives an
// empty map.
QVariantMap ReplyRunPointer::where() const
{
    if (!m_where.isEmpty() || !m_target)
        return m_where;
    const QVariant value = m_target->property("where");
    // (A QML `var` property holds a script value.)
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant().toMap() : value.toMap();
}

void ReplyRunPointer::open(const QString &link, const QString &blockKey)
{
    QQmlEngine *engine = qmlEngine(m_target ? static_cast<QObject *>(m_target) : this);
    auto *links = engine ? engine->singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks")) : nullptr;
    if (!links)
        return;
    QVariantMap at{{QStringLiteral("blockKey"), blockKey}};
    // Inserting a map overwrites equal keys, so a blockKey in where() replaces the tapped one.
    at.insert(where());
    links->open(link, at);
}

// Runs when the pressed state changes and when the filler's rendering does, so the rectangles are
// asked for afresh each time. It reads m_clicks directly, so that drawing does not create the
// timer.
void ReplyRunPointer::drawPressed()
{
    const bool waiting = m_clicks && m_clicks->waiting();
    ReplyRunRects *rects = ReplyRunRects::of(m_target, waiting);
    if (!rects)
        return;
    QList<QRectF> pressed;
    // When nothing is waiting the list stays empty, and handing that on replaces the rectangles
    // given before.
    if (waiting && m_filler) {
        QVariantList list;
        QMetaObject::invokeMethod(m_filler, "rangeRects", Q_RETURN_ARG(QVariantList, list), Q_ARG(int, m_clicks->pressedStart()),
                                  Q_ARG(int, m_clicks->pressedLength()));
        pressed = ReplyRunRects::rects(list);
    }
    // The selection's colour, light enough to keep the link's own colour readable.
    QColor color = m_target->property("selectionColor").value<QColor>();
    // Scales the alpha the colour already has: opaque becomes 0.3, and 0.5 becomes 0.15.
    color.setAlphaF(color.alphaF() * 0.3f);
    rects->setPressed(pressed, color);
}
