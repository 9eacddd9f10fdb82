#pragma once

// The custom providers' usage as the usage window and the account corner show it: a server's
// latest report (`ProviderReading`), and the bars and account blocks made from all servers'
// readings, grouped by provider account, with every text they show.

#include "core/Date.h"
#include "connection/wire/ProviderUsage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// A server's latest usage report, in memory only.
struct ProviderReading {
    QString host;
    std::optional<QString> name;
    std::optional<QString> keyHint;
    ProviderUsage usage;
    Date readAt;

    // "account:<id>", else "key:<host>/<key hint>", else "host:<host>".
    QString accountGroup() const;
    // "<host>/<key hint>".
    QString keyGroup() const;
    bool operator==(const ProviderReading &) const = default;
};

struct ProviderAccount {
    struct Model {
        QString name;
        std::optional<QString> requests;
        std::optional<QString> amount;
        bool operator==(const Model &) const = default;
    };
    struct Key {
        QString id;
        QString line;
        QList<Model> models;
        bool operator==(const Key &) const = default;
    };

    QString heading;
    std::optional<QString> title;
    std::optional<QString> percent;
    std::optional<double> usedPercent;
    std::optional<QString> detail;
    std::optional<QString> asOf;
    QList<Key> keys;
    bool operator==(const ProviderAccount &) const = default;
};

struct ProviderBar {
    QString title;
    QString label;
    std::optional<double> usedPercent;
    std::optional<ProviderAccount> account;
    QString id;
    bool operator==(const ProviderBar &) const = default;
};

using ProviderReadings = QHash<QUuid, ProviderReading>;

// The bars of all readings, one per provider account, sorted by title; equal titles are told apart
// by account name or host, then by key hint. `stale`: the servers whose reading is out of date
// (none: every reading counts as out of date).
QList<ProviderBar> makeProviderBars(const ProviderReadings &readings, const std::optional<QSet<QUuid>> &stale, Date now);
// The bar of one account's readings (not empty).
ProviderBar makeProviderBar(const ProviderReadings &group, const std::optional<QSet<QUuid>> &stale, Date now);
ProviderAccount makeProviderAccount(const QString &heading, const ProviderUsage &usage, QList<ProviderAccount::Key> keys,
                                    const std::optional<QString> &asOf, Date now);

// "as of " and the time of the date (with the weekday when it is not today); "time not reported"
// without a date.
QString asOfText(const std::optional<Date> &date, Date now);

// The texts of the figures: numbers in US English, dates in the person's locale, in UTC.
QString percentText(double value);
QString moneyText(double amount, const std::optional<QString> &currency);
QString dayText(Date date);
QString periodWords(const ProviderUsage &usage);
QString requestsText(qint64 count);
QList<ProviderAccount::Model> modelLines(const ProviderUsage &usage);
