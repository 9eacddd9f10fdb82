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
    // cannot parse at all, the whole text comes back as one unstyled paragraph.
    static QList<MarkdownBlockKind> parse(const QString &text);

    // Containers (quotes, lists) nested deeper than this show their content as plain text, so
    // that no reader of the blocks recurses without bound.
    static constexpr int maxNesting = 32;
};
