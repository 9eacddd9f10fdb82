#pragma once

// A QR code of a text drawn on a white rounded square (white in light and dark appearance),
// modules as sharp squares at every size, with a quiet zone around it; and its PNG file.

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QImage;

class QRCodeImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(double quietZone READ quietZone WRITE setQuietZone NOTIFY quietZoneChanged)
    // Whether the text could be encoded.
    Q_PROPERTY(bool available READ available NOTIFY textChanged)

public:
    explicit QRCodeImage(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    double quietZone() const { return m_quietZone; }
    void setQuietZone(double zone);
    bool available() const;

    void paint(QPainter *painter) override;

    // The code scaled by a whole factor to at least 1000 pixels, on a white margin of a twelfth
    // of its width; a null image when the text cannot be encoded.
    static QImage pngImage(const QString &text);
    // Writes the PNG to `path` through a temporary file renamed over it, so a failed save never
    // spoils a file that was there. Returns an error sentence, or an empty string.
    Q_INVOKABLE QString save(const QString &text, const QUrl &file) const;
    Q_INVOKABLE QString fileName(const QString &label) const;

Q_SIGNALS:
    void textChanged();
    void quietZoneChanged();

private:
    QString m_text;
    double m_quietZone = 12;
};
