#pragma once

#include "chat/reply/MarkdownBlockKind.h"

#include <QList>
#include <QString>

// Turns the Markdown of an agent's reply into its blocks. The parsing itself is cmark-gfm's (the
// CommonMark reference parser with the GitHub tables and strikethrough extensions); this class is
// the one place that talks to that library, so that its C types stay out of the rest of the app,
// and it maps cmark's tree onto the reply's block model.
class MarkdownParser {
public:
    MarkdownParser() = delete;

    // Never fails; callable on any thread. Text outside every block is dropped; when the parser
    // cannot parse at all, the whole text comes back as one unstyled paragraph, and when the text
    // is past one of the budgets below, as one block of plain text (a code block without a
    // language) as it is written.
    static QList<MarkdownBlockKind> parse(const QString &text);

    // Budgets on what no person reads. The parser's time grows faster than the text on some
    // shapes of input (deep nesting, rows of thousands of cells, runs of brackets), and a table's
    // cells multiply: past any of these a text is not parsed but shown as it is written.
    // Containers (quotes, list markers) opened on one line; nested deeper in the parsed tree, a
    // container shows its content as plain text, so that no reader of the blocks recurses without
    // bound.
    static constexpr int maxNesting = 32;
    // Cells in one row of a table, and in a whole table (its rows times its columns).
    static constexpr int maxColumns = 64;
    static constexpr int maxCells = 4096;
    // Link and picture brackets.
    static constexpr int maxBrackets = 2000;
    // Characters outside code fences.
    static constexpr qsizetype maxLength = 64 * 1024;

    // Whether the text keeps within the budgets; one pass over it.
    static bool withinBudgets(QStringView text);
};
