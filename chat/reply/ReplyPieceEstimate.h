#pragma once

#include <QString>

// The height a piece of a reply is given before its views are first made, from what it holds: a
// run of text from its length and its paragraphs, a code block from its lines, a table from its
// rows, a slice of plain text from its length and lines. Close enough that a long reply's far
// pieces stand about where they will be, and its scroll bar about as long, before they are drawn;
// once made, a piece takes its measured height instead.
class ReplyPieceEstimate {
public:
    enum class Kind { text, code, table, rule, cards, plain };

    ReplyPieceEstimate() = delete;

    // `size`: a run's or a slice's characters, a code block's lines, a table's rows (its header
    // one of them); `breaks`: the line ends of a run or a slice. At `width` points wide, for text
    // of `bodySize` points. Never negative; a width of nothing counts as a narrow column.
    static double height(Kind kind, qsizetype size, qsizetype breaks, double width, double bodySize);
    // The kind by the name the reply's view gives it ("text", "code", …); a rule for any other.
    static Kind kindNamed(const QString &name);
    // The lines a code block shows at most (the rest behind Show All).
    static constexpr qsizetype codeLineLimit = 200;
};
