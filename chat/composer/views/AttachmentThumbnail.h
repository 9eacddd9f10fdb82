#pragma once

// One waiting image of the composer as a small square thumbnail, decoded off the main thread;
// a plain square until (or unless) the bytes decode.

#include <QByteArray>
#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class AttachmentThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(QColor placeholder READ placeholder WRITE setPlaceholder NOTIFY placeholderChanged)
    Q_PROPERTY(bool decoded READ decoded NOTIFY decodedChanged)

public:
    // Thumbnails are decoded at three times their 56-point frame.
    static constexpr int pixelSize = 168;

    explicit AttachmentThumbnail(QQuickItem *parent = nullptr);
    ~AttachmentThumbnail() override;

    const QByteArray &data() const { return m_data; }
    void setData(const QByteArray &data);
    QColor placeholder() const { return m_placeholder; }
    void setPlaceholder(const QColor &color);
    bool decoded() const { return !m_image.isNull(); }

    static QImage decode(const QByteArray &data);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void dataChanged();
    void placeholderChanged();
    void decodedChanged();

private:
    QByteArray m_data;
    QColor m_placeholder = QColor(128, 128, 128, 40);
    QImage m_image;
    QFutureWatcher<QImage> m_watcher;
};
