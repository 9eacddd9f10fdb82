/*
 * Shows one picture as a rounded thumbnail whose implicit size follows its image. A changed
 * picture key empties the item, then the image comes from the shared cache or from a decode on its
 * pool. Every image change goes through one setter, which keeps size, signal and repaint together.
 * The window's scale enters the size, so a new window or pixel ratio measures it again.
 */
#include "chat/transcript/views/ChatImageThumbnail.h"

#include "chat/session/ChatPicture.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/ChatImageCache.h"
#include "chat/window/ChatPictureFiles.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

ChatImageThumbnail::ChatImageThumbnail(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    updateSize();
}

ChatImageThumbnail::~ChatImageThumbnail()
{
    // The worker's result is dropped with the watcher; the decoded image stays in the cache.
    if (m_loading)
        m_loading->disconnect(this);
}

void ChatImageThumbnail::setPicture(const QVariant &picture)
{
    if (picture == m_picture)
        return;
    m_picture = picture;
    // A value that is no ChatPicture gives an empty key, which load() takes as nothing to show.
    const QString key = picture.canConvert<ChatPicture>() ? pictureKey(picture.value<ChatPicture>()) : QString();
    Q_EMIT pictureChanged();
    // The value may differ while the key is the same; the image then stays and nothing is decoded
    // again.
    if (key == m_key)
        return;
    // A new picture (an omitted one that arrived whole, say) loads again.
    m_key = key;
    setImage({});
    load();
}

void ChatImageThumbnail::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    Q_EMIT labelChanged();
}

void ChatImageThumbnail::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT labelChanged();
}

QString ChatImageThumbnail::label() const
{
    return pictureAccessibilityLabel(m_index, m_count);
}

bool ChatImageThumbnail::omitted() const
{
    return m_picture.canConvert<ChatPicture>()
        && std::holds_alternative<ChatPicture::Omitted>(m_picture.value<ChatPicture>().source);
}

void ChatImageThumbnail::setBorderColor(const QColor &color)
{
    if (color == m_border)
        return;
    m_border = color;
    Q_EMIT borderColorChanged();
    update();
}

void ChatImageThumbnail::askWhole(QObject *session) const
{
    auto *model = qobject_cast<SessionModel *>(session);
    if (!model || !m_picture.canConvert<ChatPicture>())
        return;
    const ChatPicture picture = m_picture.value<ChatPicture>();
    // Does nothing for a picture whose source is not the left-out kind, as there is no sequence
    // number to ask for.
    if (const auto *left = std::get_if<ChatPicture::Omitted>(&picture.source))
        model->askWhole(left->seq);
}

void ChatImageThumbnail::load()
{
    // A decode for the previous key runs on, but its watcher is cut off so that it cannot replace
    // the new picture.
    if (m_loading) {
        m_loading->disconnect(this);
        m_loading->deleteLater();
        m_loading = nullptr;
    }
    if (m_key.isEmpty() || omitted())
        return;
    // A cached image is set within this call, so the item does not pass through an empty frame
    // while waiting for a worker.
    if (const auto found = ChatImageCache::shared().cached(m_key)) {
        setImage(*found);
        return;
    }
    const ChatPicture picture = m_picture.value<ChatPicture>();
    m_loading = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage> *watcher = m_loading;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        if (watcher != m_loading)
            return;
        m_loading = nullptr;
        watcher->deleteLater();
        // A picture that does not decode shows nothing; no message.
        setImage(watcher->result());
    });
    // Set after connecting, so that a decode that ends at once is still reported. The worker gets
    // a copy of the picture and does not touch the item.
    watcher->setFuture(QtConcurrent::run(&ChatImageCache::pool(), [picture] { return ChatImageCache::shared().image(picture); }));
}

void ChatImageThumbnail::setImage(const QImage &image)
{
    // Going from empty to empty, as a failed decode does, changes nothing and sends no signal.
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    updateSize();
    Q_EMIT loadedChanged();
    update();
}

double ChatImageThumbnail::scale() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

QSizeF ChatImageThumbnail::points() const
{
    if (m_image.isNull())
        return {};
    // An image of 960 × 480 pixels at scale 2 measures 480 × 240 points.
    return QSizeF(m_image.size()) / scale();
}

void ChatImageThumbnail::updateSize()
{
    const QSizeF shown = m_image.isNull() ? QSizeF(0, 0) : thumbnailSize(points());
    setImplicitSize(shown.width(), shown.height());
}

void ChatImageThumbnail::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    // points() depends on the window's scale and is announced by loadedChanged, so that signal is
    // sent although the image is the same.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        updateSize();
        Q_EMIT loadedChanged();
    }
}

void ChatImageThumbnail::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF frame(0, 0, width(), height());
    QPainterPath clip;
    clip.addRoundedRect(frame, radius, radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Restoring the painter drops the clip before the border is drawn; its antialiased outer edge
    // would otherwise be cut a second time.
    painter->save();
    painter->setClipPath(clip);
    const QSizeF fitted = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    painter->drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
    painter->restore();
    // The border is drawn inside the same rounded rectangle.
    QPainterPath border;
    border.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter->setPen(QPen(m_border, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(border);
}
