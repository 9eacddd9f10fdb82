#pragma once

// One picture of a message or a tool call, drawn from its bytes: decoded once, scaled to fit
// inside `maxSize` keeping its shape. A picture the daemon left out, or bytes that are not an
// image, draw a quiet placeholder instead; bad data never fails.

#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class PictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // A ChatPicture, as the transcript's data hands it on.
    Q_PROPERTY(QVariant picture READ picture WRITE setPicture NOTIFY pictureChanged)
    Q_PROPERTY(QSizeF maxSize READ maxSize WRITE setMaxSize NOTIFY maxSizeChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY pictureChanged)
    Q_PROPERTY(QColor placeholderColor READ placeholderColor WRITE setPlaceholderColor NOTIFY placeholderColorChanged)

public:
    explicit PictureItem(QQuickItem *parent = nullptr);

    QVariant picture() const { return m_picture; }
    void setPicture(const QVariant &picture);
    QSizeF maxSize() const { return m_maxSize; }
    void setMaxSize(const QSizeF &size);
    bool loaded() const { return !m_image.isNull(); }
    QColor placeholderColor() const { return m_placeholder; }
    void setPlaceholderColor(const QColor &color);

    void paint(QPainter *painter) override;

    // Pictures that name more pixels than this are not decoded (a 40-megapixel photo passes).
    static constexpr qint64 maxPixels = 50'000'000;

    // The image of a picture's bytes; a null image when there are none, they do not decode, or
    // they name more than maxPixels.
    static QImage decode(const QVariant &picture);

Q_SIGNALS:
    void pictureChanged();
    void maxSizeChanged();
    void placeholderColorChanged();

private:
    void updateImplicitSize();

    QVariant m_picture;
    QImage m_image;
    QSizeF m_maxSize{240, 180};
    QColor m_placeholder = QColor(128, 128, 128, 40);
};
