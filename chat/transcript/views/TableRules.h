#pragma once

// The rules between a table's rows, drawn by one item: a line a point high across the item's
// width at each rule's height, in the rule colour at the rule's opacity.

#include <QColor>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class TableRules : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // {y, opacity} each (TableTextDocument.rules).
    Q_PROPERTY(QVariantList rules READ rules WRITE setRules NOTIFY rulesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr double thickness = 1;

    explicit TableRules(QQuickItem *parent = nullptr);

    QVariantList rules() const { return m_rules; }
    void setRules(const QVariantList &rules);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

Q_SIGNALS:
    void rulesChanged();
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;

private:
    QVariantList m_rules;
    QColor m_color;
};
