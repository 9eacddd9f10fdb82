#pragma once

// The rows each server last answered for a period, and how a load merges this load's answers
// with them: a server that cannot answer now still counts with the rows it gave for the same
// first day.

#include "core/Date.h"
#include "connection/wire/UsageRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <utility>

struct UsageReport;

struct HeardUsage {
    QString from;
    QString to;
    QList<UsageRow> rows;
    Date at;
    bool operator==(const HeardUsage &) const = default;
};

using HeardRows = QHash<QUuid, HeardUsage>;

struct MergedUsage {
    QList<std::pair<QUuid, QList<UsageRow>>> counted; // by server UUID text
    HeardRows heard;
    QHash<QUuid, Date> kept;
};

// Merges this load's answers (servers that answered, with their rows) and the unanswered servers
// (in order) into what the period heard before.
MergedUsage mergeHeard(const QHash<QUuid, QList<UsageRow>> &answers, const QList<QUuid> &unanswered, HeardRows heard,
                       const QString &from, const QString &to, const QSet<QUuid> &serverIDs, const Date &now);

// The log line of one load: "usage thisMonth: $1.20 (agents' own $0.00); 0A1B2C3D $1.20; not counted 0".
QString usageLoadLogLine(const QString &period, const UsageReport &report, const QHash<QUuid, Date> &kept, qsizetype notCounted);
