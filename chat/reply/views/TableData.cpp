#include "chat/reply/views/TableData.h"

#include "chat/reply/MarkdownTable.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyRun.h"
#include "ui/KeyedList.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTimer>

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

// A cell's (or a compact row's) text as one run. Its whole text stands for its one chunk, so any
// change to it rebuilds it.
ReplyRun tableTextRun(const QString &id, const AttributedText &text, double size, bool dark)
{
    ReplyRun run;
    run.id = id;
    run.size = size;
    run.dark = dark;
    run.segments.append(text);
    run.chunks.append({QString::number(qHash(text)) + u':' + text.string(), 0});
    run.length = text.length();
    return run;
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
    const MarkdownTable table = m_table.metaType() == QMetaType::fromType<MarkdownTable>() ? m_table.value<MarkdownTable>()
                                                                                           : MarkdownTable();
    const auto rows = MarkdownTableLayout::rows(table);
    const bool hasHeader = !table.header.isEmpty();
    m_columns = MarkdownTableLayout::columnCount(rows);
    m_wrapping = MarkdownTableLayout::wrappingColumns(rows);
    QStringList alignments;
    for (int c = 0; c < m_columns; ++c) {
        const auto alignment = c < table.alignments.size() ? table.alignments[c] : MarkdownTable::Alignment::leading;
        alignments << (alignment == MarkdownTable::Alignment::center         ? QStringLiteral("center")
                           : alignment == MarkdownTable::Alignment::trailing ? QStringLiteral("right")
                                                                             : QStringLiteral("left"));
    }
    m_alignments = alignments;

    QFont body = QGuiApplication::font();
    body.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    ReplyBuilder::Style style;
    style.bodySize = m_fontSize;
    style.dark = m_dark;

    m_cells.clear();
    qsizetype cellCount = 0;
    for (const auto &row : rows)
        cellCount += row.size();
    m_compact = m_columns > cellViewColumns || cellCount > cellViewLimit;
    if (m_compact)
        measureCompact(rows);
    QVariantList shownRows;
    for (int r = 0; r < rows.size(); ++r) {
        const bool header = hasHeader && r == 0;
        QVariantList shownCells;
        // A compact table's rows are made as they are shown.
        for (int c = 0; c < rows[r].size() && !m_compact; ++c) {
            const QString leaf = QStringLiteral("%1.r%2.c%3").arg(m_key).arg(r).arg(c);
            // The cell's inline marks drawn as in the reply's paragraphs: semibold in the header.
            const AttributedText text = ReplyBuilder::inlineText(rows[r][c], m_key, leaf, m_fontSize,
                                                                 header ? TextFont::Weight::semibold : TextFont::Weight::regular,
                                                                 style, false);
            m_cells.append({r, c, idealWidth(text, body)});
            shownCells.append(
                QVariantMap{{QStringLiteral("leaf"), leaf},
                            {QStringLiteral("run"), QVariant::fromValue(tableTextRun(leaf, text, m_fontSize, m_dark))}});
        }
        const double rule = r == rows.size() - 1 ? 0 : header ? 1.0 : 0.5;
        shownRows.append(QVariantMap{{QStringLiteral("id"), r},
                                     {QStringLiteral("cells"), shownCells},
                                     {QStringLiteral("header"), header},
                                     {QStringLiteral("ruleOpacity"), rule}});
    }
    m_sourceRows = m_compact ? rows : QList<QList<AttributedText>>();
    layOut();
    m_allRows = shownRows;
    showRows();
}

void TableData::measureCompact(const QList<QList<AttributedText>> &rows)
{
    // Columns as wide as their longest cell as written (the few marks a cell gains when drawn,
    // such as a folder link after a path, may stand out past its column).
    QList<qsizetype> columns(m_columns, 0);
    for (const auto &row : rows)
        for (qsizetype c = 0; c < row.size() && c < columns.size(); ++c)
            columns[c] = std::max(columns[c], row[c].length());
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    const double advance = QFontMetricsF(fixed).horizontalAdvance(u' ');
    if (columns != m_columnChars || advance * compactSpacing != m_compactGap)
        m_compactRuns.clear();
    m_columnChars = columns;
    m_compactWidths.clear();
    for (qsizetype chars : columns)
        m_compactWidths.append(std::ceil(double(chars) * advance));
    m_compactGap = compactSpacing * advance;
}

