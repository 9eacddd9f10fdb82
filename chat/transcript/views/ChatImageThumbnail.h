#pragma once

// One chat picture drawn as a thumbnail: its image comes from the shared cache, decoded on a
// worker thread on a miss, and until then the item takes no space. Once the image is there it is
// shown at its size in points, at most 480 × 240 and never enlarged, clipped to a rounded
// rectangle with a thin border. A picture the daemon left out stays empty here (its placeholder is
// drawn by the row) and can ask the chat for the whole event.

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class ChatImageThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // A ChatPicture, as the transcript's data hands it on.
    Q_PROPERTY(QVariant picture READ picture WRITE setPicture NOTIFY pictureChanged)
    // The picture's place in its row and the row's length, for its accessible label.
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY labelChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY labelChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    Q_PROPERTY(bool omitted READ omitted NOTIFY pictureChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // The image's size in points (its pixels over the display scale); empty until loaded.
    Q_PROPERTY(QSizeF points READ points NOTIFY loadedChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)

public:
    explicit ChatImageThumbnail(QQuickItem *parent = nullptr);
    ~ChatImageThumbnail() override;

    QVariant picture() const { return m_picture; }
    void setPicture(const QVariant &picture);
    int index() const { return m_index; }
    void setIndex(int index);
    int count() const { return m_count; }
    void setCount(int count);
    QString label() const;
    bool omitted() const;
    bool loaded() const { return !m_image.isNull(); }
    QSizeF points() const;
    QColor borderColor() const { return m_border; }
    void setBorderColor(const QColor &color);

    // Asks the chat (a SessionModel) for the whole event behind a left-out picture, once per
    // sequence number as the model keeps it.
    Q_INVOKABLE void askWhole(QObject *session) const;

    void paint(QPainter *painter) override;

    static constexpr double radius = 12;

Q_SIGNALS:
    void pictureChanged();
    void labelChanged();
    void loadedChanged();
    void borderColorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void load();
    void setImage(const QImage &image);
    void updateSize();
    double scale() const;

    QVariant m_picture;
    QString m_key;
    int m_index = 0;
    int m_count = 1;
    QImage m_image;
    QColor m_border = QColor(128, 128, 128, 60);
    QFutureWatcher<QImage> *m_loading = nullptr;
};
