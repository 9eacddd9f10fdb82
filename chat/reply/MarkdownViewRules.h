#pragma once

// What the Markdown block views draw, decided apart from the views: the find key of every text
// (chunks, blocks, list items), the marker of a list item, the body size and line spacing at a
// zoom, the space above a heading, the run of text a paragraph or heading is drawn from, and
// which view draws replies.

#include "chat/reply/MarkdownBlockKind.h"
#include "chat/reply/ReplyRun.h"
#include "chat/transcript/TextAttributes.h"

#include <QString>

class Defaults;

namespace MarkdownViewRules {

// "c0", "c1", … for the chunks of a text.
QString chunkKey(qsizetype index);
// The key of block `index` inside the blocks whose key is `key`: "<key>.b<index>".
QString blockKey(const QString &key, qsizetype index);
// The key of item `index` (by position) of the list whose key is `key`: "<key>.i<index>".
QString itemKey(const QString &key, qsizetype index);

// The body font size and the line spacing at a zoom; only these follow the zoom.
double bodySize(double zoom);
double lineSpacing(double zoom);
// The space above a heading: 6 points for levels 1 and 2, 2 deeper; never zoomed.
double headingTopPadding(int level);

// The marker before a list item, in a frame 22 points wide: a task box (checked in the tint, else
// an empty box in the secondary style), the ordinal and a full stop in an ordered list, or the
// bullet of the list's depth ("•", "◦", then "▪︎" at every deeper level).
struct ListMarker {
    QString text;   // the ordinal or bullet, when no box
    QString symbol; // "checkmark.square.fill" or "square" for a task item
    bool tinted = false;
    bool trailing = false; // aligned to the frame's trailing edge (ordered lists), else centred
    bool operator==(const ListMarker &) const = default;
};
ListMarker listMarker(bool ordered, const MarkdownListItem &item, int depth);
static constexpr double markerWidth = 22;

// A paragraph's or heading's inline text as one run of text, keyed by its block (its find leaf
// and the block its links and file cards belong to).
ReplyRun textRun(const AttributedText &text, const QString &key, double size, TextFont::Weight weight, double zoom, bool dark,
                 bool bodySize);

// Agent replies are drawn as native text unless "replies.textKit" holds false; a value that is
// not a flag counts as absent.
bool nativeReplies(const Defaults &defaults);

} // namespace MarkdownViewRules
