#include "chat/reply/LineDiff.h"

#include <QHash>

#include <algorithm>
#include <cmath>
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
// (Myers' O(ND) algorithm in linear space: the middle snake splits the problem in two). A search
// that has cost `tooExpensive` edits without meeting its other half stops there and splits at
// the furthest point either half reached: the script stays a valid one, though no longer always
// the shortest, and a costly pair of files takes a bounded time.
class EditScript {
public:
    enum class Split { met, furthest, over };

    EditScript(const std::vector<int> &a, const std::vector<int> &b, int tooExpensive)
        : m_a(a), m_b(b), removed(a.size(), false), inserted(b.size(), false), m_tooExpensive(tooExpensive)
    {
        struct Range {
            int aLo, aHi, bLo, bHi;
        };
        std::vector<Range> work{{0, int(a.size()), 0, int(b.size())}};
        while (!work.empty()) {
            Range r = work.back();
            work.pop_back();
            trim(&r.aLo, &r.aHi, &r.bLo, &r.bHi);
            int x = 0, y = 0;
            if (r.aLo == r.aHi || r.bLo == r.bHi || split(r.aLo, r.aHi, r.bLo, r.bHi, m_tooExpensive, &x, &y) == Split::over) {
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

    // Whether the search over the whole of a and b meets its other half within `cost` edits.
    static bool within(const std::vector<int> &a, const std::vector<int> &b, int cost)
    {
        EditScript probe(a, b);
        int aLo = 0, aHi = int(a.size()), bLo = 0, bHi = int(b.size());
        probe.trim(&aLo, &aHi, &bLo, &bHi);
        int x = 0, y = 0;
        return aLo == aHi || bLo == bHi || probe.split(aLo, aHi, bLo, bHi, -cost, &x, &y) != Split::over;
    }

    const std::vector<int> &m_a;
    const std::vector<int> &m_b;
    std::vector<bool> removed;
    std::vector<bool> inserted;

private:
    EditScript(const std::vector<int> &a, const std::vector<int> &b) : m_a(a), m_b(b) {}

    // Sets the common start and end of a range aside.
    void trim(int *aLo, int *aHi, int *bLo, int *bHi) const
    {
        while (*aLo < *aHi && *bLo < *bHi && m_a[size_t(*aLo)] == m_b[size_t(*bLo)]) {
            ++*aLo;
            ++*bLo;
        }
        while (*aLo < *aHi && *bLo < *bHi && m_a[size_t(*aHi - 1)] == m_b[size_t(*bHi - 1)]) {
            --*aHi;
            --*bHi;
        }
    }

    // The split point of the middle snake of a[aLo, aHi) against b[bLo, bHi), relative to their
    // starts. With a positive `limit`, a search that reaches that cost splits at the furthest
    // point reached instead; with a negative one, it gives up (over) past minus that cost.
    // Over is also a search that found nothing, which a shortest script never leaves.
    //
    // Both searches keep the furthest x reached on each diagonal k = x - y of their domain; the
    // diagonals just outside a domain hold a value never chosen (-1 forward, past the end
    // backward), so the loops need no test of their ends.
    Split split(int aLo, int aHi, int bLo, int bHi, int limit, int *splitX, int *splitY)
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
                    return Split::met;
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
                    return Split::met;
                }
            }
            if (limit < 0 && cost >= -limit)
                return Split::over;
            if (limit > 0 && cost >= limit)
                return furthest(n, m, fmin, fmax, bmin, bmax, splitX, splitY) ? Split::furthest : Split::over;
        }
        return Split::over;
    }

    // The point of the forward search furthest from the start (largest x + y) or of the backward
    // one furthest from the end, whichever got further; false when neither moved off its corner.
    bool furthest(int n, int m, int fmin, int fmax, int bmin, int bmax, int *splitX, int *splitY) const
    {
        const int *const fd = m_forward.data() + m + 1;
        const int *const bd = m_backward.data() + m + 1;
        int forwardBest = -1, forwardX = 0;
        for (int d = fmax; d >= fmin; d -= 2) {
            int x = std::min(fd[d], n), y = x - d;
            if (y > m) {
                x = m + d;
                y = m;
            }
            if (x + y > forwardBest) {
                forwardBest = x + y;
                forwardX = x;
            }
        }
        int backwardBest = std::numeric_limits<int>::max(), backwardX = 0;
        for (int d = bmax; d >= bmin; d -= 2) {
            int x = std::max(bd[d], 0), y = x - d;
            if (y < 0) {
                x = d;
                y = 0;
            }
            if (x + y < backwardBest) {
                backwardBest = x + y;
                backwardX = x;
            }
        }
        if ((n + m) - backwardBest < forwardBest) {
            *splitX = forwardX;
            *splitY = forwardBest - forwardX;
        } else {
            *splitX = backwardX;
            *splitY = backwardBest - backwardX;
        }
        const int at = *splitX + *splitY;
        return at > 0 && at < n + m;
    }

    std::vector<int> m_forward;
    std::vector<int> m_backward;
    int m_tooExpensive = 0;
};

