/*
 * Adds to the stored list of files views the changes that concern a server: creating a view,
 * dropping a server's views and handing them to another server. New and moved views are edited in
 * a copy of the list, which is set back and then saved. Removing or moving for a server without
 * views returns before the save.
 */
#include "files/FilesItemStore.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Log.h"

#include <QSet>

FilesItemStore::FilesItemStore(QString url, QObject *parent) : ServerItemStore(std::move(url), "Files views", lcFiles(), parent)
{}

QString FilesItemStore::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/files.json");
}

FilesItem FilesItemStore::add(const QUuid &serverID)
{
    QSet<QString> taken;
    for (const auto &view : items())
        if (view.serverID == serverID)
            taken.insert(view.name);
    QString name = QStringLiteral("Files");
    // The lowest free number wins, so gaps are refilled: with "Files" and "Files 3" taken, the new
    // view is "Files 2". Views of other servers do not count.
    for (int n = 2; taken.contains(name); ++n)
        name = QStringLiteral("Files %1").arg(n);
    FilesItem view;
    view.id = QUuid::createUuid();
    view.serverID = serverID;
    view.name = name;
    view.left = FilesPlace{FileLocation::thisDevice(), std::nullopt, std::nullopt};
    view.right = FilesPlace{FileLocation::server(serverID), std::nullopt, std::nullopt};
    view.createdAt = Clock::current().now();
    auto all = items();
    all << view;
    setItems(std::move(all));
    save();
    return view;
}

void FilesItemStore::removeServer(const QUuid &serverID)
{
    if (removeWhere([&](const FilesItem &view) { return view.serverID == serverID; }) == 0)
        return;
    save();
}

void FilesItemStore::moveServer(const QUuid &from, const QUuid &to)
{
    auto all = items();
    bool moved = false;
    for (auto &view : all) {
        if (view.serverID != from)
            continue;
        moved = true;
        view.serverID = to;
        // The view's owner and its panes' locations are separate values. A pane showing this
        // device keeps its location, and paths and sorts are left as they were.
        for (FilesPlace *place : {&view.left, &view.right})
            if (place->location.isServer(from))
                place->location = FileLocation::server(to);
    }
    if (!moved)
        return;
    // save() is handed no list, so the edited copy has to be set first.
    setItems(std::move(all));
    save();
}

void FilesItemStore::setFromChat(const QUuid &id, const std::optional<QString> &chatID)
{
    update(id, [&](FilesItem &view) { view.fromChat = chatID; });
}

void FilesItemStore::setOpeningID(const QUuid &id, const std::optional<QString> &openingID)
{
    update(id, [&](FilesItem &view) { view.openingID = openingID; });
}
