#include "chat/reply/views/TableData.h"

#include "chat/reply/MarkdownTable.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyRun.h"
#include "ui/KeyedList.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

namespace {

// The width a cell's text takes on one line, run by run in the fonts it is drawn in.
double idealWidth(const AttributedText &text, const QFont &base)
{
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    double width = 0;
    for (const AttributedText::Run &run : text.runs()) {
        const TextAttributes &a = run.attributes ? *run.attributes : TextAttributes();
        if (a.attachment) {
            width += run.length * (a.attachment->pointSize > 0 ? a.attachment->pointSize : base.pixelSize());
            continue;
        }
        QFont font = base;
        if (a.font) {
            if (a.font->design == TextFont::Design::monospaced)
                font.setFamily(fixed);
            font.setPixelSize(std::max(1, int(std::lround(a.font->pointSize))));
            font.setWeight(a.font->weight == TextFont::Weight::semibold ? QFont::DemiBold : QFont::Normal);
            font.setItalic(a.font->italic);
        }
        width += QFontMetricsF(font).horizontalAdvance(text.string().mid(run.start, run.length));
    }
    return std::ceil(width);
}

} // namespace

TableData::TableData(QObject *parent) : QObject(parent), m_rows(new KeyedList(this)) {}

void TableData::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT inputsChanged();
    build();
}

void TableData::setTable(const QVariant &table)
{
    m_table = table;
    Q_EMIT inputsChanged();
    build();
}

void TableData::setFontSize(double size)
{
    if (m_fontSize == size)
        return;
    m_fontSize = size;
    Q_EMIT inputsChanged();
    build();
}

void TableData::setOfferedWidth(double width)
{
    if (m_offered == width)
        return;
    m_offered = width;
    Q_EMIT inputsChanged();
    layOut();
}

void TableData::setKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT inputsChanged();
    build();
}

void TableData::componentComplete()
{
    m_completing = false;
    build();
}

void TableData::build()
{
    if (m_completing)
        return;
    const MarkdownTable table =
        m_table.metaType() == QMetaType::fromType<MarkdownTable>() ? m_table.value<MarkdownTable>() : MarkdownTable();
    const auto rows = MarkdownTableLayout::rows(table);
    const bool hasHeader = !table.header.isEmpty();
    m_columns = MarkdownTableLayout::columnCount(rows);
    m_wrapping = MarkdownTableLayout::wrappingColumns(rows);

    QFont body = QGuiApplication::font();
    body.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    ReplyBuilder::Style style;
    style.bodySize = m_fontSize;
    style.dark = m_dark;

    m_cells.clear();
    QVariantList shownRows;
    for (int r = 0; r < rows.size(); ++r) {
        const bool header = hasHeader && r == 0;
        QVariantList shownCells;
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString leaf = QStringLiteral("%1.r%2.c%3").arg(m_key).arg(r).arg(c);
            // The cell's inline marks drawn as in the reply's paragraphs: semibold in the header.
            const AttributedText text = ReplyBuilder::inlineText(
                rows[r][c], m_key, leaf, m_fontSize, header ? TextFont::Weight::semibold : TextFont::Weight::regular,
                style, false);
            m_cells.append({r, c, idealWidth(text, body)});
            ReplyRun run;
            run.id = leaf;
            run.size = m_fontSize;
            run.dark = m_dark;
            run.segments.append(text);
            // The cell's whole text stands for its one chunk, so any change to it rebuilds it.
            run.chunks.append({QString::number(qHash(text)) + u':' + text.string(), 0});
            run.length = text.length();
            shownCells.append(QVariantMap{{QStringLiteral("text"), text.string()},
                                          {QStringLiteral("leaf"), leaf},
                                          {QStringLiteral("run"), QVariant::fromValue(run)}});
        }
        const double rule = r == rows.size() - 1 ? 0 : header ? 1.0 : 0.5;
        shownRows.append(QVariantMap{{QStringLiteral("id"), r},
                                     {QStringLiteral("cells"), shownCells},
                                     {QStringLiteral("header"), header},
                                     {QStringLiteral("ruleOpacity"), rule}});
    }
    QStringList alignments;
    for (int c = 0; c < m_columns; ++c) {
        const auto alignment = c < table.alignments.size() ? table.alignments[c] : MarkdownTable::Alignment::leading;
        alignments << (alignment == MarkdownTable::Alignment::center     ? QStringLiteral("center")
                       : alignment == MarkdownTable::Alignment::trailing ? QStringLiteral("right")
                                                                         : QStringLiteral("left"));
    }
    m_alignments = alignments;
    layOut();
    m_rows->setEntries(shownRows);
}

void TableData::layOut()
{
    if (m_completing)
        return;
    const int choice = MarkdownTableLayout::choose(m_columns, m_wrapping, m_cells, m_offered);
    const bool scrolls = choice >= int(std::size(MarkdownTableLayout::wrapWidths));
    const MarkdownTableLayout layout(m_columns, m_wrapping, MarkdownTableLayout::wrapWidths[scrolls ? 0 : choice]);
    // A scrolling table keeps its natural widths; one that fits grows to fill the width.
    const QList<double> widths = layout.widths(m_cells, scrolls ? std::nullopt : std::optional<double>(m_offered));
    QVariantList shownWidths;
    double total = m_columns > 1 ? MarkdownTableLayout::columnSpacing * (m_columns - 1) : 0;
    for (double w : widths) {
        shownWidths.append(w);
        total += w;
    }
    m_widths = shownWidths;
    m_scrolls = scrolls;
    m_tableWidth = total;
    Q_EMIT measured();
}
