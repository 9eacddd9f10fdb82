// The last two steps of a run, each for one shared setting: the dismissed notices
// ("dismissed_notices") and the plans the usage bar watches ("usage_watched_plans", read also in
// its older single form "usage_watched_plan", which is never written). Each applies the account's
// value, sends its own, or settles the ledger when the two agree.

#include "account/SyncSteps.h"
#include "account/SyncedKind.h"

#include "core/sync/SyncAccount.h"
#include "usage/PlanChoice.h"
#include "usage/UsageStore.h"

using namespace sync_steps;

namespace {

const QString noticesID = QStringLiteral("dismissed_notices");
const QString watchedID = QStringLiteral("usage_watched_plans");
const QString olderWatchedID = QStringLiteral("usage_watched_plan");

// For a value the account already holds: the id leaves `puts` for `seen` as if a put had been
// confirmed, and the ledger is saved at once.
void settleSetting(SyncService &sync, const QString &id)
{
    sync.ledger().settle(SyncKind::setting, id, false);
    sync.saveLedger();
}

// Merges both sides' dismissals and sends only when the result differs from the account's table.
// If the account holds {a} and the merge gives {a, b}, the whole table {a, b} is sent. A missing
// or unreadable setting counts as an empty table.
QCoro::Task<void> syncNotices(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, SyncStores stores)
{
    QHash<QString, QString> theirs;
    if (const auto body = settingBody(*account, noticesID))
        if (const auto setting = SyncedNoticeDismissals::fromBody(*body)) {
            const QMap<QString, QString> table = setting->table();
            for (auto it = table.cbegin(); it != table.cend(); ++it)
                theirs.insert(it.key(), it.value());
        }
    const QHash<QString, QString> merged = stores.mergeNotices(theirs);
    if (merged == theirs) {
        settleSetting(*sync, noticesID);
    } else {
        QMap<QString, QString> table;
        for (auto it = merged.cbegin(); it != merged.cend(); ++it)
            table.insert(it.key(), it.value());
        co_await send(sync, SyncChange::put(SyncedNoticeDismissals::fromTable(table).toBody()), SyncKind::setting, noticesID,
                      account);
    }
    // Runs whether or not something was sent, but after the send, so a send that throws leaves the
    // local notices as they were.
    stores.adoptNotices(merged);
}

// The older form is looked at only when the newer one is missing or does not read.
// `watchedForSync` gets whichever was found and returns the value that both sides end up with.
QCoro::Task<void> syncUsageBar(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, SyncStores stores)
{
    std::optional<SyncedWatchedPlans> synced;
    if (const auto body = settingBody(*account, watchedID))
        if (const auto object = decodeSyncedBody(*body))
            synced = SyncedWatchedPlans::fromJson(*object);
    std::optional<QString> older;
    if (!synced)
        if (const auto body = settingBody(*account, olderWatchedID))
            if (const auto object = decodeSyncedBody(*body); object && object->value(QLatin1String("account")).isString())
                older = object->value(QLatin1String("account")).toString();
    const SyncedWatchedPlans value = stores.get<UsageStore>()->watchedForSync(synced, older);
    // An empty `synced` never equals a value, so an account holding only the older form is sent
    // the newer one, even when the plans are the same.
    if (synced == value)
        settleSetting(*sync, watchedID);
    else
        co_await send(sync, SyncChange::put(value.toJson()), SyncKind::setting, watchedID, account);
    // Reached only after the ledger was settled or the send returned, so a send that throws
    // applies nothing to the store.
    stores.get<UsageStore>()->applySyncedWatched(value);
}

} // namespace

static SyncService::Step noticesStep(SyncStores stores)
{
    return [stores](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return syncNotices(QPointer<SyncService>(&sync), std::move(account), stores);
    };
}

static SyncService::Step usageBarStep(SyncStores stores)
{
    return [stores](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return syncUsageBar(QPointer<SyncService>(&sync), std::move(account), stores);
    };
}

// Both callbacks are required because the step calls them without checking. This kind gives
// neither a change hook nor a join count.
extern const SyncedKind noticeItems{
    "notices", [](const SyncStores &stores) { return bool(stores.mergeNotices && stores.adoptNotices); }, noticesStep};

// Puts a handler in front of the one already set on the store, so a local change to the watched
// plans is queued at once and the earlier handler still runs after it. Each call adds another
// layer, so calling it twice for one store would queue every change twice.
static void watchUsageBar(SyncService &sync, const SyncStores &stores)
{
    UsageStore *usage = stores.get<UsageStore>();
    // The old handler is moved into the capture before the new one is assigned. `engine` is a
    // QPointer because the service may be destroyed while the store keeps this handler; `usage` is
    // a plain pointer to the store that holds the handler.
    usage->onWatchedChange = [engine = QPointer<SyncService>(&sync), usage, then = std::move(usage->onWatchedChange)] {
        // Without a service or its `app` nothing is queued, but `then` below still runs.
        if (engine && engine->app) {
            const auto &watched = usage->watched();
            const SyncedWatchedPlans plans{watchedAccount(QStringLiteral("claude"), watched),
                                           watchedAccount(QStringLiteral("chatgpt"), watched)};
            // The same id as `watchedID`, so the queued change and the step write one and the same
            // setting.
            engine->queue(SyncKind::setting, QStringLiteral("usage_watched_plans"), SyncChange::put(plans.toJson()));
        }
        if (then)
            then();
    };
}

extern const SyncedKind usageBarItems{"usage bar", [](const SyncStores &stores) { return bool(stores.get<UsageStore>()); },
                                      usageBarStep, watchUsageBar};
