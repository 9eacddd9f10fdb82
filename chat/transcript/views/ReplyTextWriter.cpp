/*
 * Turns attributed text into formatted document content at a cursor, starting from a given offset.
 * Each piece gets a character format and, where it has a paragraph style or a quote, a block
 * format, both looked up in caches that live as long as the writer. Colours are resolved against
 * the palette given at construction and kept in those formats, so a writer serves one appearance
 * only. Plain text is split into blocks at line feeds, while attachments become inline images. The
 * result tells ReplyTextDocument whether there are quote bars to place.
 */
#include "chat/transcript/views/ReplyTextWriter.h"

#include "chat/transcript/AttributedText.h"
#include "ui/Symbol.h"
#include "ui/model/SymbolTable.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVariantList>

#include <cmath>
#include <optional>

namespace {

// Inline symbols are drawn at twice their size so they stay sharp on dense screens.
constexpr int symbolScale = 2;

// The opacity multiplies the alpha the chosen colour already has: a palette colour at 0.8 with
// opacity 0.5 ends at 0.4.
QColor resolve(const TextColor &color, bool dark, const QColor &text, const QColor &secondary, const QColor &link,
               const QColor &accent)
{
    QColor c;
    switch (color.role) {
    case TextColor::Role::custom: {
        const Rgba &rgba = dark ? color.dark : color.light;
        c = QColor::fromRgbF(float(rgba.red), float(rgba.green), float(rgba.blue), float(rgba.alpha));
        break;
    }
    case TextColor::Role::label:
        c = text;
        break;
    case TextColor::Role::secondaryLabel:
    case TextColor::Role::secondary:
        c = secondary;
        break;
    case TextColor::Role::link:
        c = link;
        break;
    case TextColor::Role::controlAccent:
        c = accent;
        break;
    }
    c.setAlphaF(float(c.alphaF() * color.opacity));
    return c;
}

// A block property holds a QVariant, so the numbers travel as a QVariantList, which
// ReplyTextDocument::placeBars reads back.
QVariantList toList(const QList<double> &values)
{
    QVariantList out;
    for (double v : values)
        out.append(v);
    return out;
}

} // namespace

// Each entry keeps the attributes it was built from beside the finished format. Whatever attribute
// a format depends on must also be stored and compared here, or pieces that differ only in it
// would share the first one's look.
struct ReplyTextWriter::Formats {
    struct Char {
        std::optional<TextFont> font;
        std::optional<TextColor> foreground, background;
        bool strikeOut = false;
        std::optional<QUrl> link;
        QTextCharFormat format;
    };
    struct Block {
        std::optional<ParagraphStyle> paragraph;
        std::optional<QList<double>> quote, quoteGoesOn;
        QTextBlockFormat format;
    };
    QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QList<Char> chars;
    QList<Block> blocks;
};

ReplyTextWriter::ReplyTextWriter(bool dark, const QColor &text, const QColor &secondary, const QColor &link, const QColor &accent)
    : m_dark(dark), m_text(text), m_secondary(secondary), m_link(link), m_accent(accent)
{}

ReplyTextWriter::~ReplyTextWriter() = default;

