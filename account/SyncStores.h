#pragma once

// The synced stores a sync run's steps read and apply, and the few operations on them that belong
// to the app around account sync (taking a server in or out touches its connection, Files views,
// browser pages and the like). The app model fills it in at start; tests give their own stores.
// Every store here applies what it is handed without reporting a change back, so nothing a step
// applies goes out again through the outbox. A store left empty skips its step.

#include "servers/Server.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

struct SavedForward;

struct SyncStores {
    // The synced stores, at most one of each type: each kind's descriptor takes its own by its
    // type, so a kind over a new store needs nothing here.
    template <typename Store>
    void give(Store *store)
    {
        m_stores.insert(&slot<Store>, store);
    }
    template <typename Store>
    Store *get() const
    {
        return static_cast<Store *>(m_stores.value(&slot<Store>));
    }

    // The app's operations around account sync that some kinds' steps call.
    // A server removed on another device: everything this device keeps about it goes (its
    // record, connection, browser settings, saved password and key records). May throw when the
    // servers file cannot be written.
    std::function<void(const Server &server)> removeServer;
    // A server new here that the account holds under another id: this device's record makes way
    // for the account's, carrying what it kept over to the account's id. May throw.
    std::function<void(const Server &mine, const Server &adopted)> adoptServer;
    // The account's record of a server: added here, or put in place of a different saved one.
    std::function<void(const Server &server)> applyServer;
    // A server's saved password or access record changed: its connection is tried again.
    std::function<void(const QUuid &serverID)> reconnect;
    // Forwards: one removed on another device is stopped; one turned on here whose record another
    // device changed is stopped and started again with the new record (the tunnel's served
    // forwards follow the forward library by themselves).
    std::function<void(const QUuid &forwardID)> stopForward;
    std::function<void(const SavedForward &forward)> restartForward;
    // Whether the chat of a look key is gone (true), still there (false), or cannot be told yet.
    std::function<std::optional<bool>(const QString &lookKey)> lookChatGone;
    // The dismissed notices: the table both sides are to hold after a sync given the account's,
    // and taking a synced table as this device's own (nothing left pending here).
    std::function<QHash<QString, QString>(const QHash<QString, QString> &account)> mergeNotices;
    std::function<void(const QHash<QString, QString> &table)> adoptNotices;

private:
    // One address per store type keys its slot.
    template <typename Store>
    static constexpr char slot = 0;
    QHash<const void *, void *> m_stores;
};
