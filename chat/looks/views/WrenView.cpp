/*
 * Shows one wren and steps it through its frames with a one-shot timer. Each restart works out the
 * frame from the clock instead of counting ticks, so a late or missed tick corrects itself.
 * Property changes, timer ticks and changes of window, visibility or display scale all end in that
 * restart, and painting uses the frame it chose.
 */
#include "chat/looks/views/WrenView.h"

#include "chat/looks/CurrentSprite.h"
#include "chat/looks/WrenLoop.h"
#include "chat/looks/views/WrenImages.h"
#include "core/Clock.h"

#include <QPainter>
#include <QQuickWindow>

std::function<double()> WrenView::wallClock = [] { return Clock::current().now().secondsSinceReferenceDate; };

namespace {

// A text that matches no state is drawn as idle.
PixelWren::State stateOf(const QString &raw)
{
    for (const auto s : {PixelWren::State::idle, PixelWren::State::working, PixelWren::State::needsYou, PixelWren::State::asleep})
        if (PixelWren::rawText(s) == raw)
            return s;
    return PixelWren::State::idle;
}

// Converts to RGB first, since a QColor may hold another colour model. Alpha is dropped.
PixelWren::RGB rgb(const QColor &c)
{
    const QColor s = c.toRgb();
    return PixelWren::RGB{quint8(s.red()), quint8(s.green()), quint8(s.blue())};
}

} // namespace

WrenView::WrenView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
    setAcceptedMouseButtons(Qt::NoButton);
    // The timer fires once per frame because frames can differ in length; restart arms it again.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WrenView::restart);
    setImplicitSize(side(), side());
}

// An equal value returns early, so a binding that sets the same value again neither redraws nor
// re-arms the timer.
#define WREN_SETTER(name, member, type) \
    void WrenView::name(type value)     \
    {                                   \
        if (member == value)            \
            return;                     \
        member = value;                 \
        changed();                      \
    }
WREN_SETTER(setMid, m_mid, const QColor &)
WREN_SETTER(setDeep, m_deep, const QColor &)
WREN_SETTER(setLook, m_look, const QVariantMap &)
WREN_SETTER(setWrenState, m_state, const QString &)
WREN_SETTER(setOffset, m_offset, double)
WREN_SETTER(setAnimated, m_animated, bool)
WREN_SETTER(setDark, m_dark, bool)
WREN_SETTER(setReduceMotion, m_reduceMotion, bool)
WREN_SETTER(setSpriteVersion, m_spriteVersion, qint64)
#undef WREN_SETTER

void WrenView::setDevicePixels(int n)
{
    n = std::clamp(n, 1, 64);
    if (m_devicePixels == n)
        return;
    m_devicePixels = n;
    changed();
}

double WrenView::displayScale() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

// In points: a sprite 16 pixels across, at 3 device pixels each on a display of scale 2, has a
// side of 16 * 3 / 2 = 24.
double WrenView::side() const
{
    return double(PixelWren::currentSprite().size) * m_devicePixels / displayScale();
}

QList<qint64> WrenView::durations() const
{
    QList<qint64> ms;
    for (const PixelWren::Frame &f : PixelWren::currentSprite().frames(stateOf(m_state)))
        ms << f.ms;
    return ms;
}

// A state with fewer than two frames has nothing to loop and stays still.
bool WrenView::moving() const
{
    return m_animated && !m_reduceMotion && durations().size() >= 2;
}

void WrenView::changed()
{
    setImplicitSize(side(), side());
    Q_EMIT sideChanged();
    Q_EMIT drawingChanged();
    restart();
}

// Stops the old timer first, so that an item that is hidden, still or without a window ends with
// no timer running and frame 0.
void WrenView::restart()
{
    m_timer.stop();
    int frame = 0;
    if (moving() && window() && isVisible()) {
        const auto at = WrenLoop::at(durations(), wallClock(), m_offset);
        frame = at.frame;
        // The wait is capped at an hour, which keeps it within int. A capped timer just fires
        // early, and the frame is worked out afresh.
        m_timer.start(int(std::min<qint64>(at.untilNext, 3600000)));
    }
    if (frame != m_frame) {
        m_frame = frame;
    }
    // Sent even when the frame is the same, because looping shares this signal and may have
    // changed.
    Q_EMIT frameChanged();
    update();
}

void WrenView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged) {
        // Showing or hiding leaves the size alone, while a new window or pixel ratio changes the
        // scale it is divided by.
        if (change != ItemVisibleHasChanged) {
            setImplicitSize(side(), side());
            Q_EMIT sideChanged();
        }
        restart();
    }
}

void WrenView::paint(QPainter *painter)
{
    ChatLook look;
    for (auto it = m_look.begin(); it != m_look.end(); ++it)
        look.insert(it.key(), it.value().toString());
    const QImage picture = WrenImages::image(
        WrenImages::Key{PixelWren::Body{rgb(m_mid), rgb(m_deep)}, look, stateOf(m_state), m_frame, m_devicePixels, m_dark});
    if (picture.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    const double s = side();
    // Centres the picture at its own size, so a larger item does not stretch it.
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    painter->drawImage(box, picture);
}
