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

namespace {

// Inline symbols are drawn at twice their size so they stay sharp on dense screens.
constexpr int symbolScale = 2;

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
    case TextColor::Role::label: c = text; break;
    case TextColor::Role::secondaryLabel:
    case TextColor::Role::secondary: c = secondary; break;
    case TextColor::Role::link: c = link; break;
    case TextColor::Role::controlAccent: c = accent; break;
    }
    c.setAlphaF(float(c.alphaF() * color.opacity));
    return c;
}

QVariantList toList(const QList<double> &values)
{
    QVariantList out;
    for (double v : values)
        out.append(v);
    return out;
}

} // namespace

bool ReplyTextWriter::write(QTextCursor &cursor, const AttributedText &text, qsizetype from)
{
    bool quotes = false;
    QTextDocument *doc = cursor.document();
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const QString &string = text.string();
    for (const AttributedText::Run &piece : text.runs()) {
        const qsizetype end = piece.start + piece.length;
        if (end <= from)
            continue;
        const qsizetype start = std::max(piece.start, from);
        const TextAttributes &a = piece.attributes ? *piece.attributes : TextAttributes();
        QTextCharFormat format;
        if (a.font) {
            QFont font = doc->defaultFont();
            if (a.font->design == TextFont::Design::monospaced)
                font.setFamily(fixed);
            font.setPixelSize(int(std::lround(a.font->pointSize)));
            font.setWeight(a.font->weight == TextFont::Weight::semibold ? QFont::DemiBold : QFont::Normal);
            font.setItalic(a.font->italic);
            format.setFont(font);
        }
        format.setForeground(a.foreground ? resolve(*a.foreground, dark, textColor, secondaryColor, linkColor, accentColor)
                                          : textColor);
        if (a.background)
            format.setBackground(resolve(*a.background, dark, textColor, secondaryColor, linkColor, accentColor));
        format.setFontStrikeOut(a.strikethrough || (a.inlineIntent & InlineIntent::strikethrough));
        if (a.link) {
            format.setAnchor(true);
            format.setAnchorHref(a.link->toString());
            format.setForeground(linkColor);
        }
        QTextBlockFormat block;
        if (a.paragraph) {
            block.setLeftMargin(a.paragraph->headIndent);
            block.setTextIndent(a.paragraph->firstLineHeadIndent - a.paragraph->headIndent);
            block.setTopMargin(a.paragraph->paragraphSpacingBefore);
            block.setBottomMargin(a.paragraph->paragraphSpacing);
            if (a.paragraph->lineSpacing > 0)
                block.setLineHeight(a.paragraph->lineSpacing, QTextBlockFormat::LineDistanceHeight);
            QList<QTextOption::Tab> tabs;
            for (const TextTab &tab : a.paragraph->tabStops) {
                const auto type = tab.alignment == TextTab::Alignment::right ? QTextOption::RightTab
                    : tab.alignment == TextTab::Alignment::center            ? QTextOption::CenterTab
                                                                             : QTextOption::LeftTab;
                tabs.append(QTextOption::Tab(tab.location, type));
            }
            block.setTabPositions(tabs);
        }
        if (a.quote) {
            block.setProperty(barsProperty, toList(*a.quote));
            block.setProperty(goesOnProperty, toList(a.quoteGoesOn.value_or(QList<double>())));
            quotes = true;
        }
        if (a.attachment) {
            // One picture per replacement character, so the document's positions stay the text's.
            const TextAttachment &symbol = *a.attachment;
            const QColor tint = symbol.tint ? resolve(*symbol.tint, dark, textColor, secondaryColor, linkColor, accentColor)
                                            : format.foreground().color();
            const int px = std::max(1, int(std::lround(symbol.pointSize > 0 ? symbol.pointSize : 14)));
            const QUrl name(QStringLiteral("symbol:%1/%2/%3").arg(symbol.symbol, tint.name(QColor::HexArgb)).arg(px));
            // Asking the document for a picture it lacks would send the text edit to fetch the
            // "symbol:" address, a scheme it cannot load: the pictures are kept here and added
            // before the text that shows them.
            static QHash<QUrl, QImage> rendered;
            auto found = rendered.find(name);
            if (found == rendered.end()) {
                if (rendered.size() > 256)
                    rendered.clear();
                found = rendered.insert(name, Symbol::render(SymbolTable::resolve(symbol.symbol),
                                                             QSize(px * symbolScale, px * symbolScale), tint));
            }
            doc->addResource(QTextDocument::ImageResource, name, *found);
            QTextImageFormat image;
            image.merge(format);
            image.setName(name.toString());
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
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(QTextBlockFormat());
            if (lines[i].isEmpty())
                continue;
            if (a.paragraph || a.quote)
                cursor.setBlockFormat(block);
            cursor.insertText(lines[i], format);
        }
    }
    return quotes;
}
