#pragma once

// A chat picture's file drawn whole in the picture viewer, fitted to the item and never enlarged.
// The file's declared size is checked before it is decoded (the bytes came from a daemon), it is
// decoded on a worker thread and reduced to at most 4096 pixels on its longer side.

#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ChatImageFile : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // A local file path or file URL; empty shows nothing.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // The file held no image that may be decoded.
    Q_PROPERTY(bool failed READ failed NOTIFY loadedChanged)

public:
    explicit ChatImageFile(QQuickItem *parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString &source);
    bool loaded() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }

    void paint(QPainter *painter) override;

    // Reads and decodes a file as the viewer does; null when it is no acceptable image.
    static QImage read(const QString &path);

    static constexpr int longestSide = 4096;

Q_SIGNALS:
    void sourceChanged();
    void loadedChanged();

private:
    QString m_source;
    QImage m_image;
    bool m_failed = false;
    QFutureWatcher<QImage> *m_loading = nullptr;
};
