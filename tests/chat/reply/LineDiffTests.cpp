// Line differences of file changes: lines, numbers, context and folding.

#include "ReplyTestSupport.h"

#include "chat/reply/LineDiff.h"

#include <QHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Kind = LineDiff::Kind;

QString numbered(int count, int from = 1)
{
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// The rows as words: "=text", "-text", "+text" for shown lines, "[n]" for n folded lines.
QStringList shape(const LineDiff::Result &result)
{
    QStringList out;
    for (const auto &row : result.rows) {
        if (const auto *line = row.shown()) {
            const char mark = line->kind == Kind::context ? '=' : line->kind == Kind::removed ? '-' : '+';
            out << QLatin1Char(mark) + line->text;
        } else {
            out << QStringLiteral("[%1]").arg(row.foldedLines()->size());
        }
    }
    return out;
}

// Replays the merged rows: the old text's lines (all but the added) and the new one's (all but
// the removed).
std::pair<QStringList, QStringList> replay(const LineDiff::Result &result)
{
    QStringList before, after;
    for (const auto &row : result.rows) {
        const QList<LineDiff::Line> lines = row.shown() ? QList<LineDiff::Line>{*row.shown()} : *row.foldedLines();
        for (const auto &line : lines) {
            if (line.kind != Kind::added)
                before << line.text;
            if (line.kind != Kind::removed)
                after << line.text;
        }
    }
    return {before, after};
}

// The fewest lines removed and added that turn a into b (twice the longest common subsequence
// less both lengths), one row of the table at a time.
int fewest(const QStringList &a, const QStringList &b)
{
    QHash<QString, int> ids;
    std::vector<int> x, y;
    for (const QString &line : a)
        x.push_back(ids.contains(line) ? ids.value(line) : ids.insert(line, int(ids.size())).value());
    for (const QString &line : b)
        y.push_back(ids.contains(line) ? ids.value(line) : -1);
    std::vector<int> below(size_t(b.size() + 1), 0), row(size_t(b.size() + 1), 0);
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        for (qsizetype j = b.size() - 1; j >= 0; --j)
            row[size_t(j)] = x[size_t(i)] == y[size_t(j)] ? below[size_t(j + 1)] + 1
                                                          : std::max(below[size_t(j)], row[size_t(j + 1)]);
        std::swap(row, below);
    }
    return int(a.size() + b.size()) - 2 * below[0];
}

} // namespace

TEST(LineDiff, LinesOfAText)
{
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("word"), {QStringLiteral("word")}},
        {QStringLiteral("word\n"), {QStringLiteral("word")}},
        {QStringLiteral("word\n\n"), {QStringLiteral("word"), QString()}},
        {QStringLiteral("a\r\nb\rc\u2028d\u0085e\x0b"
                        "f\x0cg\u2029"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
          QStringLiteral("f"), QStringLiteral("g")}},
        {QStringLiteral("\n\n"), {QString(), QString()}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LineDiff::lines(c.text), c.lines) << c.text.toStdString();
}

TEST(LineDiff, ChangesWithContextAndFolds)
{
    // Identical texts fold whole.
    const auto same = LineDiff::compute(numbered(5), numbered(5), 1);
    EXPECT_EQ(shape(same), QStringList{QStringLiteral("[5]")});
    EXPECT_EQ(same.added + same.removed, 0);

    // Line ends and canonically equivalent texts are no change.
    EXPECT_EQ(LineDiff::compute(QStringLiteral("word\n"), QStringLiteral("word"), std::nullopt).added, 0);
    EXPECT_EQ(LineDiff::compute(QStringLiteral("a\r\nb"), QStringLiteral("a\nb"), std::nullopt).added, 0);
    EXPECT_EQ(LineDiff::compute(QStringLiteral("caf\u00E9"), QStringLiteral("cafe\u0301"), std::nullopt).added, 0);
    EXPECT_EQ(LineDiff::compute(QStringLiteral("a b"), QStringLiteral("a  b"), std::nullopt).added, 1);

    // One line replaced in the middle of 21: 7 folded, 3 context, -, +, 3 context, 7 folded.
    QStringList edited = numbered(21).split(QLatin1Char('\n'));
    edited[10] = QStringLiteral("changed");
    const auto middle = LineDiff::compute(numbered(21), edited.join(QLatin1Char('\n')), 40);
    EXPECT_EQ(
        shape(middle),
        (QStringList{QStringLiteral("[7]"), QStringLiteral("=line 8"), QStringLiteral("=line 9"), QStringLiteral("=line 10"),
                     QStringLiteral("-line 11"), QStringLiteral("+changed"), QStringLiteral("=line 12"),
                     QStringLiteral("=line 13"), QStringLiteral("=line 14"), QStringLiteral("[7]")}));
    EXPECT_EQ(middle.added, 1);
    EXPECT_EQ(middle.removed, 1);
    const auto &removed = *middle.rows[4].shown();
    EXPECT_EQ(removed.oldNumber, 50);
    EXPECT_EQ(removed.newNumber, std::nullopt);
    const auto &context = *middle.rows[6].shown();
    EXPECT_EQ(context.oldNumber, 51);
    EXPECT_EQ(context.newNumber, 51);
    EXPECT_EQ(LineDiff::compute(numbered(21), edited.join(QLatin1Char('\n')), std::nullopt).rows[4].shown()->oldNumber,
              std::nullopt);

    // Changes 9 apart leave two lines between their windows: shown, not folded.
    QStringList twoChanges = numbered(10).split(QLatin1Char('\n'));
    twoChanges[0] = QStringLiteral("first");
    twoChanges[9] = QStringLiteral("last");
    const auto gap = LineDiff::compute(numbered(10), twoChanges.join(QLatin1Char('\n')), std::nullopt);
    EXPECT_TRUE(std::all_of(gap.rows.cbegin(), gap.rows.cend(), [](const auto &row) { return row.shown() != nullptr; }));

    // Removed lines come before added ones within a changed block.
    const auto block = LineDiff::compute(QStringLiteral("a\nx\ny\nb"), QStringLiteral("a\np\nq\nr\nb"), std::nullopt);
    EXPECT_EQ(shape(block),
              (QStringList{QStringLiteral("=a"), QStringLiteral("-x"), QStringLiteral("-y"), QStringLiteral("+p"),
                           QStringLiteral("+q"), QStringLiteral("+r"), QStringLiteral("=b")}));
}

