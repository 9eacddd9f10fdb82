/*
 * Draws one line of text into an offscreen image, thins the image's edges with gradients and then
 * paints it onto the item. Changes to text or font go through measure(), which renews the implicit
 * size and the text width; the other properties only ask for a repaint. Setters ignore a value
 * equal to the current one, so bindings cause no needless redraws.
 */
#include "app/sidebar/views/FadedTitle.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

FadedTitle::FadedTitle(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    measure();
}

void FadedTitle::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Measured before the signal goes out, so a handler of textChanged already reads the new
    // width.
    measure();
    update();
    Q_EMIT textChanged();
}

void FadedTitle::setFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    measure();
    update();
    Q_EMIT fontChanged();
}

void FadedTitle::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void FadedTitle::setOffset(double offset)
{
    if (m_offset == offset)
        return;
    m_offset = offset;
    update();
    Q_EMIT offsetChanged();
}

void FadedTitle::setLeadingFade(bool on)
{
    if (m_leadingFade == on)
        return;
    m_leadingFade = on;
    update();
    Q_EMIT fadesChanged();
}

void FadedTitle::setTrailingFade(bool on)
{
    if (m_trailingFade == on)
        return;
    m_trailingFade = on;
    update();
    Q_EMIT fadesChanged();
}

void FadedTitle::setFadeWidth(double width)
{
    if (m_fadeWidth == width)
        return;
    m_fadeWidth = width;
    update();
    Q_EMIT fadesChanged();
}

void FadedTitle::measure()
{
    const QFontMetricsF metrics(m_font);
    // Rounded up to a whole point so that the last glyph keeps its room: an advance of 41.2 gives
    // a width of 42.
    const double width = std::ceil(metrics.horizontalAdvance(m_text));
    setImplicitSize(width, std::ceil(metrics.height()));
    if (width != m_textWidth) {
        m_textWidth = width;
        Q_EMIT textWidthChanged();
    }
}

void FadedTitle::paint(QPainter *painter)
{
    const QSizeF area = size();
    // An empty area would give a null image, which cannot be painted on.
    if (area.isEmpty() || m_text.isEmpty())
        return;
    // The layer is sized in device pixels to stay sharp: an item of 100 by 20 points at ratio 2
    // gets 200 by 40 pixels. Setting the ratio on the image lets the drawing below go on in
    // points.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QImage layer((area * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, so it must be cleared before the text goes on.
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the item.
        QPainter text(&layer);
        text.setRenderHint(QPainter::TextAntialiasing);
        text.setFont(m_font);
        text.setPen(m_color);
        const QFontMetricsF metrics(m_font);
        // Centres the line vertically, as drawText takes the baseline and not the top: height 20,
        // font height 16 and ascent 12 give 2 + 12 = 14.
        const double baseline = (area.height() - metrics.height()) / 2 + metrics.ascent();
        text.drawText(QPointF(m_offset, baseline), m_text);
        // The fades keep the text's opacity from clear at the edge to whole a fade's width in.
        text.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // Held to half the width so that two fades never overlap and dim the middle twice: a 30
        // point item with a fade of 24 uses 15 on each side.
        const double fade = std::min(m_fadeWidth, area.width() / 2);
        // Only the gradient's alpha counts in this composition mode; its black never shows.
        // Filling just the edge strip leaves the rest of the text as it is.
        if (m_leadingFade) {
            QLinearGradient g(0, 0, fade, 0);
            g.setColorAt(0, Qt::transparent);
            g.setColorAt(1, Qt::black);
            text.fillRect(QRectF(0, 0, fade, area.height()), g);
        }
        if (m_trailingFade) {
            QLinearGradient g(area.width() - fade, 0, area.width(), 0);
            g.setColorAt(0, Qt::black);
            g.setColorAt(1, Qt::transparent);
            text.fillRect(QRectF(area.width() - fade, 0, fade, area.height()), g);
        }
    }
    painter->drawImage(QPointF(0, 0), layer);
}
