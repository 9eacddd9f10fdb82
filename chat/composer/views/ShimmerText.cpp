/*
 * Paints one line of text through a moving gradient, or in a flat colour when motion is reduced.
 * paint() derives the highlight's place from the app clock alone, through phase() and span(), so a
 * late frame doesn't slow the sweep and items showing together stay in step. updateAnimation()
 * keeps at most one frame timer pending, and each fired frame repaints and asks it for the next.
 */
#include "chat/composer/views/ShimmerText.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

#include <cmath>

ShimmerText::ShimmerText(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::visibleChanged, this, &ShimmerText::updateAnimation);
    updateImplicitSize();
}

void ShimmerText::componentComplete()
{
    // The base call comes first because it marks the item complete, which updateAnimation()
    // checks. While QML is still assigning the initial properties, that check keeps the setters
    // from starting frames.
    QQuickPaintedItem::componentComplete();
    updateAnimation();
}

ShimmerText::~ShimmerText()
{
    m_frame.cancel();
}

void ShimmerText::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    updateImplicitSize();
    update();
}

void ShimmerText::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
    // Needed when motion is turned off: the pending frame is cancelled next, so nothing else would
    // switch the text to the still colour.
    update();
    updateAnimation();
}

void ShimmerText::setFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    Q_EMIT fontChanged();
    updateImplicitSize();
    update();
}

void ShimmerText::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void ShimmerText::setSecondaryColor(const QColor &color)
{
    if (m_secondaryColor == color)
        return;
    m_secondaryColor = color;
    Q_EMIT secondaryColorChanged();
    update();
}

double ShimmerText::phase(double t)
{
    double within = std::fmod(t, period);
    // fmod keeps the sign of t, so times before the reference date are moved into the period: t =
    // -0.4 becomes 1.2, which gives phase 0.95.
    if (within < 0)
        within += period;
    return within / period * 1.8 - 0.4;
}

QGradientStops ShimmerText::stops(const QColor &primary)
{
    const auto faded = [&primary](double opacity) {
        QColor c = primary;
        c.setAlphaF(float(primary.alphaF() * opacity));
        return c;
    };
    // Beyond its ends the gradient goes on with the end stops, so text outside the highlight shows
    // at 0.35. At phases -0.4 and 1.4 the whole span lies outside the text, which hides the jump
    // between sweeps.
    return {{0.0, faded(0.35)}, {0.5, faded(0.85)}, {1.0, faded(0.35)}};
}

void ShimmerText::updateImplicitSize()
{
    const QFontMetricsF metrics(m_font);
    setImplicitSize(std::ceil(metrics.horizontalAdvance(m_text)), std::ceil(metrics.height()));
}

void ShimmerText::paint(QPainter *painter)
{
    painter->setFont(m_font);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(0, 0, width(), height());
    if (m_reduceMotion) {
        painter->setPen(m_secondaryColor);
    } else {
        const auto [from, to] = span(phase(Clock::current().now().secondsSinceReferenceDate));
        // The sweep crosses the text, not the empty room beside it: for a text 120 wide in an item
        // 300 wide, phase 0.5 runs the gradient from 18 to 102. The minimum of 1 keeps the
        // gradient from having no length when the text is empty.
        const double textWidth = std::max(1.0, std::min(width(), implicitWidth()));
        QLinearGradient gradient(QPointF(from * textWidth, 0), QPointF(to * textWidth, 0));
        gradient.setStops(stops(m_color));
        painter->setPen(QPen(QBrush(gradient), 0));
    }
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

void ShimmerText::updateAnimation()
{
    const bool animates = isComponentComplete() && !m_reduceMotion && isVisible();
    if (!animates && m_frameScheduled) {
        m_frame.cancel();
        m_frameScheduled = false;
    }
    if (animates && !m_frameScheduled)
        scheduleFrame();
}

void ShimmerText::scheduleFrame()
{
    m_frameScheduled = true;
    Clock &clock = Clock::current();
    m_frame = ClockTimer(clock, clock.schedule(seconds(frameSeconds), [self = QPointer(this), &clock] {
        if (!self)
            return;
        self->m_frameScheduled = false;
        // A clock that goes (tests) ends the animation with it.
        if (clock.isClosing())
            return;
        self->update();
        self->updateAnimation();
    }));
}
