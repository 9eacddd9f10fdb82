/*
 * Turns Markdown blocks into an ordered list of reply parts: runs of styled text, with code,
 * tables, rules and card places between them. The add method picks a case by block kind and calls
 * itself for the contents of quotes and list items. Paragraphs, headings and markers gather in
 * m_text through appendParagraph; any other part first closes that text with flushText, which
 * keeps the parts in document order. m_gap carries the space owed after the last thing added to
 * whichever part starts next. Text still in m_text reaches m_parts only at a flush, so one must
 * follow the last block.
 */
#include "chat/reply/ChunkBuilder.h"

#include "core/Overloaded.h"

#include <cmath>

namespace {

// Fixed measures (not scaled with the style).
constexpr double quoteIndent = 13;
constexpr double markerGap = 6;
constexpr double majorHeadingBefore = 6;
constexpr double minorHeadingBefore = 2;

// Levels 1 and 2 are a quarter larger than the body, rounded: a body of 15 gives 18.75, so 19.
// Deeper levels keep the body size and stand out by weight alone.
double headingSize(int level, const ReplyBuilder::Style &style)
{
    return level <= 2 ? std::round(style.bodySize * 1.25) : style.bodySize;
}

QList<double> bars(const QList<ChunkBuilder::Quote> &quotes)
{
    QList<double> out;
    out.reserve(quotes.size());
    for (const auto &quote : quotes)
        out.append(quote.bar);
    return out;
}

} // namespace

ChunkBuilder::ChunkBuilder(const ReplyBuilder::Style &style, QSet<QString> cardBlocks, double gap)
    : m_style(style), m_cardBlocks(std::move(cardBlocks)), m_gap(gap)
{}

ParagraphStyle ChunkBuilder::commonStyle(double indent, double after) const
{
    ParagraphStyle paragraph;
    paragraph.lineSpacing = m_style.lineSpacing;
    // Line spacing counts as part of the space below: 12 after with a line spacing of 4 leaves 8.
    // A smaller space than the line spacing gives 0, never a negative value.
    paragraph.paragraphSpacing = std::max(after - m_style.lineSpacing, 0.0);
    paragraph.firstLineHeadIndent = indent;
    paragraph.headIndent = indent;
    return paragraph;
}

TextAttributes ChunkBuilder::markerAttributes(const QString &key) const
{
    TextAttributes attributes;
    attributes.font = TextFont{TextFont::Design::system, m_style.bodySize, TextFont::Weight::regular, false};
    attributes.foreground = TextColor::named(TextColor::Role::secondaryLabel);
    attributes.block = key;
    return attributes;
}

void ChunkBuilder::appendPiece(ReplyPiece::Kind kind, const QString &key, const QString &host, double indent, double after)
{
    // The flush comes first so that earlier text precedes the piece. It leaves m_gap alone, so the
    // piece still gets the space owed by that text.
    flushText();
    m_parts.append(ReplyPiece{std::move(kind), key, host, m_gap, indent});
    m_gap = after;
}

