/*
 * Decodes image bytes to a small picture on a worker thread and paints it in a rounded square.
 * setData starts a decode, the watcher's finished signal brings the result back to the item, and
 * paint draws the placeholder until then. The image is touched only by the item, since decode is
 * static and works on its own bytes.
 */
#include "chat/composer/views/AttachmentThumbnail.h"

#include "chat/composer/ImagePreparation.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

AttachmentThumbnail::AttachmentThumbnail(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(56, 56);
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this]() {
        m_image = m_watcher.result();
        Q_EMIT decodedChanged();
        update();
    });
}

AttachmentThumbnail::~AttachmentThumbnail()
{
    // Disconnecting first keeps the finished handler from running on an item being destroyed.
    m_watcher.disconnect();
    m_watcher.waitForFinished();
}

void AttachmentThumbnail::setData(const QByteArray &data)
{
    if (m_data == data)
        return;
    m_data = data;
    // Read before the image is cleared, so that decodedChanged is sent only when the value really
    // falls from true to false.
    const bool had = decoded();
    m_image = QImage();
    if (had)
        Q_EMIT decodedChanged();
    m_watcher.setFuture(QtConcurrent::run(&AttachmentThumbnail::decode, data));
    Q_EMIT dataChanged();
    update();
}

void AttachmentThumbnail::setPlaceholder(const QColor &color)
{
    if (m_placeholder == color)
        return;
    m_placeholder = color;
    Q_EMIT placeholderChanged();
    update();
}

QImage AttachmentThumbnail::decode(const QByteArray &data)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is asked for before any decoding, so an oversized picture is refused without
    // allocating its pixels. At 4 bytes a pixel, 4000 × 3000 needs 48,000,000 bytes; the 64-bit
    // product avoids overflow.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(ImagePreparation::allocationLimitMB) * 1024 * 1024)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // The whole picture is kept: 4000 × 3000 becomes 168 × 126.
    return image.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void AttachmentThumbnail::paint(QPainter *painter)
{
    const QRectF frame = boundingRect();
    QPainterPath clip;
    clip.addRoundedRect(frame, 9, 9);
    painter->setClipPath(clip);
    if (m_image.isNull()) {
        painter->fillRect(frame, m_placeholder);
        return;
    }
    // Scaled to fill the square, centred.
    const QSizeF filled = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(frame.center().x() - filled.width() / 2, frame.center().y() - filled.height() / 2, filled.width(),
                        filled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}