// `from` counts characters in `text`, not in the document, and the cursor must already stand where
// that character belongs. A piece at 10 with length 5 and `from` 12 is written from 12 up to 15.
// The result covers only the pieces written now, so a caller that kept earlier text must remember
// its quotes itself.
bool ReplyTextWriter::write(QTextCursor &cursor, const AttributedText &text, qsizetype from)
{
    if (!m_formats)
        m_formats = std::make_unique<Formats>();
    Formats &formats = *m_formats;
    bool quotes = false;
    QTextDocument *doc = cursor.document();
    const QString &string = text.string();
    for (const AttributedText::Run &piece : text.runs()) {
        const qsizetype end = piece.start + piece.length;
        if (end <= from)
            continue;
        const qsizetype start = std::max(piece.start, from);
        const TextAttributes &a = piece.attributes ? *piece.attributes : TextAttributes();
        // Strike-through can come from either attribute; merging them before the lookup lets both
        // share one format.
        const bool strikeOut = a.strikethrough || (a.inlineIntent & InlineIntent::strikethrough);
        const QTextCharFormat *found = nullptr;
        for (const Formats::Char &c : std::as_const(formats.chars))
            if (c.font == a.font && c.foreground == a.foreground && c.background == a.background && c.strikeOut == strikeOut
                && c.link == a.link) {
                found = &c.format;
                break;
            }
        if (!found) {
            QTextCharFormat format;
            if (a.font) {
                QFont font = doc->defaultFont();
                if (a.font->design == TextFont::Design::monospaced)
                    font.setFamily(formats.fixedFamily);
                // Sizes become whole pixels: 13.5 gives 14.
                font.setPixelSize(int(std::lround(a.font->pointSize)));
                font.setWeight(a.font->weight == TextFont::Weight::semibold ? QFont::DemiBold : QFont::Normal);
                font.setItalic(a.font->italic);
                format.setFont(font);
            }
            format.setForeground(a.foreground ? resolve(*a.foreground, m_dark, m_text, m_secondary, m_link, m_accent) : m_text);
            if (a.background)
                format.setBackground(resolve(*a.background, m_dark, m_text, m_secondary, m_link, m_accent));
            format.setFontStrikeOut(strikeOut);
            if (a.link) {
                format.setAnchor(true);
                format.setAnchorHref(a.link->toString());
                // Set after the piece's own foreground, so a link takes the link colour whatever
                // the piece asked for.
                format.setForeground(m_link);
            }
            formats.chars.append({a.font, a.foreground, a.background, strikeOut, a.link, format});
            // This points into the list and holds only until the next append, which cannot come
            // before the next piece.
            found = &formats.chars.constLast().format;
        }
        const QTextCharFormat format = *found;
        const QTextBlockFormat *block = nullptr;
        if (a.paragraph || a.quote) {
            for (const Formats::Block &b : std::as_const(formats.blocks))
                if (b.paragraph == a.paragraph && b.quote == a.quote && b.quoteGoesOn == a.quoteGoesOn) {
                    block = &b.format;
                    break;
                }
            if (!block) {
                QTextBlockFormat made;
                if (a.paragraph) {
                    made.setLeftMargin(a.paragraph->headIndent);
                    // The text indent is relative to the left margin. A head indent of 20 with a
                    // first line at 0 gives margin 20 and indent -20, a hanging first line.
                    made.setTextIndent(a.paragraph->firstLineHeadIndent - a.paragraph->headIndent);
                    made.setTopMargin(a.paragraph->paragraphSpacingBefore);
                    made.setBottomMargin(a.paragraph->paragraphSpacing);
                    if (a.paragraph->lineSpacing > 0)
                        made.setLineHeight(a.paragraph->lineSpacing, QTextBlockFormat::LineDistanceHeight);
                    QList<QTextOption::Tab> tabs;
                    for (const TextTab &tab : a.paragraph->tabStops) {
                        const auto type = tab.alignment == TextTab::Alignment::right ? QTextOption::RightTab
                            : tab.alignment == TextTab::Alignment::center            ? QTextOption::CenterTab
                                                                                     : QTextOption::LeftTab;
                        tabs.append(QTextOption::Tab(tab.location, type));
                    }
                    made.setTabPositions(tabs);
                }
                if (a.quote) {
                    // Nothing is drawn here: the bar positions ride on the block until the layout
                    // is known and placeBars can turn them into rectangles.
                    made.setProperty(barsProperty, toList(*a.quote));
                    made.setProperty(goesOnProperty, toList(a.quoteGoesOn.value_or(QList<double>())));
                }
                formats.blocks.append({a.paragraph, a.quote, a.quoteGoesOn, made});
                block = &formats.blocks.constLast().format;
            }
        }
        if (a.quote)
            quotes = true;
        if (a.attachment) {
            // One picture per replacement character, so the document's positions stay the text's.
            const TextAttachment &symbol = *a.attachment;
            // Without a tint of its own a symbol follows the text around it, including the link
            // colour inside a link.
            const QColor tint = symbol.tint ? resolve(*symbol.tint, m_dark, m_text, m_secondary, m_link, m_accent)
                                            : format.foreground().color();
            // A size of 0 or less falls back to 14, and a tiny one such as 0.3, which rounds to 0,
            // is raised to 1 so the picture is never empty.
            const int px = std::max(1, int(std::lround(symbol.pointSize > 0 ? symbol.pointSize : 14)));
            // The name holds all that changes the picture (symbol, tint with alpha, size), since
            // it is both the cache key and the document's resource name.
            const QUrl name(QStringLiteral("symbol:%1/%2/%3").arg(symbol.symbol, tint.name(QColor::HexArgb)).arg(px));
            // Asking the document for a picture it lacks would send the text edit to fetch the
            // "symbol:" address, a scheme it cannot load: the pictures are kept here and added
            // before the text that shows them.
            static QHash<QUrl, QImage> rendered;
            auto made = rendered.find(name);
            if (made == rendered.end()) {
                // The cache is shared by all writers and dropped whole once it has passed 256
                // pictures. Documents keep the images they were given, so text already written
                // still shows them.
                if (rendered.size() > 256)
                    rendered.clear();
                made = rendered.insert(
                    name, Symbol::render(SymbolTable::resolve(symbol.symbol), QSize(px * symbolScale, px * symbolScale), tint));
            }
            // Added even on a cache hit, because resources belong to one document and this one may
            // not have the picture yet.
            doc->addResource(QTextDocument::ImageResource, name, *made);
            QTextImageFormat image;
            image.merge(format);
            image.setName(name.toString());
            // The layout size is the unscaled one: at 14 the image has 28 by 28 pixels but takes
            // 14 by 14 in the line.
            image.setWidth(px);
            image.setHeight(px);
            image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            if (!symbol.description.isEmpty())
                image.setToolTip(symbol.description);
            for (qsizetype i = start; i < end; ++i)
                cursor.insertImage(image);
            continue;
        }
        // Each line feed starts a block; a paragraph's own text sets its block's spacing.
        const QStringList lines = string.mid(start, end - start).split(u'\n');
        static const QTextBlockFormat plainBlock;
        // "a\n\nb" splits into "a", "" and "b": two new blocks, the middle one left plain. A piece
        // ending in a line feed has an empty last part, which opens the block the next piece
        // writes into.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Passing a plain format keeps the new block from inheriting the previous paragraph's
            // margins, tabs and quote bars.
            if (i > 0)
                cursor.insertBlock(plainBlock);
            if (lines[i].isEmpty())
                continue;
            // Set again for each piece of a paragraph, so where pieces disagree the last one with
            // text and a block format decides.
            if (block)
                cursor.setBlockFormat(*block);
            cursor.insertText(lines[i], format);
        }
    }
    return quotes;
}
