#include "chat/transcript/views/ReplyTextDocument.h"

#include "chat/transcript/AttributedText.h"
#include "chat/transcript/views/ValueRefs.h"

#include <QFont>
#include <QFontDatabase>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

ReplyTextDocument::ReplyTextDocument(QObject *parent) : QObject(parent) {}

void ReplyTextDocument::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    schedule();
}

void ReplyTextDocument::setRun(const QVariant &run)
{
    m_run = run;
    schedule();
}

void ReplyTextDocument::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    schedule();
}

#define VANTLE_COLOR_SETTER(name, member)                                                                              \
    void ReplyTextDocument::name(const QColor &c)                                                                      \
    {                                                                                                                  \
        if (member == c)                                                                                               \
            return;                                                                                                    \
        member = c;                                                                                                    \
        schedule();                                                                                                    \
    }
VANTLE_COLOR_SETTER(setTextColor, m_text)
VANTLE_COLOR_SETTER(setSecondaryColor, m_secondary)
VANTLE_COLOR_SETTER(setLinkColor, m_link)
VANTLE_COLOR_SETTER(setAccentColor, m_accent)
#undef VANTLE_COLOR_SETTER

void ReplyTextDocument::schedule()
{
    Q_EMIT changed();
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        build();
    });
}

namespace {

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

} // namespace

void ReplyTextDocument::build()
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    const AttributedText *run = valueIn<AttributedText>(m_run);
    if (!doc)
        return;
    doc->clear();
    doc->setDocumentMargin(0);
    if (!run)
        return;
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const QString &string = run->string();
    for (const AttributedText::Run &piece : run->runs()) {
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
        format.setForeground(a.foreground ? resolve(*a.foreground, m_dark, m_text, m_secondary, m_link, m_accent)
                                          : m_text);
        if (a.background)
            format.setBackground(resolve(*a.background, m_dark, m_text, m_secondary, m_link, m_accent));
        format.setFontStrikeOut(a.strikethrough || (a.inlineIntent & InlineIntent::strikethrough));
        if (a.link) {
            format.setAnchor(true);
            format.setAnchorHref(a.link->toString());
            format.setForeground(m_link);
        }
        QString text = string.mid(piece.start, piece.length);
        if (a.attachment)
            text = a.attachment->fallback;
        // Each line feed starts a block; a paragraph's own text sets its block's spacing.
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(QTextBlockFormat());
            if (lines[i].isEmpty())
                continue;
            if (a.paragraph) {
                QTextBlockFormat block;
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
                cursor.setBlockFormat(block);
            }
            cursor.insertText(lines[i], format);
        }
    }
    cursor.endEditBlock();
}
