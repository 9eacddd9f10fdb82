#pragma once

// The tile of a server's icon: a square with smooth corners (radius 0.2237 of its side) filled
// with the server's gradient from the top-leading to the bottom-trailing corner.

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ServerTile : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // The gradient's stops, evenly spaced, lightest first.
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)

public:
    static constexpr double cornerRatio = 0.2237;

    explicit ServerTile(QQuickItem *parent = nullptr);

    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList &colors);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorsChanged();

private:
    QVariantList m_colors;
};
