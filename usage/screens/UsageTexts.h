#pragma once

// The texts and figures of the usage window's rows, bars, notes and day chart, made from the
// store's values; the views only lay them out.

#include "core/Date.h"
#include "usage/PlanUsage.h"
#include "usage/UsageReport.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

namespace UsageTexts {

// A line's main amount ("Covered by plan", "≈ $1.20 + no price", ...).
QString amountText(const UsageReport::Line &line);
// The caption rows under a line's amount: what a plan and a custom provider covered, then its tokens.
QStringList amountDetails(const UsageReport::Line &line);
// "12k tokens in, 987 out".
QString tokensText(qint64 in, qint64 out);

// From the start of the earliest day to the start of the day after the latest; none when no
// line's id reads as a day.
std::optional<std::pair<Date, Date>> dayLinesRange(const QList<UsageReport::Line> &lines);
// The line under a service's day chart.
QString daySummaryText(const UsageReport &report);

// The bar's colour by its used share, kept within 0 to 100: "red", "orange" or "accent".
QString barFill(double usedPercent);
// The share a bar fills, within 0 to 1.
double barShare(double usedPercent);
// "5-hour · 43% used · resets 14:00".
QString planWindowLine(const PlanLimit::Window &window, const QString &fallback, Date now);
// When a window starts afresh: its time of day within a day, else its weekday; none when past.
std::optional<QString> planResetText(std::optional<double> resetsAt, Date now);
// The second line of a plan account row.
QString seenText(const PlanUsage &plan, const QHash<QUuid, QString> &names, Date now);
// "Claude", "ChatGPT", else "Other".
QString serviceName(const QString &planID);
// Plan ids in the order the Plans section groups them.
QStringList planGroupOrder(const QList<PlanUsage> &plans, const QMap<QString, QList<QUuid>> &quiet);
QString quietPlanText(const QList<QUuid> &servers, const QString &planID, const QHash<QUuid, QString> &names);

// The notes on servers missing from the count; names sorted as a file browser does.
QString keptNoteText(QStringList names, Date date, Date now);
QString notConnectedNoteText(QStringList names);
QString outdatedNoteText(QStringList names);
QString failedNoteText(QStringList names);
// Each id's saved name, or "a server".
QStringList serverNames(const QList<QUuid> &ids, const QHash<QUuid, QString> &names);

// The day chart of one service, as figures the view draws: positions are shares of the width
// (0 at the start of the extent, 1 at its end) or of the height of the value axis.
struct DayChart {
    struct Bar {
        double start = 0; // the day's start
        double end = 0;   // the next day's start
        double estimate = 0;
        double plan = 0;
        bool operator==(const Bar &) const = default;
    };
    struct Mark {
        double position = 0;
        QString label;
        bool operator==(const Mark &) const = default;
    };
    QStringList series; // "Estimate", "Covered by plan"
    bool legend = false;
    bool drawsEstimate = true;
    QList<Bar> bars;
    std::optional<double> barWidth; // points; none: as wide as the days allow
    double top = 1;                 // the value at the top of the axis
    QList<Mark> valueMarks;         // none when no day has an amount
    QString emptyText;              // said in the plot instead, when no day has an amount
    QList<Mark> dayMarks;
};
DayChart dayChart(const QList<UsageReport::Line> &lines, const std::optional<std::pair<Date, Date>> &days, Date now);

} // namespace UsageTexts
