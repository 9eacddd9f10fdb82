/*
 * Decodes a picture value into a QImage as soon as it is set and paints that image, or a plain
 * fill when there is none, inside a rounded rectangle. The decoded image is kept, so painting
 * never decodes again. The implicit size follows the image and the size limit, while painting
 * follows the item's actual size.
 */
#include "chat/transcript/views/PictureItem.h"

#include "chat/session/ChatPicture.h"
#include "chat/transcript/views/ChatImageCache.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Pictures larger than this are read scaled down: the transcript never shows them bigger.
constexpr int maxDecodedSide = 2048;

} // namespace

PictureItem::PictureItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    updateImplicitSize();
}

QImage PictureItem::decode(const QVariant &value)
{
    if (!value.canConvert<ChatPicture>())
        return {};
    const ChatPicture picture = value.value<ChatPicture>();
    QByteArray bytes;
    if (const auto *base64 = std::get_if<ChatPicture::Base64>(&picture.source))
        bytes = QByteArray::fromBase64(base64->data.toLatin1());
    else if (const auto *raw = std::get_if<ChatPicture::Bytes>(&picture.source))
        bytes = raw->data;
    // Read as the chat's pictures are: only the four formats, within the same budgets.
    return ChatImageCache::decode(bytes, maxDecodedSide);
}

void PictureItem::setPicture(const QVariant &picture)
{
    // There is no check for an equal value here: each assignment decodes again and signals.
    m_picture = picture;
    m_image = decode(picture);
    // Goes before the signal, so that handlers already read the size of the new image.
    updateImplicitSize();
    Q_EMIT pictureChanged();
    update();
}

void PictureItem::setMaxSize(const QSizeF &size)
{
    if (m_maxSize == size)
        return;
    m_maxSize = size;
    updateImplicitSize();
    Q_EMIT maxSizeChanged();
}

void PictureItem::setPlaceholderColor(const QColor &color)
{
    if (m_placeholder == color)
        return;
    m_placeholder = color;
    Q_EMIT placeholderColorChanged();
    update();
}

void PictureItem::updateImplicitSize()
{
    if (m_image.isNull()) {
        setImplicitSize(std::min(120.0, m_maxSize.width()), std::min(90.0, m_maxSize.height()));
        return;
    }
    // A 480x270 image within 240x180 becomes 240x135. The same scaling would enlarge a 100x50
    // image to 240x120, so an image that already fits keeps its own size below.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(m_maxSize, Qt::KeepAspectRatio);
    const QSizeF shown = m_image.width() <= m_maxSize.width() && m_image.height() <= m_maxSize.height() ? QSizeF(m_image.size())
                                                                                                        : fitted;
    setImplicitSize(shown.width(), shown.height());
}

void PictureItem::paint(QPainter *painter)
{
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), 8, 8);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull()) {
        painter->fillPath(clip, m_placeholder);
        return;
    }
    painter->setClipPath(clip);
    // Unlike the implicit size, this also enlarges: a 100x50 image in a 200x200 item is drawn
    // 200x100 from the top left, and the rest stays unpainted.
    const QSizeF shown = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    painter->drawImage(QRectF(QPointF(0, 0), shown), m_image);
}
