#include "files/FilesItemStore.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Log.h"

#include <QSet>

#include <algorithm>

FilesItemStore::FilesItemStore(QString url, QObject *parent) : QObject(parent), m_file(std::move(url))
{
    load();
}

QString FilesItemStore::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/files.json");
}

void FilesItemStore::load()
{
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        m_items = json::readList<FilesItem>(json::parse(*data), "files views");
    } catch (const DecodeError &) {
        // All or nothing: the list starts empty and the file is kept aside before it is replaced.
        m_file.markUnreadable();
    }
}

void FilesItemStore::setItems(QList<FilesItem> items)
{
    if (items == m_items)
        return;
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

std::optional<FilesItem> FilesItemStore::item(const std::optional<QUuid> &id) const
{
    if (!id)
        return std::nullopt;
    for (const auto &view : m_items)
        if (view.id == *id)
            return view;
    return std::nullopt;
}

QList<FilesItem> FilesItemStore::items(const QUuid &serverID) const
{
    QList<FilesItem> out;
    for (const auto &view : m_items)
        if (view.serverID == serverID)
            out << view;
    std::stable_sort(out.begin(), out.end(), [](const FilesItem &a, const FilesItem &b) { return a.createdAt < b.createdAt; });
    return out;
}

FilesItem FilesItemStore::add(const QUuid &serverID)
{
    QSet<QString> taken;
    for (const auto &view : m_items)
        if (view.serverID == serverID)
            taken.insert(view.name);
    QString name = QStringLiteral("Files");
    for (int n = 2; taken.contains(name); ++n)
        name = QStringLiteral("Files %1").arg(n);
    FilesItem view;
    view.id = QUuid::createUuid();
    view.serverID = serverID;
    view.name = name;
    view.left = FilesPlace{FileLocation::thisDevice(), std::nullopt, std::nullopt};
    view.right = FilesPlace{FileLocation::server(serverID), std::nullopt, std::nullopt};
    view.createdAt = Clock::current().now();
    auto items = m_items;
    items << view;
    setItems(std::move(items));
    save();
    return view;
}

void FilesItemStore::remove(const QUuid &id)
{
    auto items = m_items;
    items.removeIf([&](const FilesItem &view) { return view.id == id; });
    setItems(std::move(items));
    save();
}

void FilesItemStore::removeServer(const QUuid &serverID)
{
    auto items = m_items;
    if (items.removeIf([&](const FilesItem &view) { return view.serverID == serverID; }) == 0)
        return;
    setItems(std::move(items));
    save();
}

void FilesItemStore::moveServer(const QUuid &from, const QUuid &to)
{
    auto items = m_items;
    bool moved = false;
    for (auto &view : items) {
        if (view.serverID != from)
            continue;
        moved = true;
        view.serverID = to;
        for (FilesPlace *place : {&view.left, &view.right})
            if (place->location.isServer(from))
                place->location = FileLocation::server(to);
    }
    if (!moved)
        return;
    setItems(std::move(items));
    save();
}

void FilesItemStore::update(const QUuid &id, const std::function<void(FilesItem &)> &change)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id != id)
            continue;
        FilesItem changed = m_items.at(i);
        change(changed);
        if (changed == m_items.at(i))
            return;
        auto items = m_items;
        items[i] = changed;
        setItems(std::move(items));
        save();
        return;
    }
}

void FilesItemStore::setFromChat(const QUuid &id, const std::optional<QString> &chatID)
{
    update(id, [&](FilesItem &view) { view.fromChat = chatID; });
}

void FilesItemStore::setOpeningID(const QUuid &id, const std::optional<QString> &openingID)
{
    update(id, [&](FilesItem &view) { view.openingID = openingID; });
}

void FilesItemStore::save()
{
    try {
        m_file.write(json::compact(json::writeList(m_items)));
    } catch (const std::exception &error) {
        qCCritical(lcFiles, "Couldn't save the Files items: %s", qUtf8Printable(errorText(error)));
    }
}