// Which old lines are removed and which new lines inserted.
struct Script {
    std::vector<bool> removed;
    std::vector<bool> inserted;
};

// The matches of a longest common subsequence of a and b, found from the pairs of equal lines
// (Hunt and Szymanski): O((r + n) log n) for r pairs, so the way for texts whose lines are mostly
// unique, where the middle-snake search costs the most (the same lines in another order), and
// exact like it. Sets keptA[i] and keptB[j] for each matched pair.
void commonByPairs(const std::vector<int> &a, const std::vector<int> &b, int ids, std::vector<bool> *keptA,
                   std::vector<bool> *keptB)
{
    // The positions of each line in b, ascending, one list after another.
    std::vector<int> start(size_t(ids) + 1, 0);
    for (const int id : b)
        ++start[size_t(id) + 1];
    for (size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<int> positions(b.size());
    {
        std::vector<int> next(start.begin(), start.end() - 1);
        for (size_t j = 0; j < b.size(); ++j)
            positions[size_t(next[size_t(b[j])]++)] = int(j);
    }
    // ends[k]: the smallest position in b that ends a common subsequence of k + 1 pairs so far,
    // and tails[k] the last pair of it; each pair remembers the one before it.
    struct Pair {
        int i, j, before;
    };
    std::vector<Pair> pairs;
    std::vector<int> ends, tails;
    for (size_t i = 0; i < a.size(); ++i) {
        const int id = a[i];
        // Descending, so that two positions of one line never both extend the same subsequence.
        for (int p = start[size_t(id) + 1] - 1; p >= start[size_t(id)]; --p) {
            const int j = positions[size_t(p)];
            const size_t k = size_t(std::lower_bound(ends.begin(), ends.end(), j) - ends.begin());
            pairs.push_back({int(i), j, k > 0 ? tails[k - 1] : -1});
            if (k == ends.size()) {
                ends.push_back(j);
                tails.push_back(int(pairs.size()) - 1);
            } else {
                ends[k] = j;
                tails[k] = int(pairs.size()) - 1;
            }
        }
    }
    for (int at = tails.empty() ? -1 : tails.back(); at >= 0; at = pairs[size_t(at)].before) {
        (*keptA)[size_t(pairs[size_t(at)].i)] = true;
        (*keptB)[size_t(pairs[size_t(at)].j)] = true;
    }
}

// The cost at which the middle-snake search settles for the furthest point it reached: about the
// square root of the diagonals, never under 4,096 (so texts of a few thousand lines always get
// the shortest script).
int tooExpensive(size_t diagonals)
{
    int cost = 1;
    for (; diagonals != 0; diagonals >>= 2)
        cost <<= 1;
    return std::max(cost, 4096);
}

// An edit script of a against b: the shortest, except that the middle-snake search bounds its
// cost on large, very different texts. A line found only on one side can never be kept, so those
// lines are marked first and the search runs on the rest: two unrelated files cost a pass over
// their lines instead of the search's worst case.
Script editScript(const std::vector<int> &a, const std::vector<int> &b)
{
    int ids = 0;
    for (const int id : a)
        ids = std::max(ids, id + 1);
    for (const int id : b)
        ids = std::max(ids, id + 1);
    std::vector<int> inA(size_t(ids), 0), inB(size_t(ids), 0);
    for (const int id : a)
        ++inA[size_t(id)];
    for (const int id : b)
        ++inB[size_t(id)];
    Script out{std::vector<bool>(a.size(), true), std::vector<bool>(b.size(), true)};
    std::vector<int> keptA, keptB, shared;
    // The pairs of equal lines across the two sides.
    qint64 pairs = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (inB[size_t(a[i])]) {
            keptA.push_back(int(i));
            shared.push_back(a[i]);
            pairs += inB[size_t(a[i])];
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
    // Matching up the pairs costs about pairs x log(lines); the search about the square of the
    // cost at which its halves meet. So with pairs few enough to keep (a line found a dozen times
    // or so on average), the search runs up to the cost where the pairs' way would be cheaper,
    // and stops there for it. A small change settles well before, and keeps the search's choice
    // among equally short scripts.
    const qint64 sides = qint64(shared.size() + sharedB.size());
    const int probe = std::max(64, int(std::sqrt(double(pairs) * 16.0)));
    if (pairs <= 16 * sides && !EditScript::within(shared, sharedB, probe)) {
        std::vector<bool> matchedA(shared.size(), false), matchedB(sharedB.size(), false);
        commonByPairs(shared, sharedB, ids, &matchedA, &matchedB);
        for (size_t k = 0; k < keptA.size(); ++k)
            out.removed[size_t(keptA[k])] = !matchedA[k];
        for (size_t k = 0; k < keptB.size(); ++k)
            out.inserted[size_t(keptB[k])] = !matchedB[k];
        return out;
    }
    const EditScript script(shared, sharedB, tooExpensive(size_t(sides) + 3));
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
            Line line{Kind::added, newLines[k], std::nullopt, firstLine ? std::optional<qint64>(k + 1) : std::nullopt};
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
