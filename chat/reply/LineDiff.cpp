#include "chat/reply/LineDiff.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

bool isBreak(char16_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Lines compare as canonically equivalent strings: each distinct line in normal form C gets one
// number. Text below U+0300 is already in that form.
QString canonical(const QString &line)
{
    for (const QChar c : line) {
        if (c.unicode() >= 0x300)
            return line.normalized(QString::NormalizationForm_C);
    }
    return line;
}

// Marks the old positions removed and the new positions inserted by a shortest edit script
// (Myers' O(ND) algorithm in linear space: the middle snake splits the problem in two).
class EditScript {
public:
    EditScript(const std::vector<int> &a, const std::vector<int> &b)
        : m_a(a), m_b(b), removed(a.size(), false), inserted(b.size(), false)
    {
        struct Range {
            int aLo, aHi, bLo, bHi;
        };
        std::vector<Range> work{{0, int(a.size()), 0, int(b.size())}};
        while (!work.empty()) {
            Range r = work.back();
            work.pop_back();
            while (r.aLo < r.aHi && r.bLo < r.bHi && m_a[size_t(r.aLo)] == m_b[size_t(r.bLo)]) {
                ++r.aLo;
                ++r.bLo;
            }
            while (r.aLo < r.aHi && r.bLo < r.bHi && m_a[size_t(r.aHi - 1)] == m_b[size_t(r.bHi - 1)]) {
                --r.aHi;
                --r.bHi;
            }
            if (r.aLo == r.aHi || r.bLo == r.bHi) {
                for (int i = r.aLo; i < r.aHi; ++i)
                    removed[size_t(i)] = true;
                for (int j = r.bLo; j < r.bHi; ++j)
                    inserted[size_t(j)] = true;
                continue;
            }
            int x = 0, y = 0;
            if (!split(r.aLo, r.aHi, r.bLo, r.bHi, &x, &y)) {
                for (int i = r.aLo; i < r.aHi; ++i)
                    removed[size_t(i)] = true;
                for (int j = r.bLo; j < r.bHi; ++j)
                    inserted[size_t(j)] = true;
                continue;
            }
            work.push_back({r.aLo + x, r.aHi, r.bLo + y, r.bHi});
            work.push_back({r.aLo, r.aLo + x, r.bLo, r.bLo + y});
        }
    }

    const std::vector<int> &m_a;
    const std::vector<int> &m_b;
    std::vector<bool> removed;
    std::vector<bool> inserted;

private:
    // The split point of the middle snake of a[aLo, aHi) against b[bLo, bHi), relative to their
    // starts; false when none was found (which a shortest script never leaves).
    //
    // Both searches keep the furthest x reached on each diagonal k = x - y of their domain; the
    // diagonals just outside a domain hold a value never chosen (-1 forward, past the end
    // backward), so the loops need no test of their ends.
    bool split(int aLo, int aHi, int bLo, int bHi, int *splitX, int *splitY)
    {
        const int n = aHi - aLo, m = bHi - bLo;
        const int *a = m_a.data() + aLo;
        const int *b = m_b.data() + bLo;
        // Diagonals run from -m to n; one more on each side for the values outside the domains.
        const size_t length = size_t(n + m + 3);
        m_forward.resize(length);
        m_backward.resize(length);
        int *const fd = m_forward.data() + m + 1;
        int *const bd = m_backward.data() + m + 1;
        const int dmin = -m, dmax = n;
        const int fmid = 0, bmid = n - m;
        const bool odd = ((fmid - bmid) & 1) != 0;
        constexpr int beyond = std::numeric_limits<int>::max();
        int fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        fd[fmid] = 0;
        bd[bmid] = n;
        for (int cost = 1; cost <= n + m; ++cost) {
            if (fmin > dmin)
                fd[--fmin - 1] = -1;
            else
                ++fmin;
            if (fmax < dmax)
                fd[++fmax + 1] = -1;
            else
                --fmax;
            for (int d = fmax; d >= fmin; d -= 2) {
                const int low = fd[d - 1], high = fd[d + 1];
                int x = low >= high ? low + 1 : high;
                int y = x - d;
                while (x < n && y < m && a[x] == b[y]) {
                    ++x;
                    ++y;
                }
                fd[d] = x;
                if (odd && bmin <= d && d <= bmax && bd[d] <= x) {
                    *splitX = x;
                    *splitY = y;
                    return true;
                }
            }
            if (bmin > dmin)
                bd[--bmin - 1] = beyond;
            else
                ++bmin;
            if (bmax < dmax)
                bd[++bmax + 1] = beyond;
            else
                --bmax;
            for (int d = bmax; d >= bmin; d -= 2) {
                const int low = bd[d - 1], high = bd[d + 1];
                int x = low < high ? low : high - 1;
                int y = x - d;
                while (x > 0 && y > 0 && a[x - 1] == b[y - 1]) {
                    --x;
                    --y;
                }
                bd[d] = x;
                if (!odd && fmin <= d && d <= fmax && x <= fd[d]) {
                    *splitX = x;
                    *splitY = y;
                    return true;
                }
            }
        }
        return false;
    }

    std::vector<int> m_forward;
    std::vector<int> m_backward;
};

// Which old lines are removed and which new lines inserted.
struct Script {
    std::vector<bool> removed;
    std::vector<bool> inserted;
};

// A shortest edit script of a against b. A line found only on one side can never be kept, so
// those lines are marked first and the search runs on the rest: two unrelated files cost a
// pass over their lines instead of the search's worst case.
Script editScript(const std::vector<int> &a, const std::vector<int> &b)
{
    int ids = 0;
    for (const int id : a)
        ids = std::max(ids, id + 1);
    for (const int id : b)
        ids = std::max(ids, id + 1);
    std::vector<char> inA(size_t(ids), 0), inB(size_t(ids), 0);
    for (const int id : a)
        inA[size_t(id)] = 1;
    for (const int id : b)
        inB[size_t(id)] = 1;
    Script out{std::vector<bool>(a.size(), true), std::vector<bool>(b.size(), true)};
    std::vector<int> keptA, keptB, shared;
    for (size_t i = 0; i < a.size(); ++i) {
        if (inB[size_t(a[i])]) {
            keptA.push_back(int(i));
            shared.push_back(a[i]);
        }
    }
    std::vector<int> sharedB;
    for (size_t j = 0; j < b.size(); ++j) {
        if (inA[size_t(b[j])]) {
            keptB.push_back(int(j));
            sharedB.push_back(b[j]);
        }
    }
    if (shared.empty() || sharedB.empty())
        return out;
    const EditScript script(shared, sharedB);
    for (size_t k = 0; k < keptA.size(); ++k)
        out.removed[size_t(keptA[k])] = script.removed[k];
    for (size_t k = 0; k < keptB.size(); ++k)
        out.inserted[size_t(keptB[k])] = script.inserted[k];
    return out;
}

QList<LineDiff::Row> fold(const QList<LineDiff::Line> &merged)
{
    QList<LineDiff::Row> rows;
    const qsizetype n = merged.size();
    if (n == 0)
        return rows;
    std::vector<bool> visible(size_t(n), false);
    bool changed = false;
    for (qsizetype p = 0; p < n; ++p) {
        if (merged[p].kind == LineDiff::Kind::context)
            continue;
        changed = true;
        const qsizetype from = std::max<qsizetype>(p - LineDiff::context, 0);
        const qsizetype to = std::min<qsizetype>(p + LineDiff::context, n - 1);
        for (qsizetype i = from; i <= to; ++i)
            visible[size_t(i)] = true;
    }
    if (!changed) {
        rows.append(LineDiff::Row::folded(merged));
        return rows;
    }
    QList<LineDiff::Line> pending;
    const auto flush = [&] {
        if (pending.size() >= 3) {
            rows.append(LineDiff::Row::folded(pending));
        } else {
            for (const auto &line : std::as_const(pending))
                rows.append(LineDiff::Row::line(line));
        }
        pending.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (visible[size_t(i)]) {
            flush();
            rows.append(LineDiff::Row::line(merged[i]));
        } else {
            pending.append(merged[i]);
        }
    }
    flush();
    return rows;
}

} // namespace

