#pragma once

// A symbol or logo picture, tinted with one colour when drawn.

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Symbol : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // A symbol name ("doc.on.doc"), or "logo:" and a logo name.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The symbol's size in points; a logo is framed a tenth larger.
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
    // The picture drawn: the table's file for the name, or the neutral picture.
    Q_PROPERTY(QString file READ file NOTIFY nameChanged)

public:
    explicit Symbol(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double size() const { return m_size; }
    void setSize(double size);
    QString file() const { return m_file; }

    void paint(QPainter *painter) override;

    // The picture of a file at a pixel size, in one colour.
    static QImage render(const QString &file, const QSize &pixels, const QColor &color);
    // The same, drawn once and then kept: at most this many pictures are kept at a time.
    static constexpr size_t cachedPictures = 256;
    static QImage rendered(const QString &file, const QSize &pixels, const QColor &color);

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void sizeChanged();

private:
    void updateImplicitSize();

    QString m_name;
    QString m_file;
    QColor m_color = Qt::black;
    double m_size = 16;
};
