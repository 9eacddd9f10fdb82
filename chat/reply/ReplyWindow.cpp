/*
 * Turns the heights of a reply's pieces into positions and into the rows a view makes. Setters
 * store their input and clear m_placed when positions may change; the position queries go through
 * place(), which then rebuilds m_tops, the running sum of gaps and heights.
 */
#include "chat/reply/ReplyWindow.h"

#include <algorithm>

void ReplyWindow::setPieces(const QList<Shape> &shapes, const QList<qsizetype> &kept)
{
    // -1 marks a piece without a measurement. The indices in kept refer to the old list, so the
    // new one is filled aside first: kept {2, -1} hands old piece 2's height to piece 0 and leaves
    // piece 1 estimated.
    QList<double> measured(shapes.size(), -1);
    for (qsizetype i = 0; i < shapes.size() && i < kept.size(); ++i) {
        if (kept[i] >= 0 && kept[i] < m_measured.size())
            measured[i] = m_measured[kept[i]];
    }
    m_shapes = shapes;
    m_measured = std::move(measured);
    m_placed = false;
}

void ReplyWindow::setWidth(double width)
{
    if (m_width == width)
        return;
    m_width = width;
    m_placed = false;
}

void ReplyWindow::setBodySize(double size)
{
    if (m_bodySize == size)
        return;
    m_bodySize = size;
    m_placed = false;
}

std::optional<double> ReplyWindow::measured(qsizetype i) const
{
    if (i < 0 || i >= m_measured.size() || m_measured[i] < 0)
        return std::nullopt;
    return m_measured[i];
}

bool ReplyWindow::setMeasured(qsizetype i, double height)
{
    if (i < 0 || i >= m_measured.size() || height < 0 || m_measured[i] == height)
        return false;
    // Read before the store, since height(i) returns the measurement afterwards. A first
    // measurement equal to the estimate is kept but reports false, as nothing moves.
    const double before = this->height(i);
    m_measured[i] = height;
    if (before == height)
        return false;
    m_placed = false;
    return true;
}

double ReplyWindow::height(qsizetype i) const
{
    if (i < 0 || i >= m_shapes.size())
        return 0;
    if (m_measured[i] >= 0)
        return m_measured[i];
    const Shape &shape = m_shapes[i];
    return ReplyPieceEstimate::height(shape.kind, shape.size, shape.breaks, m_width - shape.indent, m_bodySize);
}

void ReplyWindow::place() const
{
    if (m_placed)
        return;
    m_tops.resize(m_shapes.size() + 1);
    double at = 0;
    for (qsizetype i = 0; i < m_shapes.size(); ++i) {
        m_tops[i] = at;
        at += height(i) + (i > 0 ? m_shapes[i].gap : 0);
    }
    m_tops[m_shapes.size()] = at;
    m_placed = true;
}

double ReplyWindow::top(qsizetype i) const
{
    place();
    return m_tops[std::clamp<qsizetype>(i, 0, m_shapes.size())];
}

double ReplyWindow::total(qsizetype shown) const
{
    return top(std::min(shown, m_shapes.size()));
}

QList<ReplyWindow::Slot> ReplyWindow::slots(qsizetype shown, double bandTop, double bandBottom,
                                            const QList<qsizetype> &keep) const
{
    place();
    shown = std::clamp<qsizetype>(shown, 0, m_shapes.size());
    // The first piece whose place reaches the band's top, then on while they begin within it.
    const auto tops = m_tops.cbegin();
    // With tops 0, 20, 58 and bandTop 25, the upper bound is index 2, so the search starts at
    // piece 1. A negative bandTop gives -1, which the next line raises to 0.
    qsizetype first = std::upper_bound(tops, tops + shown + 1, bandTop) - tops - 1;
    first = std::max<qsizetype>(0, first);
    QList<qsizetype> made;
    for (qsizetype i = first; i < shown && m_tops[i] <= bandBottom; ++i) {
        if (m_tops[i + 1] >= bandTop)
            made.append(i);
    }
    for (const qsizetype i : keep) {
        if (i >= 0 && i < shown)
            made.append(i);
    }
    std::sort(made.begin(), made.end());
    made.erase(std::unique(made.begin(), made.end()), made.end());

    QList<Slot> out;
    qsizetype next = 0;
    const auto space = [&](qsizetype until) {
        // The difference of tops includes the gaps of the pieces in the run, while a made piece's
        // slot leaves its own gap out.
        if (until > next)
            out.append(Slot{next, until - 1, m_tops[until] - m_tops[next], true});
    };
    for (const qsizetype i : made) {
        space(i);
        out.append(Slot{i, i, height(i), false});
        next = i + 1;
    }
    space(shown);
    return out;
}
