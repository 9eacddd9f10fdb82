/*
 * Arranges child items in Qt Quick's polish step: a new spacing, width, child or implicit size
 * only requests a polish, and updatePolish then does the work once for the requests gathered so
 * far. Breaking into rows is left to FlowRows, which measures the children through two callbacks;
 * the sizes it reports are applied here. The implicit width is that of a single row, the implicit
 * height that of the rows at the actual width.
 */
#include "servers/views/FlowLayout.h"

#include "servers/views/FlowRows.h"

FlowLayout::FlowLayout(QQuickItem *parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(double spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    polish();
}

// The children outlive this part of the object: as the item goes they turn invisible, which must
// no longer reach a layout that is half destroyed.
FlowLayout::~FlowLayout()
{
    for (QQuickItem *child : childItems())
        disconnect(child, nullptr, this, nullptr);
}

QList<QQuickItem *> FlowLayout::laidOut() const
{
    QList<QQuickItem *> items;
    for (QQuickItem *child : childItems())
        if (child->isVisible())
            items << child;
    return items;
}

// The connections use this layout as their context object, which is what lets the disconnect calls
// by receiver remove them.
void FlowLayout::follow(QQuickItem *child)
{
    for (const auto signal : {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged, &QQuickItem::visibleChanged})
        connect(child, signal, this, [this] {
            // Sizing children during updatePolish can change their implicit sizes; without this
            // check a pass could request the next one endlessly.
            if (!m_arranging)
                polish();
        });
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange) {
        follow(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height has no part in the wrapping and can follow from the implicit height a pass sets, so
    // only a new width asks for another pass.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void FlowLayout::updatePolish()
{
    m_arranging = true;
    const QList<QQuickItem *> items = laidOut();
    // The width is reset because one left from an earlier pass could still shape the implicit
    // height of a wrapping text.
    const auto natural = [&](int i) {
        QQuickItem *item = items[i];
        // A child measured with nothing proposed: its implicit size.
        item->resetWidth();
        return QSizeF(item->implicitWidth(), item->implicitHeight());
    };
    const auto fitted = [&](int i, double width) {
        QQuickItem *item = items[i];
        item->setWidth(width);
        return QSizeF(width, item->implicitHeight());
    };
    // The natural width first (everything on one row), then the rows for the width given.
    const QList<FlowRow> single = FlowRows::rows(int(items.size()), natural, fitted, FlowRows::unlimited, m_spacing);
    setImplicitWidth(FlowRows::size(single, FlowRows::unlimited, m_spacing).width());
    // An unset or zero width counts as no limit, so the children stay on one row until the item
    // gets a real width.
    const double available = widthValid() && width() > 0 ? width() : FlowRows::unlimited;
    QList<QSizeF> used;
    const QList<FlowRow> rows = FlowRows::rows(int(items.size()), natural, fitted, available, m_spacing, &used);
    double y = 0;
    for (const auto &row : rows) {
        double x = 0;
        for (const int i : row.indices) {
            QQuickItem *item = items[i];
            item->setSize(used[i]);
            // Centres the child in its row: one 20 high in a row 30 high starting at 0 gets y = 5.
            item->setPosition(QPointF(x, y + (row.height - used[i].height()) / 2));
            x += used[i].width() + m_spacing;
        }
        y += row.height + m_spacing;
    }
    setImplicitHeight(FlowRows::size(rows, available, m_spacing).height());
    m_arranging = false;
}
