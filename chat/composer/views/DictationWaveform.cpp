/*
 * Turns a list of input levels and the app clock's time into rounded bars, and keeps repainting
 * while the row scrolls. The setters store a value, signal and ask for a repaint; paint() takes
 * the time and hands the state to the static draw(), which computes the shapes without touching
 * the item. Movement comes from a chain of one-shot clock timers: each frame asks for a repaint
 * and lets updateAnimation() decide whether another follows.
 */
#include "chat/composer/views/DictationWaveform.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

DictationWaveform::DictationWaveform(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::visibleChanged, this, &DictationWaveform::updateAnimation);
}

DictationWaveform::~DictationWaveform()
{
    m_frame.cancel();
}

void DictationWaveform::setLevels(const QList<double> &levels)
{
    if (m_levels == levels)
        return;
    m_levels = levels;
    Q_EMIT levelsChanged();
    update();
}

void DictationWaveform::setLastSampleAt(double seconds)
{
    if (m_lastSampleAt == seconds)
        return;
    m_lastSampleAt = seconds;
    Q_EMIT lastSampleAtChanged();
    update();
}

void DictationWaveform::setMoving(bool moving)
{
    if (m_moving == moving)
        return;
    m_moving = moving;
    Q_EMIT movingChanged();
    update();
    // Starts the timer chain or cancels the pending frame. On stopping, the repaint above is still
    // needed: the shift drops to 0 and no later frame would show it.
    updateAnimation();
}

void DictationWaveform::setBarWidth(double width)
{
    if (m_barWidth == width)
        return;
    m_barWidth = width;
    Q_EMIT barWidthChanged();
    update();
}

void DictationWaveform::setSpacing(double spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    update();
}

void DictationWaveform::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

QString DictationWaveform::label() const
{
    return m_moving ? tr("Recording") : tr("Transcribing");
}

QList<DictationWaveform::Bar> DictationWaveform::draw(const QList<double> &levels, double lastSampleAt, bool moving,
                                                      double barWidth, double spacing, const QSizeF &size, double now)
{
    QList<Bar> bars;
    const double step = barWidth + spacing;
    if (step <= 0)
        return bars;
    const double width = size.width();
    const double height = size.height();
    // Slides the row left by up to one step per sample: with bars 3 wide, spacing 3 and 0.025 s
    // since the sample, the shift is 3. At the full shift of 6, slot 1 stands where slot 2 stands
    // at shift 0, so the next sample takes over without a jump; the clamp holds the row there when
    // a sample is late.
    const double shift = moving ? std::clamp((now - lastSampleAt) / samplePeriod, 0.0, 1.0) * step : 0.0;
    const int n = int(std::floor(width / step));
    const qsizetype shown = std::min<qsizetype>(levels.size(), qsizetype(n) + 1);
    const qsizetype first = levels.size() - shown;
    for (int k = 1; k <= n + 1; ++k) {
        const double x = width - k * step - shift + spacing;
        if (x <= -step)
            break;
        // Slot k holds the k-th newest level; with 4 levels, slot 5 gets index -1 and becomes a
        // dot.
        const qsizetype index = shown - k;
        if (index < 0) {
            bars.append(Bar{QRectF(x, (height - barWidth) / 2, barWidth, barWidth), 0.3});
            continue;
        }
        // Never lower than the bar is wide, so level 0 draws a full-strength circle, unlike the
        // faint dot of an empty slot.
        const double barHeight = std::max(levels.at(first + index) * height, barWidth);
        bars.append(Bar{QRectF(x, (height - barHeight) / 2, barWidth, barHeight), 1.0});
    }
    return bars;
}

void DictationWaveform::paint(QPainter *painter)
{
    const double now = Clock::current().now().secondsSinceReferenceDate;
    const QList<Bar> bars = draw(m_levels, m_lastSampleAt, m_moving, m_barWidth, m_spacing, size(), now);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const double radius = m_barWidth / 2;
    for (const Bar &bar : bars) {
        QColor color = m_color;
        color.setAlphaF(float(color.alphaF() * bar.opacity));
        painter->setBrush(color);
        painter->drawRoundedRect(bar.rect, radius, radius);
    }
}

void DictationWaveform::updateAnimation()
{
    const bool animates = m_moving && isVisible();
    if (!animates && m_frameScheduled) {
        m_frame.cancel();
        m_frameScheduled = false;
    }
    if (animates && !m_frameScheduled)
        scheduleFrame();
}

void DictationWaveform::scheduleFrame()
{
    m_frameScheduled = true;
    Clock &clock = Clock::current();
    m_frame = ClockTimer(clock, clock.schedule(seconds(frameSeconds), [self = QPointer(this), &clock] {
        if (!self)
            return;
        // Cleared first because this timer has fired; otherwise updateAnimation() would take a
        // frame as still pending and the chain would stop.
        self->m_frameScheduled = false;
        // A clock that goes (tests) ends the animation with it.
        if (clock.isClosing())
            return;
        self->update();
        self->updateAnimation();
    }));
}
