/*
 * Keeps the bitmap of the current text and draws it centred, so painting never encodes again.
 */
#include "ui/QRImage.h"

#include "ui/QRBitmap.h"

#include <QPainter>

QRImage::QRImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QRImage::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Replaced before textChanged, which also announces `available`.
    m_image = qrImage(text);
    Q_EMIT textChanged();
    update();
}

void QRImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    // An item of 200 × 100 gets a square of 100 starting at x = 50.
    const qreal side = std::min(width(), height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_image);
}