// The space after a container goes to its last child, while earlier children get the style's
// spacing. Depth counts list nesting only; quotes pass it on unchanged.
void ChunkBuilder::add(const MarkdownBlockKind &block, const QString &key, const QString &host, int depth, double indent,
                       double after, const QList<Quote> &quotes)
{
    std::visit(Overloaded{
                   [&](const MarkdownBlockKind::Paragraph &p) {
                       const AttributedText line = ReplyBuilder::inlineText(p.text, host, key, m_style.bodySize,
                                                                            TextFont::Weight::regular, m_style, true);
                       appendParagraph(line, commonStyle(indent, after), key, quotes, after);
                   },
                   [&](const MarkdownBlockKind::Heading &h) {
                       const AttributedText line = ReplyBuilder::inlineText(h.text, host, key, headingSize(h.level, m_style),
                                                                            TextFont::Weight::semibold, m_style, false);
                       ParagraphStyle paragraph = commonStyle(indent, after);
                       paragraph.paragraphSpacingBefore = h.level <= 2 ? majorHeadingBefore : minorHeadingBefore;
                       appendParagraph(line, paragraph, key, quotes, after);
                   },
                   [&](const MarkdownBlockKind::List &l) {
                       for (qsizetype k = 0; k < l.items.size(); ++k) {
                           const double itemAfter = k + 1 < l.items.size() ? m_style.itemSpacing : after;
                           addItem(l.items[k], l.ordered, key + QStringLiteral(".i") + QString::number(k), indent, itemAfter,
                                   depth, quotes);
                       }
                   },
                   [&](const MarkdownBlockKind::Quote &q) {
                       // The id tells apart two quotes with the same indent, so that the bar of
                       // one is not carried on into the next.
                       const int id = ++m_quoteCount;
                       QList<Quote> inner = quotes;
                       inner.append(Quote{indent, id});
                       for (qsizetype m = 0; m < q.blocks.size(); ++m) {
                           const QString childKey = key + QStringLiteral(".b") + QString::number(m);
                           const double childAfter = m + 1 < q.blocks.size() ? m_style.blockSpacing : after;
                           // Outside lists each quoted block is its own host; inside a list item
                           // the item stays the host.
                           add(q.blocks[m], childKey, depth == 0 ? childKey : host, depth, indent + quoteIndent, childAfter,
                               inner);
                       }
                   },
                   [&](const MarkdownBlockKind::Code &c) {
                       appendPiece(ReplyPiece::Code{c.language, c.text}, key, host, indent, after);
                   },
                   [&](const MarkdownBlockKind::Table &t) { appendPiece(ReplyPiece::Table{t.table}, key, host, indent, after); },
                   [&](const MarkdownBlockKind::Rule &) { appendPiece(ReplyPiece::Rule{}, key, host, indent, after); },
               },
               block.value());

    // Cards follow the block's own content. Blocks inside list items have a depth of at least 1
    // and are passed over here; addItem places cards for the item as a whole.
    if (depth == 0 && m_cardBlocks.contains(key)) {
        flushText();
        m_parts.append(ReplyPiece{ReplyPiece::Cards{}, key, key, 0, indent});
        m_gap = after;
    }
}

void ChunkBuilder::addItem(const MarkdownListItem &item, bool ordered, const QString &key, double indent, double after, int depth,
                           const QList<Quote> &quotes)
{
    // An item without blocks leaves no marker and no cards.
    if (item.blocks.isEmpty())
        return;
    const double contentIndent = indent + m_style.markerWidth + markerGap;

    const TextAttributes marker = markerAttributes(key);
    AttributedText prefix;
    // The first tab moves to the marker's stop, the second to the content's. Numbers align right,
    // so the dots of "9." and "10." line up; bullets are centred in the marker column.
    prefix.append(u"\t", marker);
    // A checked value that is present, even false, means a task box, which takes the place of the
    // number or bullet.
    if (item.checked)
        prefix.append(ReplyBuilder::taskBox(*item.checked, key, m_style.bodySize));
    else if (ordered)
        prefix.append(QString::number(item.ordinal) + QLatin1Char('.'), marker);
    else
        prefix.append(depth == 0 ? u"\u2022" : depth == 1 ? u"\u25E6" : u"\u25AA\uFE0E", marker);
    prefix.append(u"\t", marker);

    const QList<TextTab> tabs = {
        ordered ? TextTab{TextTab::Alignment::right, indent + m_style.markerWidth}
                : TextTab{TextTab::Alignment::center, indent + m_style.markerWidth * 0.5},
        TextTab{TextTab::Alignment::left, contentIndent},
    };

    for (qsizetype m = 0; m < item.blocks.size(); ++m) {
        const MarkdownBlockKind &block = item.blocks[m];
        const double blockAfter = m + 1 < item.blocks.size() ? m_style.itemSpacing : after;
        // Only the first block shares the marker's line. Later ones start at the content indent,
        // one level deeper, so a list among them gets the next bullet shape.
        if (m > 0) {
            add(block, key + QStringLiteral(".b") + QString::number(m), key, depth + 1, contentIndent, blockAfter, quotes);
            continue;
        }
        ParagraphStyle first;
        first.lineSpacing = m_style.lineSpacing;
        first.paragraphSpacing = std::max(blockAfter - m_style.lineSpacing, 0.0);
        // A hanging indent: the first line starts at the item's edge, where the tabs place the
        // marker, and wrapped lines start under the content.
        first.firstLineHeadIndent = indent;
        first.headIndent = contentIndent;
        first.tabStops = tabs;
        const QString leaf = key + QStringLiteral(".b0");
        if (const auto *p = block.as<MarkdownBlockKind::Paragraph>()) {
            AttributedText line = prefix;
            line.append(ReplyBuilder::inlineText(p->text, key, leaf, m_style.bodySize, TextFont::Weight::regular, m_style, true));
            appendParagraph(line, first, key, quotes, blockAfter);
        } else if (const auto *h = block.as<MarkdownBlockKind::Heading>()) {
            AttributedText line = prefix;
            line.append(ReplyBuilder::inlineText(h->text, key, leaf, headingSize(h->level, m_style), TextFont::Weight::semibold,
                                                 m_style, false));
            appendParagraph(line, first, key, quotes, blockAfter);
        } else {
            // A first block that is neither paragraph nor heading, such as code, cannot join the
            // marker's line, so the marker stands alone above it.
            appendParagraph(prefix, first, key, quotes, m_style.itemSpacing);
            add(block, leaf, key, depth + 1, contentIndent, blockAfter, quotes);
        }
    }

    if (m_cardBlocks.contains(key)) {
        flushText();
        m_parts.append(ReplyPiece{ReplyPiece::Cards{}, key, key, 0, contentIndent});
        m_gap = after;
    }
}