QVariant TableData::compactRun(int r)
{
    const QList<AttributedText> &cells = m_sourceRows[r];
    const bool header = m_allRows[r].toMap().value(QStringLiteral("header")).toBool();
    // The row made before for the same cells, key and look is kept.
    const QString id = QStringLiteral("%1.r%2").arg(m_key).arg(r);
    if (r < m_compactRuns.size() && m_compactRuns[r].cells == cells && m_compactRuns[r].id == id
        && m_compactRuns[r].size == m_fontSize && m_compactRuns[r].dark == m_dark)
        return m_compactRuns[r].run;
    ReplyBuilder::Style style;
    style.bodySize = m_fontSize;
    style.dark = m_dark;
    TextAttributes padding;
    padding.font = TextFont{TextFont::Design::monospaced, m_fontSize};
    // The cells in the code font, each padded with spaces to its column's width: the columns line
    // up as in the table's text, with no tab stops to measure (a text's tabs measure the rest of
    // their line at every tab, each time a line is laid out).
    AttributedText line;
    for (qsizetype c = 0; c < cells.size() && c < m_columnChars.size(); ++c) {
        const QString leaf = QStringLiteral("%1.r%2.c%3").arg(m_key).arg(r).arg(c);
        AttributedText cell = ReplyBuilder::inlineText(
            cells[c], m_key, leaf, m_fontSize, header ? TextFont::Weight::semibold : TextFont::Weight::regular, style, false);
        // All of it is in the code font, so code spans need no background of their own; a row
        // then draws as a few runs of text rather than several for each of its cells.
        cell.modify(0, cell.length(), [&](TextAttributes &a) {
            TextFont font = a.font.value_or(TextFont{});
            if (!a.font)
                font.pointSize = m_fontSize;
            font.design = TextFont::Design::monospaced;
            a.font = font;
            a.background.reset();
        });
        const qsizetype spare = std::max<qsizetype>(0, m_columnChars[c] - cell.length());
        const QString alignment = m_alignments.value(int(c));
        const qsizetype before = alignment == QLatin1String("right") ? spare
            : alignment == QLatin1String("center")                   ? spare / 2
                                                                     : 0;
        if (c > 0 || before > 0)
            line.append(QString(before + (c > 0 ? compactSpacing : 0), u' '), padding);
        line.append(cell);
        if (c + 1 < cells.size())
            line.append(QString(spare - before, u' '), padding);
    }
    if (m_compactRuns.size() <= r)
        m_compactRuns.resize(r + 1);
    m_compactRuns[r] = {cells, id, m_fontSize, m_dark, QVariant::fromValue(tableTextRun(id, line, m_fontSize, m_dark))};
    return m_compactRuns[r].run;
}

void TableData::showRows()
{
    const bool wasPending = pending();
    // The rows the view has are handed their new entries; a compact table's new rows come a slice
    // at a time, a table of cells (one text) has them all at once.
    qsizetype shown = m_compact ? std::min(m_shownRows, m_allRows.size()) : m_allRows.size();
    for (int views = 0; shown < m_allRows.size() && views < viewsPerTurn; views += compactRowViews)
        ++shown;
    m_shownRows = shown;
    for (qsizetype r = 0; m_compact && r < shown; ++r) {
        QVariantMap row = m_allRows[r].toMap();
        if (row.contains(QStringLiteral("run")))
            continue;
        row[QStringLiteral("run")] = compactRun(int(r));
        m_allRows[r] = row;
    }
    m_rows->setEntries(m_allRows.mid(0, shown));
    if (pending() && !m_sliceDue) {
        m_sliceDue = true;
        QTimer::singleShot(0, this, [this] {
            m_sliceDue = false;
            showRows();
        });
    }
    if (pending() != wasPending)
        Q_EMIT pendingChanged();
}

void TableData::layOut()
{
    if (m_completing)
        return;
    if (m_compact) {
        QVariantList shownWidths;
        double total = m_columns > 1 ? m_compactGap * (m_columns - 1) : 0;
        for (double w : m_compactWidths) {
            shownWidths.append(w);
            total += w;
        }
        m_widths = shownWidths;
        m_tableWidth = total;
        m_scrolls = total > m_offered;
        Q_EMIT measured();
        return;
    }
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
