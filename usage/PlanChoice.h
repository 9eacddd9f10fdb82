#pragma once

// Watching one plan account per service, and the bar each service offers: the watched account's
// window, or the average week use of all its accounts.

#include "usage/PlanUsage.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// Per service ("claude"), the watched entry: the service, "/", and the account's key.
using WatchedPlans = QMap<QString, QString>;

// The body of the synced setting "usage_watched_plans": the watched account key per service.
struct SyncedWatchedPlans {
    std::optional<QString> claude;
    std::optional<QString> chatgpt;

    QJsonObject toJson() const;
    // Missing keys read as absent; none when `value` is no object or a key is no text.
    static std::optional<SyncedWatchedPlans> fromJson(const QJsonValue &value);
    WatchedPlans watched() const;
    bool operator==(const SyncedWatchedPlans &) const = default;
};

// An older single entry ("service/key") as a map; empty without a "/".
WatchedPlans watchedFromSingle(const std::optional<QString> &entry);
// The key part of the service's entry; "" for "claude/", none without an entry.
std::optional<QString> watchedAccount(const QString &service, const WatchedPlans &watched);
// Whether `entry` names this account; an account known by its server stays watched while the
// watched server is among its servers.
bool planIsWatched(const PlanUsage &plan, const std::optional<QString> &entry);
// The mean week use of the accounts that have a week window.
std::optional<double> weekAverage(const QList<PlanUsage> &plans);
struct PlanChoice {
    // Rounded half away from zero, and "%".
    static QString percentText(double value);

    struct Bar {
        QString id;      // the service
        QString service; // its display name
        QString label;   // "week 42%", "5-hour 17%"
        PlanLimit::Window window;
        bool operator==(const Bar &) const = default;
    };

    static std::optional<Bar> bar(const QString &service, const QList<PlanUsage> &plans, const WatchedPlans &watched);
    // One bar per service that can show one, services in the order they first appear.
    static QList<Bar> bars(const QList<PlanUsage> &plans, const WatchedPlans &watched);
};