void ChunkBuilder::appendParagraph(const AttributedText &line, const ParagraphStyle &style, const QString &place,
                                   const QList<Quote> &quotes, double after)
{
    // The first paragraph of a run sets the place and the space above for the whole text part.
    // This must happen before m_text grows and m_gap is replaced below.
    if (m_text.isEmpty()) {
        m_textPlace = place;
        m_textGap = m_gap;
        m_textSpacingBefore = style.paragraphSpacingBefore;
    }
    const qsizetype start = m_text.length();
    m_text.append(line);
    m_text.append(u"\n", AttributedText::plain());
    const qsizetype length = m_text.length() - start;

    const QList<double> quoteBars = bars(quotes);
    // The range includes the line break, so the paragraph style covers it too. In a quote the
    // secondary colour replaces whatever colours the inline text had.
    m_text.modify(start, length, [&](TextAttributes &attributes) {
        attributes.paragraph = style;
        if (!quotes.isEmpty()) {
            attributes.quote = quoteBars;
            attributes.foreground = TextColor::named(TextColor::Role::secondaryLabel);
        }
    });

    // Now that the next paragraph is known, the previous one learns which of its bars continue. If
    // it was in quotes 1 and 2 and this one is only in quote 1, just the bar of quote 1 goes on.
    if (m_lastParagraph) {
        QList<double> goesOn;
        for (const Quote &quote : std::as_const(m_lastParagraph->quotes)) {
            const bool shared = std::any_of(quotes.cbegin(), quotes.cend(), [&](const Quote &q) { return q.id == quote.id; });
            if (shared)
                goesOn.append(quote.bar);
        }
        if (!goesOn.isEmpty())
            m_text.modify(m_lastParagraph->start, m_lastParagraph->length,
                          [&](TextAttributes &attributes) { attributes.quoteGoesOn = goesOn; });
    }
    m_lastParagraph = Paragraph{start, length, quotes};
    m_gap = after;
}

void ChunkBuilder::flushText()
{
    if (!m_text.isEmpty())
        m_parts.append(ReplyBuilder::TextPart{m_text, m_textPlace, m_textGap, m_textSpacingBefore});
    m_text = AttributedText();
    // The remembered start and length point into the text just emptied, so they must go with it.
    // Bars are therefore never marked as going on across a piece.
    m_lastParagraph.reset();
}
