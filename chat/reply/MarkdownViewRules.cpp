/*
 * Decides the keys, sizes, markers and text runs of a reply's blocks as plain functions that keep
 * no state. Keys grow by appending to the parent's key, so a nested text's key spells out its
 * path. textRun takes its sizes from the same zoom functions offered to callers and leaves the
 * inline styling to ReplyBuilder.
 */
#include "chat/reply/MarkdownViewRules.h"

#include "chat/reply/ReplyBuilder.h"
#include "core/Defaults.h"

#include <QJsonValue>

namespace MarkdownViewRules {

QString chunkKey(qsizetype index)
{
    return QStringLiteral("c") + QString::number(index);
}

QString blockKey(const QString &key, qsizetype index)
{
    return key + QStringLiteral(".b") + QString::number(index);
}

// Built on a block's key, as in "c0.b2.i1" for the second item of the list in block 2 of chunk 0.
QString itemKey(const QString &key, qsizetype index)
{
    return key + QStringLiteral(".i") + QString::number(index);
}

double bodySize(double zoom)
{
    return 14 * zoom;
}

double lineSpacing(double zoom)
{
    return 6 * zoom;
}

double headingTopPadding(int level)
{
    return level < 3 ? 6 : 2;
}

ListMarker listMarker(bool ordered, const MarkdownListItem &item, int depth)
{
    ListMarker marker;
    marker.trailing = ordered;
    // Tests whether the item has a checked state at all, so an unchecked task still gets a box. A
    // task in an ordered list shows the box instead of its ordinal but keeps the trailing
    // alignment set above.
    if (item.checked) {
        marker.symbol = *item.checked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
        marker.tinted = *item.checked;
    } else if (ordered) {
        marker.text = QString::number(item.ordinal) + QLatin1Char('.');
    } else if (depth <= 0) {
        marker.text = QStringLiteral("\u2022");
    } else if (depth == 1) {
        marker.text = QStringLiteral("\u25E6");
    } else {
        marker.text = QStringLiteral("\u25AA\uFE0E");
    }
    return marker;
}

ReplyRun textRun(const AttributedText &text, const QString &key, double size, TextFont::Weight weight, double zoom, bool dark,
                 bool bodySize)
{
    ReplyBuilder::Style style;
    // The qualified name is needed because the bool parameter bodySize hides the function.
    style.bodySize = MarkdownViewRules::bodySize(zoom);
    style.lineSpacing = lineSpacing(zoom);
    style.dark = dark;
    AttributedText line = ReplyBuilder::inlineText(text, key, key, size, weight, style, bodySize);
    ParagraphStyle paragraph;
    paragraph.lineSpacing = style.lineSpacing;
    // Covers the whole line, replacing whatever paragraph style inlineText may have set.
    line.modify(0, line.length(), [&](TextAttributes &attributes) { attributes.paragraph = paragraph; });
    ReplyRun run;
    run.id = key;
    // The body size at this zoom, even for a heading, whose own size went into inlineText.
    run.size = style.bodySize;
    run.dark = dark;
    run.length = line.length();
    run.chunks.append(ReplyRun::ChunkRecord{line.string(), 0});
    // Moves the line away, so its length and string have to be read before this.
    run.segments.append(std::move(line));
    return run;
}

bool nativeReplies(const Defaults &defaults)
{
    const QJsonValue value = defaults.value(QStringLiteral("replies.textKit"));
    // Only a real JSON false turns native text off; the string "false" or the number 0 leaves it
    // on.
    return !value.isBool() || value.toBool();
}

} // namespace MarkdownViewRules
