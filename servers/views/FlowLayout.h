#pragma once

// A layout that places its visible children left to right and wraps them into rows, each child
// centred vertically in its row and the rows left-aligned. Without a width set it lays everything
// on one row; with one, a child wider than the width is given the width (a text wraps).

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // The gap between neighbours on a row, and between rows.
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowLayout(QQuickItem *parent = nullptr);
    ~FlowLayout() override;

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem *> laidOut() const;
    void follow(QQuickItem *child);

    double m_spacing = 0;
    bool m_arranging = false;
};
