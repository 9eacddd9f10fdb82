#pragma once

// The picture of a pane layout, drawn in one colour (18 × 13 points by default).

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PaneLayoutIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // "chatOnly", "half" or "paneOnly".
    Q_PROPERTY(QString layout READ layout WRITE setLayout NOTIFY layoutChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit PaneLayoutIcon(QQuickItem *parent = nullptr);

    QString layout() const { return m_layout; }
    void setLayout(const QString &layout);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void layoutChanged();
    void colorChanged();

private:
    QString m_layout = QStringLiteral("chatOnly");
    QColor m_color = Qt::black;
};
