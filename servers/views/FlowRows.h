#pragma once

// How a flow layout breaks its children into rows for an available width: left to right, a new
// row when the next child would pass the width; a child wider than the width is measured again
// with the width proposed, and if still wider it gets a row of its own.

#include <QList>
#include <QSizeF>

#include <functional>
#include <limits>

struct FlowRow {
    QList<int> indices;
    double width = 0;
    double height = 0;
    bool operator==(const FlowRow &) const = default;
};

namespace FlowRows {
inline constexpr double unlimited = std::numeric_limits<double>::infinity();

// `natural(i)`: the child's size with nothing proposed; `fitted(i, width)`: its size with the width
// proposed. The sizes used are reported through `used` when given.
QList<FlowRow> rows(int count, const std::function<QSizeF(int)> &natural, const std::function<QSizeF(int, double)> &fitted,
                    double width, double spacing, QList<QSizeF> *used = nullptr);
// The size the rows need: the proposed width when there is one, else the widest row; the rows'
// heights with the spacing between them.
QSizeF size(const QList<FlowRow> &rows, double proposedWidth, double spacing);
} // namespace FlowRows
