#include "browser/BrowserItemStore.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Log.h"

#include <QJsonArray>

#include <algorithm>

BrowserItemStore::BrowserItemStore(QString url, QObject *parent) : QObject(parent), m_file(std::move(url))
{
    load();
}

QString BrowserItemStore::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/browser.json");
}

void BrowserItemStore::load()
{
    const auto data = m_file.read();
    if (!data)
        return;
    // An entry that does not read is skipped; the file is then kept aside before it is
    // replaced, so nothing the next write drops is lost for good.
    try {
        const QJsonArray entries = json::array(json::parse(*data), "browser entries");
        for (const auto &value : entries) {
            try {
                m_items << BrowserItem::fromJson(value);
            } catch (const DecodeError &error) {
                qCWarning(lcBrowser, "skipped a browser entry: %s", qUtf8Printable(errorText(error)));
                m_file.markUnreadable();
            }
        }
    } catch (const DecodeError &) {
        m_file.markUnreadable();
    }
}

void BrowserItemStore::setItems(QList<BrowserItem> items)
{
    if (items == m_items)
        return;
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

std::optional<BrowserItem> BrowserItemStore::item(const std::optional<QUuid> &id) const
{
    if (!id)
        return std::nullopt;
    for (const auto &entry : m_items)
        if (entry.id == *id)
            return entry;
    return std::nullopt;
}

QList<BrowserItem> BrowserItemStore::items(const QUuid &serverID) const
{
    QList<BrowserItem> out;
    for (const auto &entry : m_items)
        if (entry.serverID == serverID)
            out << entry;
    std::stable_sort(out.begin(), out.end(), [](const BrowserItem &a, const BrowserItem &b) { return a.createdAt < b.createdAt; });
    return out;
}

BrowserItem BrowserItemStore::open(const BrowserItem::Kind &kind, const QUuid &serverID, const std::optional<QString> &fromChat)
{
    if (fromChat)
        for (const auto &entry : m_items)
            if (entry.serverID == serverID && entry.kind == kind && entry.fromChat == fromChat)
                return entry;
    BrowserItem entry{QUuid::createUuid(), serverID, kind, Clock::current().now(), fromChat, std::nullopt, std::nullopt};
    auto items = m_items;
    items << entry;
    setItems(std::move(items));
    save();
    return entry;
}

void BrowserItemStore::update(const QUuid &id, const std::function<void(BrowserItem &)> &edit)
{
    change(id, edit);
}

void BrowserItemStore::remove(const QUuid &id)
{
    auto items = m_items;
    items.removeIf([&](const BrowserItem &entry) { return entry.id == id; });
    setItems(std::move(items));
    save();
}

void BrowserItemStore::removeServer(const QUuid &serverID)
{
    auto items = m_items;
    items.removeIf([&](const BrowserItem &entry) { return entry.serverID == serverID; });
    setItems(std::move(items));
    save();
}

void BrowserItemStore::moveServer(const QUuid &from, const QUuid &to)
{
    auto items = m_items;
    bool moved = false;
    for (auto &entry : items)
        if (entry.serverID == from) {
            entry.serverID = to;
            moved = true;
        }
    if (!moved)
        return;
    setItems(std::move(items));
    save();
}

void BrowserItemStore::change(const QUuid &id, const std::function<void(BrowserItem &)> &edit)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id != id)
            continue;
        BrowserItem changed = m_items.at(i);
        edit(changed);
        if (changed == m_items.at(i))
            return;
        auto items = m_items;
        items[i] = changed;
        setItems(std::move(items));
        save();
        return;
    }
}

void BrowserItemStore::setFromChat(const std::optional<QString> &chatID, const QUuid &id)
{
    change(id, [&](BrowserItem &entry) { entry.fromChat = chatID; });
}

void BrowserItemStore::setOpeningID(const std::optional<QString> &openingID, const QUuid &id)
{
    change(id, [&](BrowserItem &entry) { entry.openingID = openingID; });
}

void BrowserItemStore::save()
{
    try {
        m_file.write(json::compact(json::writeList(m_items)));
    } catch (const std::exception &error) {
        qCCritical(lcBrowser, "couldn't save browser items: %s", qUtf8Printable(errorText(error)));
    }
}
