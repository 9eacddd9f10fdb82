#pragma once

#include "chat/reply/ReplyPiece.h"
#include "chat/transcript/AttributedText.h"
#include "chat/transcript/TextAttributes.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

// Turns the Markdown of one agent reply into the pieces the reply view stacks: runs of native
// text for what flows as text (paragraphs, headings, list items, quotes) and pieces of their own
// for code blocks, tables, rules and file-card strips. Works chunk by chunk: each chunk's output
// is built once and kept in a shared cache, and the text of neighbouring chunks is joined into one
// run when no piece stands between them. Also the inline text of a paragraph (fonts, code spans,
// links and the links of file paths) and the task-list box.
class ReplyBuilder {
public:
    // The measures of a built reply, in points.
    struct Style {
        double bodySize = 14;
        double lineSpacing = 6;
        double blockSpacing = 12;
        double itemSpacing = 6;
        double markerWidth = 22;
        bool dark = false;

        bool operator==(const Style &) const = default;
    };

    // One element of a chunk's output in reading order: consecutive paragraphs with no piece
    // between them, or a piece (code, table, rule, cards).
    struct TextPart {
        AttributedText text;
        QString place;
        double gap = 0;
        double spacingBefore = 0;
        bool operator==(const TextPart &) const = default;
    };
    using Part = std::variant<TextPart, ReplyPiece>;

    ReplyBuilder() = delete;

    // What a reply draws as rich text: the chunks that begin within this many characters; the
    // rest of the reply is shown as it is written, in pieces of plain text cut at line ends.
    static constexpr qsizetype maxRichLength = 256 * 1024;
    // A piece of the plain rest ends at the first line end past this many characters, and at
    // twice as many at the latest: a view shows a piece whole, and the reply's view makes only
    // the pieces near what can be seen.
    static constexpr qsizetype plainPieceLength = 4 * 1024;
    // A run of text that has grown this long ends at the next chunk: each run is one text view,
    // which lays out all its text whenever it is made.
    static constexpr qsizetype maxRunLength = 16 * 1024;

    // Any thread; never fails; empty input gives no pieces. The work grows with the text (the
    // parser's may grow faster on some inputs, within its budgets): views build on a worker
    // thread (see ReplyBuildTask).
    static QList<ReplyPiece> pieces(const QString &text, const QSet<QString> &cardBlocks, const Style &style);
    static QList<Part> parts(const QString &chunk, int index, const QSet<QString> &cardBlocks, const Style &style);
    // Where the pieces of the plain `text` end (each end past the last): at line ends, each piece
    // at most twice `plainPieceLength` long and never cut inside a surrogate pair.
    static QList<qsizetype> plainPieceEnds(QStringView text);

    // The inline text of a paragraph or heading: fonts at `size` (the style's body size when
    // `bodySize` is set) and `weight`, code spans, struck-through text, Markdown links, links on
    // the file paths the text names and the folder link after a code span that names a path.
    static AttributedText inlineText(const AttributedText &input, const QString &block, const QString &leaf, double size,
                                     TextFont::Weight weight, const Style &style, bool bodySize);
    // The box of a task-list item.
    static AttributedText taskBox(bool checked, const QString &key, double size);
    // A thin space and a folder symbol linking to the Files window's view of the path.
    static std::optional<AttributedText> folderLink(const QString &path, const TextFont &font, const QString &block,
                                                    const QString &leaf);
    // The background of code spans: black at 7 % in the light appearance, white at 10 % in the dark.
    static const TextColor &codeBackground();

    // The shared cache of chunks' parts holds what a few screens of replies show (the rows on
    // screen, those made ahead and those just scrolled past), so that scrolling back finds them,
    // and no more: a chat scrolled through does not keep what its far rows showed.
    // An entry's bytes count the attributes its text runs own, most of what it holds.
    static constexpr qsizetype cacheCountLimit = 200;
    static constexpr qsizetype cacheByteLimit = 2 * 1024 * 1024;
    // For tests and measurements: entries and bytes held by the shared cache, and forgetting
    // it together with the last builds of each reply.
    static qsizetype cachedCount();
    static qsizetype cachedBytes();
    static void clearCache();
};
