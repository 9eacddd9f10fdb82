/*
 * Paints one line of text with a colour gradient as its pen. Setters ignore an equal value;
 * otherwise they store it, emit changed and ask for a repaint, and text and font also resize the
 * item. There is no clock here: the caller advances time, from which paint works out the shift and
 * hue turn.
 */
#include "GradientText.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

GradientText::GradientText(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GradientText::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    relayout();
}

void GradientText::setFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    relayout();
}

void GradientText::setColors(const QVariantList &colors)
{
    if (m_colorValues == colors)
        return;
    m_colorValues = colors;
    m_colors.clear();
    for (const QVariant &value : colors) {
        const QColor colour = value.canConvert<QColor>() ? value.value<QColor>() : QColor(value.toString());
        // Unreadable colours are dropped, so m_colors can be shorter than the list colors()
        // returns.
        if (colour.isValid())
            m_colors.append(colour);
    }
    Q_EMIT changed();
    update();
}

void GradientText::setTime(double seconds)
{
    if (m_time == seconds)
        return;
    m_time = seconds;
    Q_EMIT changed();
    update();
}

void GradientText::setStill(bool still)
{
    if (m_still == still)
        return;
    m_still = still;
    Q_EMIT changed();
    update();
}

void GradientText::relayout()
{
    const QFontMetricsF metrics(m_font);
    // Rounded up, so an advance of 40.2 gives 41 and the item isn't narrower than its text.
    setImplicitWidth(std::ceil(metrics.horizontalAdvance(m_text)));
    setImplicitHeight(std::ceil(metrics.height()));
    Q_EMIT changed();
    update();
}

void GradientText::paint(QPainter *painter)
{
    if (m_text.isEmpty() || m_colors.isEmpty())
        return;
    const double shift = m_still ? 0 : 0.3 * std::sin(m_time / 2.5);
    const double turn = m_still ? 0 : 10 * std::sin(m_time * 0.25);
    const double w = width();
    // The span is 1.6 widths, so the text stays covered at either extreme: for a width of 100 it
    // runs from -60 to 100 at shift -0.3 and from 0 to 160 at 0.3.
    QLinearGradient gradient(QPointF((shift - 0.3) * w, 0), QPointF((shift + 1.3) * w, 0));
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        QColor colour = m_colors.at(i);
        if (turn != 0) {
            float h, s, v, a;
            colour.getHsvF(&h, &s, &v, &a);
            // Qt gives greys a hue of -1, and they have none to turn.
            if (h >= 0)
                colour.setHsvF(std::fmod(h + turn / 360.0 + 1.0, 1.0), s, v, a);
        }
        // A single colour would divide by zero; three land at 0, 0.5 and 1.
        gradient.setColorAt(m_colors.size() == 1 ? 0 : double(i) / double(m_colors.size() - 1), colour);
    }
    painter->setFont(m_font);
    painter->setPen(QPen(QBrush(gradient), 1));
    const QFontMetricsF metrics(m_font);
    // The point is the baseline, so the ascent puts the line's top at 0.
    painter->drawText(QPointF(0, metrics.ascent()), m_text);
}
