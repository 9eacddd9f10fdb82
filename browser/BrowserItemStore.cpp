/*
 * Edits the list of browser entries and saves it, on top of ServerItemStore. Where entries are
 * added or moved, a copy of the list is changed, handed back through setItems and then saved; the
 * two single-field setters go through update instead.
 */
#include "browser/BrowserItemStore.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Log.h"

BrowserItemStore::BrowserItemStore(QString url, QObject *parent)
    : ServerItemStore(std::move(url), "browser entries", lcBrowser(), parent)
{}

QString BrowserItemStore::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/browser.json");
}

BrowserItem BrowserItemStore::open(const BrowserItem::Kind &kind, const QUuid &serverID, const std::optional<QString> &fromChat)
{
    // Only openings from a chat are matched against existing entries. Without a chat, opening the
    // same address twice gives two entries with different ids.
    if (fromChat)
        for (const auto &entry : items())
            if (entry.serverID == serverID && entry.kind == kind && entry.fromChat == fromChat)
                return entry;
    // The values are positional and must follow the member order of BrowserItem. The last three
    // are all optional texts, so swapping them would still compile.
    BrowserItem entry{QUuid::createUuid(), serverID, kind, Clock::current().now(), fromChat, std::nullopt, std::nullopt};
    auto all = items();
    all << entry;
    setItems(std::move(all));
    save();
    return entry;
}

void BrowserItemStore::removeServer(const QUuid &serverID)
{
    removeWhere([&](const BrowserItem &entry) { return entry.serverID == serverID; });
    save();
}

void BrowserItemStore::moveServer(const QUuid &from, const QUuid &to)
{
    auto all = items();
    bool moved = false;
    for (auto &entry : all)
        if (entry.serverID == from) {
            entry.serverID = to;
            moved = true;
        }
    if (!moved)
        return;
    setItems(std::move(all));
    save();
}

void BrowserItemStore::setFromChat(const std::optional<QString> &chatID, const QUuid &id)
{
    update(id, [&](BrowserItem &entry) { entry.fromChat = chatID; });
}

void BrowserItemStore::setOpeningID(const std::optional<QString> &openingID, const QUuid &id)
{
    update(id, [&](BrowserItem &entry) { entry.openingID = openingID; });
}