TEST(LineDiff, NewFilesAndEmptyOldTexts)
{
    const auto created = LineDiff::compute(std::nullopt, numbered(201), 40);
    ASSERT_EQ(created.rows.size(), 201);
    EXPECT_EQ(created.rows[0].shown()->newNumber, 1);
    EXPECT_EQ(created.rows[199].shown()->newNumber, 200);
    EXPECT_EQ(created.rows[200].foldedLines()->size(), 1);
    EXPECT_EQ(created.added, 201);
    EXPECT_EQ(LineDiff::compute(std::nullopt, numbered(2), std::nullopt).rows[0].shown()->newNumber, std::nullopt);
    EXPECT_TRUE(LineDiff::compute(std::nullopt, QString(), 1).rows.isEmpty());

    // An empty old text is a change: numbered from the first line, never folded.
    const auto filled = LineDiff::compute(QString(), numbered(250), 7);
    EXPECT_EQ(filled.rows.size(), 250);
    EXPECT_EQ(filled.rows[0].shown()->newNumber, 7);
    EXPECT_EQ(filled.rows[1].shown()->newNumber, 8);
}

TEST(LineDiff, TheEditScriptIsShortestAndConsistent)
{
    // Random edits of random texts, some with lines found only on one side: the merged rows
    // replay the old text into the new one, and the changes are as few as the longest common
    // subsequence allows.
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        QStringList old;
        const int n = random.bounded(0, 40);
        // Every third round the texts hold lines of their own besides the shared ones.
        const bool ownLines = round % 3 == 0;
        const auto line = [&](const char *side, int k) {
            return ownLines && random.bounded(3) == 0 ? QStringLiteral("%1 %2").arg(QLatin1String(side)).arg(k)
                                                      : QString::number(random.bounded(0, 6));
        };
        for (int i = 0; i < n; ++i)
            old << line("old", i);
        QStringList changed = old;
        int edits = 0;
        for (int e = random.bounded(0, ownLines ? 12 : 6); e > 0; --e, ++edits) {
            const int at = changed.isEmpty() ? 0 : random.bounded(0, int(changed.size()));
            if (random.bounded(2) == 0 && !changed.isEmpty())
                changed.removeAt(at);
            else
                changed.insert(at, line("new", e));
        }
        const auto text = [](const QStringList &lines) {
            return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        };
        const auto result = LineDiff::compute(text(old), text(changed), 1);
        const auto [before, after] = replay(result);
        ASSERT_EQ(before, old) << round;
        ASSERT_EQ(after, changed) << round;
        EXPECT_LE(result.added + result.removed, edits) << round;
        EXPECT_EQ(result.added + result.removed, fewest(old, changed)) << round;
    }
    // The search's worst case, every line on both sides in another order, at sizes where it
    // splits many times over (and, past the smallest, where the script is found from the pairs
    // of equal lines instead); every other round some lines are found twice or more.
    for (int round = 0; round < 16; ++round) {
        QStringList old;
        const int n = 50 + 25 * round + round % 2;
        for (int i = 0; i < n; ++i)
            old << QStringLiteral("line %1").arg(round % 2 && random.bounded(4) == 0 ? random.bounded(n / 8) : i);
        QStringList shuffled = old;
        for (qsizetype i = shuffled.size() - 1; i > 0; --i)
            shuffled.swapItemsAt(i, random.bounded(qsizetype(0), i + 1));
        if (round % 3 == 0)
            shuffled.removeAt(random.bounded(qsizetype(0), shuffled.size()));
        if (round % 4 == 1)
            shuffled.insert(random.bounded(qsizetype(0), shuffled.size()), QStringLiteral("new"));
        const auto result = LineDiff::compute(old.join(QLatin1Char('\n')), shuffled.join(QLatin1Char('\n')), 1);
        const auto [before, after] = replay(result);
        ASSERT_EQ(before, old) << n;
        ASSERT_EQ(after, shuffled) << n;
        EXPECT_EQ(result.added + result.removed, fewest(old, shuffled)) << n;
    }
}

TEST(LineDiff, ACostlyPairOfTextsStillGetsAValidScript)
{
    // Two long texts of the same few dozen lines in unrelated orders (too many pairs of equal
    // lines to match them up one by one): the search stops at its cost limit and splits at the
    // furthest point it reached. The rows still replay both texts, and the script stays near the
    // shortest (far from removing and adding everything).
    QRandomGenerator random(11);
    QStringList old, changed;
    for (int i = 0; i < 9000; ++i) {
        old << QStringLiteral("value %1").arg(random.bounded(40));
        changed << QStringLiteral("value %1").arg(random.bounded(40));
    }
    const auto result = LineDiff::compute(old.join(QLatin1Char('\n')), changed.join(QLatin1Char('\n')), 1);
    const auto [before, after] = replay(result);
    ASSERT_EQ(before, old);
    ASSERT_EQ(after, changed);
    const int shortest = fewest(old, changed);
    EXPECT_GE(result.added + result.removed, shortest);
    EXPECT_LE(result.added + result.removed, shortest + shortest / 20);
}
