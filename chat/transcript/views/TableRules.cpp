#include "chat/transcript/views/TableRules.h"

#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QSGTransformNode>

TableRules::TableRules(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void TableRules::setRules(const QVariantList &rules)
{
    if (m_rules == rules)
        return;
    m_rules = rules;
    Q_EMIT rulesChanged();
    update();
}

void TableRules::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void TableRules::geometryChange(const QRectF &now, const QRectF &before)
{
    QQuickItem::geometryChange(now, before);
    if (now.width() != before.width())
        update();
}

QSGNode *TableRules::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *win = window();
    if (!win)
        return old;
    // The rules hang from a transform node (of no transform): the software renderer places a node
    // added to a live tree by the state it recorded for the node's parent, which it keeps for
    // transform nodes and not for plain ones.
    QSGNode *root = old ? old : new QSGTransformNode;
    while (root->childCount() > int(m_rules.size())) {
        QSGNode *last = root->lastChild();
        root->removeChildNode(last);
        delete last;
    }
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        const QVariantMap rule = m_rules[i].toMap();
        QColor color = m_color;
        color.setAlphaF(float(color.alphaF() * rule.value(QStringLiteral("opacity"), 1.0).toDouble()));
        const QRectF rect(0, rule.value(QStringLiteral("y")).toDouble(), width(), thickness);
        if (i < root->childCount()) {
            auto *node = static_cast<QSGRectangleNode *>(root->childAtIndex(int(i)));
            node->setRect(rect);
            node->setColor(color);
        } else {
            QSGRectangleNode *node = win->createRectangleNode();
            node->setRect(rect);
            node->setColor(color);
            root->appendChildNode(node);
        }
    }
    return root;
}
