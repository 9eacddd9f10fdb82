// The chat looks step: each chat's chosen look against the account's "chat_look" items. A failed
// send does not end the step: the look is recorded in the trace, kept as it is here and left
// pending for the next run. A look the account lost is removed here only once its chat is gone.

#include "account/SyncSteps.h"
#include "account/SyncedKind.h"

#include "chat/looks/ChatLookStore.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/sync/SyncAccount.h"

#include <QJsonObject>

using namespace sync_steps;

namespace {

// A key in its canonical form; none when it is no look key.
std::optional<QString> canonicalKey(const QString &key)
{
    const auto parts = ChatLookStore::parseKey(key);
    if (!parts)
        return std::nullopt;
    return ChatLookStore::key(parts->first, parts->second);
}

QCoro::Task<void> syncChatLooks(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, SyncStores stores)
{
    ChatLookStore &store = *stores.get<ChatLookStore>();
    const QList<SyncItem> items = account->items(kindText(SyncKind::chatLook));
    sync->chatLookTrace().accountItems = items;
    QMap<QString, ChatLook> inAccount;
    Unreadable unreadable(SyncKind::chatLook);
    for (const SyncItem &item : items) {
        const auto key = canonicalKey(item.id);
        if (!key)
            continue;
        if (const auto look = chatLookFromBody(item.body))
            inAccount.insert(*key, *look);
        else
            unreadable.skip(*key);
    }
    const Snapshot before = snapshot(sync->ledger(), SyncKind::chatLook);
    QSet<QString> failed;

    // One send; a failure other than the account's lock is recorded and holds the key back.
    auto attempt = [&](SyncChange change, const QString &key) -> QCoro::Task<bool> {
        std::exception_ptr error;
        try {
            co_await send(sync, std::move(change), SyncKind::chatLook, key, account);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error)
            co_return true;
        if (isAccountLockedError(error) || !sync)
            std::rethrow_exception(error);
        sync->recordChatLookFailure(key, error);
        failed.insert(key);
        co_return false;
    };

    for (const QString &key : sorted(before.deletes))
        if (inAccount.contains(key) && co_await attempt(SyncChange::remove(), key))
            inAccount.remove(key);

    const QHash<QString, ChatLook> local = store.looks();
    for (const QString &key : sorted(QSet<QString>(local.keyBegin(), local.keyEnd()))) {
        const ChatLook &look = local.value(key);
        bool put = false;
        if (const auto theirs = inAccount.constFind(key); theirs != inAccount.cend()) {
            put = before.puts.contains(key) && look != *theirs;
        } else if (unreadable.contains(key) && !before.puts.contains(key)) {
            put = false;
        } else if (!before.seen.contains(key) || before.puts.contains(key)) {
            put = true;
        } else {
            const std::optional<bool> gone = stores.lookChatGone ? stores.lookChatGone(key) : std::nullopt;
            if (gone == true)
                store.removeSynced(key);
            put = gone == false;
        }
        if (put && co_await attempt(SyncChange::put(chatLookBody(look)), key))
            inAccount.insert(key, look);
    }
    for (auto it = inAccount.cbegin(); it != inAccount.cend(); ++it)
        if (!failed.contains(it.key()))
            store.applySynced(it.key(), it.value());

    Snapshot settled = before;
    settled.puts.subtract(failed);
    settled.deletes.subtract(failed);
    finish(*sync, SyncKind::chatLook, QSet<QString>(inAccount.keyBegin(), inAccount.keyEnd()), settled, unreadable);
    sync->chatLookTrace().lastPull = Clock::current().now();
}

} // namespace

static SyncService::Step chatLookItemsStep(SyncStores stores)
{
    return [stores](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return syncChatLooks(QPointer<SyncService>(&sync), std::move(account), stores);
    };
}

static void reportChatLook(SyncService &sync, const ChatLookChange &change)
{
    if (change.kind == ChatLookChange::Kind::removed)
        sync.queue(SyncKind::chatLook, change.key, SyncChange::remove());
    else
        sync.queue(SyncKind::chatLook, change.key, SyncChange::put(chatLookBody(change.look)));
}

extern const SyncedKind chatLookItems{
    "chat looks",
    [](const SyncStores &stores) { return bool(stores.get<ChatLookStore>()); },
    chatLookItemsStep,
    [](SyncService &sync, const SyncStores &stores) {
        reportChanges(stores.get<ChatLookStore>()->onChange, sync, reportChatLook);
    },
};
