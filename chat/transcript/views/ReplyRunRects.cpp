/*
 * Draws two layers of coloured rectangles beneath a text edit through the scene graph. The lookup
 * finds the item among the edit's children or makes it there, so callers that know only the edit
 * reach the same one. A setter that really changes its layer schedules a repaint and emits the
 * change signal; the next paint update then fits one list of child nodes to both layers together.
 */
#include "chat/transcript/views/ReplyRunRects.h"

#include <QQuickWindow>
#include <QSGNode>
#include <QSGRectangleNode>

namespace {

QVariantList toValue(const QList<QRectF> &rects)
{
    QVariantList out;
    for (const QRectF &r : rects)
        out.append(QVariantMap{{QStringLiteral("x"), r.x()},
                               {QStringLiteral("y"), r.y()},
                               {QStringLiteral("width"), r.width()},
                               {QStringLiteral("height"), r.height()}});
    return out;
}

} // namespace

// An existing item is returned even when `make` is false, so a caller with nothing left to draw
// can still empty its layer.
ReplyRunRects *ReplyRunRects::of(QQuickItem *edit, bool make)
{
    if (!edit)
        return nullptr;
    for (QQuickItem *child : edit->childItems())
        if (auto *rects = qobject_cast<ReplyRunRects *>(child))
            return rects;
    if (!make)
        return nullptr;
    // The edit becomes both owner and visual parent, which is what lets childItems() find the item
    // next time.
    auto *rects = new ReplyRunRects(edit);
    rects->setObjectName(QStringLiteral("runRects"));
    // Behind the text.
    rects->setZ(-1);
    return rects;
}

// A missing or non-numeric entry reads as 0, and the list keeps its length.
QList<QRectF> ReplyRunRects::rects(const QVariantList &list)
{
    QList<QRectF> out;
    out.reserve(list.size());
    for (const QVariant &value : list) {
        const QVariantMap map = value.toMap();
        out.append(QRectF(map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble(),
                          map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble()));
    }
    return out;
}

ReplyRunRects::ReplyRunRects(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents);
}

void ReplyRunRects::setBars(const QList<QRectF> &bars, const QColor &color)
{
    set(m_bars, bars, color);
}

void ReplyRunRects::setPressed(const QList<QRectF> &pressed, const QColor &color)
{
    set(m_pressed, pressed, color);
}

void ReplyRunRects::set(Layer &layer, const QList<QRectF> &rects, const QColor &color)
{
    const Layer next{rects, color};
    if (layer == next)
        return;
    layer = next;
    update();
    Q_EMIT rectsChanged();
}

QVariantList ReplyRunRects::barsValue() const
{
    return toValue(m_bars.rects);
}

QVariantList ReplyRunRects::pressedValue() const
{
    return toValue(m_pressed.rects);
}

QSGNode *ReplyRunRects::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const qsizetype count = m_bars.rects.size() + m_pressed.rects.size();
    if (count == 0) {
        // Returning null does not free the old node, so it is deleted here, and its children go
        // with it.
        delete old;
        return nullptr;
    }
    QSGNode *root = old ? old : new QSGNode;
    // One rectangle node per rectangle, kept from the last update where there are as many.
    while (root->childCount() > count) {
        QSGNode *last = root->lastChild();
        root->removeChildNode(last);
        delete last;
    }
    while (root->childCount() < count) {
        QSGRectangleNode *node = window()->createRectangleNode();
        node->setFlag(QSGNode::OwnedByParent);
        root->appendChildNode(node);
    }
    QSGNode *node = root->firstChild();
    // Nodes are handed out in order, bars first, so pressed rectangles paint over them. A node can
    // change layer: going from 2 bars and 1 pressed to 3 bars turns the third node into a bar,
    // hence both rectangle and colour are set each time.
    for (const Layer *layer : {&m_bars, &m_pressed}) {
        for (const QRectF &rect : layer->rects) {
            auto *rectangle = static_cast<QSGRectangleNode *>(node);
            rectangle->setRect(rect);
            rectangle->setColor(layer->color);
            node = node->nextSibling();
        }
    }
    return root;
}
