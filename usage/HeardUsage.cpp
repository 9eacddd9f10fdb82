/*
 * Merges one load's answers into the rows remembered per server and formats the log line of a
 * load. The remembered rows come in by value and go back updated in the result, so a caller that
 * wants them next time has to store that result. Fresh answers are stored first, then unanswered
 * servers fall back on what is remembered.
 */
#include "usage/HeardUsage.h"

#include "usage/PlanUsage.h"
#include "usage/UsageReport.h"

#include <QMap>

#include <algorithm>

MergedUsage mergeHeard(const QHash<QUuid, QList<UsageRow>> &answers, const QList<QUuid> &unanswered, HeardRows heard,
                       const QString &from, const QString &to, const QSet<QUuid> &serverIDs, const Date &now)
{
    MergedUsage out;
    // Rows of servers no longer saved are forgotten.
    for (auto it = heard.begin(); it != heard.end();)
        it = serverIDs.contains(it.key()) ? std::next(it) : heard.erase(it);
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        heard.insert(it.key(), HeardUsage{from, to, it.value(), now});
        out.counted.append({it.key(), it.value()});
    }
    for (const QUuid &server : unanswered) {
        const auto found = heard.constFind(server);
        // Rows of the same first day still count; later days of the range simply were not heard.
        if (found != heard.constEnd() && found->from == from) {
            // Rows heard for days 1 to 5 still count when days 1 to 7 are asked for; the stored
            // range and time stay as they were.
            out.counted.append({server, found->rows});
            out.kept.insert(server, found->at);
        } else {
            // Rows from another first day could cover days outside this range, so the server adds
            // nothing.
            heard.remove(server);
        }
    }
    // Hash iteration has no fixed order, so sorting by text makes the result repeatable.
    std::stable_sort(out.counted.begin(), out.counted.end(),
                     [](const auto &a, const auto &b) { return serverIDText(a.first) < serverIDText(b.first); });
    out.heard = std::move(heard);
    return out;
}

QString usageLoadLogLine(const QString &period, const UsageReport &report, const QHash<QUuid, Date> &kept, qsizetype notCounted)
{
    QMap<QString, std::pair<QUuid, double>> perServer;
    for (const auto &entry : report.entries) {
        auto &slot = perServer[serverIDText(entry.serverID)];
        slot.first = entry.serverID;
        // An entry without a cost adds 0, so its server is still listed.
        slot.second += entry.cost.value_or(0);
    }
    QStringList parts;
    for (auto it = perServer.begin(); it != perServer.end(); ++it)
        parts.append(QString::asprintf("%s $%.2f%s", qUtf8Printable(it.key().left(8)), it.value().second,
                                       kept.contains(it.value().first) ? " (kept)" : ""));
    return QString::asprintf("usage %s: $%.2f (agents' own $%.2f); %s; not counted %lld", qUtf8Printable(period),
                             report.totalCost(), report.agentsOwnCost(), qUtf8Printable(parts.join(QStringLiteral(", "))),
                             qlonglong(notCounted));
}