QList<QString> LineDiff::lines(const QString &text)
{
    QList<QString> out;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isBreak(c))
            continue;
        out.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    out.append(text.mid(start));
    if (out.last().isEmpty())
        out.removeLast();
    return out;
}

LineDiff::Result LineDiff::compute(const std::optional<QString> &oldText, const QString &newText,
                                   const std::optional<qint64> &firstLine)
{
    Result result;
    const QList<QString> newLines = lines(newText);

    if (!oldText) {
        result.added = int(newLines.size());
        QList<Line> folded;
        for (qsizetype k = 0; k < newLines.size(); ++k) {
            Line line{Kind::added, newLines[k], std::nullopt,
                      firstLine ? std::optional<qint64>(k + 1) : std::nullopt};
            if (k < newFileShown)
                result.rows.append(Row::line(std::move(line)));
            else
                folded.append(std::move(line));
        }
        if (!folded.isEmpty())
            result.rows.append(Row::folded(std::move(folded)));
        return result;
    }

    const QList<QString> oldLines = lines(*oldText);
    QHash<QString, int> ids;
    const auto idOf = [&ids](const QString &line) {
        const QString key = canonical(line);
        const auto found = ids.constFind(key);
        if (found != ids.constEnd())
            return *found;
        const int id = int(ids.size());
        ids.insert(key, id);
        return id;
    };
    std::vector<int> a, b;
    a.reserve(size_t(oldLines.size()));
    b.reserve(size_t(newLines.size()));
    for (const QString &line : oldLines)
        a.push_back(idOf(line));
    for (const QString &line : newLines)
        b.push_back(idOf(line));

    const Script script = editScript(a, b);
    const auto number = [&firstLine](qsizetype index) -> std::optional<qint64> {
        if (!firstLine)
            return std::nullopt;
        return *firstLine + index;
    };

    QList<Line> merged;
    merged.reserve(oldLines.size() + newLines.size());
    qsizetype i = 0, j = 0;
    const qsizetype n = oldLines.size(), m = newLines.size();
    while (true) {
        while (i < n && script.removed[size_t(i)]) {
            merged.append(Line{Kind::removed, oldLines[i], number(i), std::nullopt});
            ++result.removed;
            ++i;
        }
        if (j < m && script.inserted[size_t(j)]) {
            merged.append(Line{Kind::added, newLines[j], std::nullopt, number(j)});
            ++result.added;
            ++j;
            continue;
        }
        if (i < n && j < m) {
            merged.append(Line{Kind::context, newLines[j], number(i), number(j)});
            ++i;
            ++j;
            continue;
        }
        break;
    }
    result.rows = fold(merged);
    return result;
}

size_t qHash(const LineDiff::Line &line, size_t seed) noexcept
{
    return qHashMulti(seed, int(line.kind), line.text, line.oldNumber.value_or(-1), line.newNumber.value_or(-1),
                      line.oldNumber.has_value(), line.newNumber.has_value());
}

size_t qHash(const LineDiff::Row &row, size_t seed) noexcept
{
    seed = qHash(row.m_value.index(), seed);
    if (const auto *line = row.shown())
        return qHash(*line, seed);
    for (const auto &line : *row.foldedLines())
        seed = qHash(line, seed);
    return seed;
}

size_t qHash(const LineDiff::Result &result, size_t seed) noexcept
{
    seed = qHashMulti(seed, result.added, result.removed);
    for (const auto &row : result.rows)
        seed = qHash(row, seed);
    return seed;
}
