/*
 * Fills rows greedily in index order and adds up the size they need, without touching any item. An
 * infinite width means no limit.
 */
#include "servers/views/FlowRows.h"

#include <algorithm>
#include <cmath>

namespace FlowRows {

QList<FlowRow> rows(int count, const std::function<QSizeF(int)> &natural, const std::function<QSizeF(int, double)> &fitted,
                    double width, double spacing, QList<QSizeF> *used)
{
    QList<FlowRow> out;
    FlowRow current;
    if (used)
        used->clear();
    for (int i = 0; i < count; ++i) {
        QSizeF size = natural(i);
        if (std::isfinite(width) && size.width() > width)
            size = fitted(i, width);
        if (used)
            used->append(size);
        // Spacing counts only between neighbours. With width 100 and spacing 10, children 40, 50
        // and 30 wide give 40, then 40 + 10 + 50 = 100, which still fits, then 140, so the third
        // starts a new row.
        const double candidate = current.indices.isEmpty() ? size.width() : current.width + spacing + size.width();
        if (candidate <= width) {
            current.width = candidate;
        } else if (!current.indices.isEmpty()) {
            out << current;
            current = FlowRow{{}, size.width(), 0};
        } else {
            // A child that is too wide even after fitting stays in the row that is still empty, so
            // no empty row is put out before it.
            current.width = size.width();
        }
        current.height = std::max(current.height, size.height());
        current.indices << i;
    }
    if (!current.indices.isEmpty())
        out << current;
    return out;
}

QSizeF size(const QList<FlowRow> &rows, double proposedWidth, double spacing)
{
    double width = 0;
    double height = 0;
    for (const auto &row : rows) {
        width = std::max(width, row.width);
        height += row.height;
    }
    // Two rows have one gap and one row has none; without rows the subtraction would give a
    // negative height.
    if (!rows.isEmpty())
        height += spacing * double(rows.size() - 1);
    return {std::isfinite(proposedWidth) ? proposedWidth : width, height};
}

} // namespace FlowRows
