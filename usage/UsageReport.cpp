#include "usage/UsageReport.h"

UsageReport UsageReport::fromRows(const QList<UsageRow> &rows)
{
    UsageReport report;
    for (const UsageRow &row : rows)
        report.entries.append(Entry{row, row.reportedCost});
    return report;
}

double UsageReport::totalCost() const
{
    double sum = 0;
    for (const Entry &entry : entries)
        if (entry.cost)
            sum += *entry.cost;
    return sum;
}

qint64 UsageReport::tokensIn() const
{
    qint64 sum = 0;
    for (const Entry &entry : entries)
        sum += entry.row.inputTokens + entry.row.cacheReadTokens + entry.row.cacheWriteTokens;
    return sum;
}

qint64 UsageReport::tokensOut() const
{
    qint64 sum = 0;
    for (const Entry &entry : entries)
        sum += entry.row.outputTokens;
    return sum;
}

QString costText(double dollars)
{
    if (dollars == 0)
        return QStringLiteral("$0.00");
    if (dollars < 0.01)
        return QStringLiteral("< $0.01");
    return QStringLiteral("\u2248 $") + QString::number(dollars, 'f', 2);
}
