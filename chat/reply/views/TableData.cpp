#include "chat/reply/views/TableData.h"

#include "chat/reply/MarkdownTable.h"
#include "chat/reply/MarkdownTableLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

TableData::TableData(QObject *parent) : QObject(parent) {}

void TableData::setTable(const QVariant &table)
{
    m_table = table;
    Q_EMIT inputsChanged();
    measure();
}

void TableData::setFontSize(double size)
{
    if (m_fontSize == size)
        return;
    m_fontSize = size;
    Q_EMIT inputsChanged();
    measure();
}

void TableData::setOfferedWidth(double width)
{
    if (m_offered == width)
        return;
    m_offered = width;
    Q_EMIT inputsChanged();
    measure();
}

void TableData::setKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT inputsChanged();
    measure();
}

void TableData::measure()
{
    const MarkdownTable table =
        m_table.metaType() == QMetaType::fromType<MarkdownTable>() ? m_table.value<MarkdownTable>() : MarkdownTable();
    const auto rows = MarkdownTableLayout::rows(table);
    const bool hasHeader = !table.header.isEmpty();
    const int columns = MarkdownTableLayout::columnCount(rows);
    const QSet<int> wrapping = MarkdownTableLayout::wrappingColumns(rows);

    QFont body = QGuiApplication::font();
    body.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    QFont bold = body;
    bold.setWeight(QFont::DemiBold);
    const QFontMetricsF bodyMetrics(body), boldMetrics(bold);

    QList<MarkdownTableLayout::Cell> cells;
    QVariantList shownRows;
    for (int r = 0; r < rows.size(); ++r) {
        const bool header = hasHeader && r == 0;
        QVariantList shownCells;
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString text = rows[r][c].string();
            const double ideal = std::ceil((header ? boldMetrics : bodyMetrics).horizontalAdvance(text));
            cells.append({r, c, ideal});
            shownCells.append(QVariantMap{{QStringLiteral("text"), text},
                                          {QStringLiteral("leaf"), QStringLiteral("%1.r%2.c%3").arg(m_key).arg(r).arg(c)}});
        }
        const double rule = r == rows.size() - 1 ? 0 : header ? 1.0 : 0.5;
        shownRows.append(QVariantMap{{QStringLiteral("cells"), shownCells},
                                     {QStringLiteral("header"), header},
                                     {QStringLiteral("ruleOpacity"), rule}});
    }
    const int choice = MarkdownTableLayout::choose(columns, wrapping, cells, m_offered);
    const bool scrolls = choice >= int(std::size(MarkdownTableLayout::wrapWidths));
    const MarkdownTableLayout layout(columns, wrapping, MarkdownTableLayout::wrapWidths[scrolls ? 0 : choice]);
    // A scrolling table keeps its natural widths; one that fits grows to fill the width.
    const QList<double> widths = layout.widths(cells, scrolls ? std::nullopt : std::optional<double>(m_offered));
    QVariantList shownWidths;
    double total = columns > 1 ? MarkdownTableLayout::columnSpacing * (columns - 1) : 0;
    for (double w : widths) {
        shownWidths.append(w);
        total += w;
    }
    QStringList alignments;
    for (int c = 0; c < columns; ++c) {
        const auto alignment = c < table.alignments.size() ? table.alignments[c] : MarkdownTable::Alignment::leading;
        alignments << (alignment == MarkdownTable::Alignment::center     ? QStringLiteral("center")
                       : alignment == MarkdownTable::Alignment::trailing ? QStringLiteral("right")
                                                                         : QStringLiteral("left"));
    }
    m_rows = shownRows;
    m_widths = shownWidths;
    m_alignments = alignments;
    m_scrolls = scrolls;
    m_tableWidth = total;
    Q_EMIT measured();
}
