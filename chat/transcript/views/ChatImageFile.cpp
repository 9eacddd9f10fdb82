/*
 * Loads a picture file on the cache's pool and paints it centred in the item. Setting a source
 * clears the old image at once, then the decoded one arrives through a watcher on the item's
 * thread. Just the latest watcher may deliver, so quick changes of source cannot show an older
 * file.
 */
#include "chat/transcript/views/ChatImageFile.h"

#include "chat/transcript/views/ChatImageCache.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QQuickWindow>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString localPath(const QString &source)
{
    const QUrl url(source);
    return url.isLocalFile() ? url.toLocalFile() : source;
}

} // namespace

ChatImageFile::ChatImageFile(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QImage ChatImageFile::read(const QString &path)
{
    QFile file(path);
    // Only a regular file: opening a pipe or a device would wait or never end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    // One byte beyond the limit is enough for decode to refuse a larger file, instead of decoding
    // its cut-off start.
    const QByteArray bytes = file.read(ChatPictureFiles::maxBytes + 1);
    return ChatImageCache::decode(bytes, longestSide);
}

void ChatImageFile::setSource(const QString &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    // The running decode is not stopped; its result is dropped.
    if (m_loading) {
        m_loading->disconnect(this);
        m_loading->deleteLater();
        m_loading = nullptr;
    }
    m_image = QImage();
    m_failed = false;
    Q_EMIT loadedChanged();
    update();
    if (source.isEmpty())
        return;
    const QString path = localPath(source);
    m_loading = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage> *watcher = m_loading;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        if (watcher != m_loading)
            return;
        m_loading = nullptr;
        watcher->deleteLater();
        m_image = watcher->result();
        m_failed = m_image.isNull();
        Q_EMIT loadedChanged();
        update();
    });
    watcher->setFuture(QtConcurrent::run(&ChatImageCache::pool(), [path] { return read(path); }));
}

void ChatImageFile::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Pixels become points: 4096 pixels at scale 2 are 2048 points, shrunk further if the item is
    // smaller.
    QSizeF shown = QSizeF(m_image.size()) / scale;
    if (shown.width() > width() || shown.height() > height())
        shown = shown.scaled(size(), Qt::KeepAspectRatio);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), m_image);
}
