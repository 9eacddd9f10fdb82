#include "chat/transcript/views/ChatImageCache.h"

#include "chat/window/ChatPictureFiles.h"
#include "chat/window/PictureHeader.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QImageReader>
#include <QThreadPool>

namespace {

// The picture's bytes as the reader sees them: reads fail once the budget has run out, so that a
// reader still taking in data stops there.
class BudgetedBytes final : public QIODevice {
public:
    BudgetedBytes(const QByteArray &bytes, const std::function<bool()> &expired) : m_bytes(bytes), m_expired(expired)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        if (m_expired())
            return -1;
        const qint64 at = pos();
        const qint64 n = std::clamp<qint64>(m_bytes.size() - at, 0, most);
        std::copy_n(m_bytes.constData() + at, n, data);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &m_bytes;
    const std::function<bool()> &m_expired;
};

// A size reduced to at most `longest` pixels on its longer side, never to nothing on the other.
QSize fitted(QSize size, int longest)
{
    const QSize scaled = size.scaled(longest, longest, Qt::KeepAspectRatio);
    return QSize(std::max(1, scaled.width()), std::max(1, scaled.height()));
}

} // namespace

ChatImageCache &ChatImageCache::shared()
{
    static ChatImageCache cache;
    return cache;
}

QThreadPool &ChatImageCache::pool()
{
    static QThreadPool *threads = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setObjectName(QStringLiteral("chat pictures"));
        return made;
    }();
    return *threads;
}

bool ChatImageCache::acceptable(QSize size)
{
    return size.isValid() && size.width() <= ChatPictureFiles::maxSide && size.height() <= ChatPictureFiles::maxSide
        && qint64(size.width()) * size.height() <= ChatPictureFiles::maxPixels;
}

QImage ChatImageCache::decode(const QByteArray &bytes, int limit)
{
    const QDeadlineTimer deadline(timeBudget);
    return decode(bytes, limit, [&deadline] { return deadline.hasExpired(); });
}

QImage ChatImageCache::decode(const QByteArray &bytes, int limit, const std::function<bool()> &expired)
{
    if (bytes.isEmpty() || bytes.size() > ChatPictureFiles::maxBytes)
        return {};
    const std::optional<PictureHeader> header = PictureHeader::read(bytes);
    if (!header || !acceptable(header->size))
        return {};
    BudgetedBytes device(bytes, expired);
    QImageReader reader(&device, header->readerFormat());
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // The reader's own idea of the size is checked too: it is what it decodes.
    const QSize size = reader.size();
    if (!acceptable(size))
        return {};
    if (size.width() > limit || size.height() > limit)
        reader.setScaledSize(fitted(size, limit));
    QImage image = reader.read();
    if (image.isNull() || expired())
        return {};
    // Not every reader scales while it decodes (GIF does not): what it left larger is reduced here.
    if (image.width() > limit || image.height() > limit)
        image = image.scaled(fitted(image.size(), limit), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> ChatImageCache::cached(const QString &key) const
{
    QMutexLocker locked(&m_lock);
    if (const QImage *found = m_images.object(key))
        return *found;
    return std::nullopt;
}

QImage ChatImageCache::image(const ChatPicture &picture)
{
    const QString key = pictureKey(picture);
    if (auto found = cached(key))
        return *found;
    const auto bytes = pictureBytes(picture);
    if (!bytes)
        return {};
    // Decoded outside the lock: two threads may decode one picture at once, and the later
    // result replaces the earlier.
    const QImage decoded = decode(*bytes);
    QMutexLocker locked(&m_lock);
    if (!decoded.isNull())
        m_images.insert(key, new QImage(decoded), std::max<qsizetype>(1, qsizetype(decoded.width()) * decoded.height() / 1024));
    return decoded;
}
