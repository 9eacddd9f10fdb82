/*
 * Turns "expanded" into membership of a set held by the app model, and back. Folded groups,
 * collapsed servers and folded chat openings are sets of what is closed, so the flag is negated
 * for them; archives and forwards are sets of what is open, so it goes in as it is. A getter and
 * its setter must keep the same sense, or a fold would read back reversed.
 */
#include "app/sidebar/SidebarFolding.h"

#include "app/model/AppModel.h"
#include "app/model/GroupFolding.h"
#include "core/Json.h"

namespace SidebarFolding {

namespace {

// Works on its own copy, so the app model's set stays as it was until a setter receives the
// result. Inserting a key already there or removing an absent one gives back an equal set.
template <typename Set, typename Key>
Set changed(Set set, const Key &key, bool present)
{
    if (present)
        set.insert(key);
    else
        set.remove(key);
    return set;
}

} // namespace

bool groupExpanded(const AppModel &app, const QString &group)
{
    return !app.folding().folded().contains(group);
}

void setGroupExpanded(AppModel &app, const QString &group, bool expanded)
{
    app.folding().setFolded(group, !expanded);
}

void toggleGroup(AppModel &app, const QString &group)
{
    app.folding().setFolded(group, !app.folding().folded().contains(group));
}

bool serverExpanded(const AppModel &app, const QUuid &serverID)
{
    return !app.collapsedServers().contains(serverID);
}

void setServerExpanded(AppModel &app, const QUuid &serverID, bool expanded)
{
    app.setCollapsedServers(changed(app.collapsedServers(), serverID, !expanded));
}

bool archivedExpanded(const AppModel &app, const QUuid &serverID)
{
    return app.openArchives().contains(serverID);
}

void setArchivedExpanded(AppModel &app, const QUuid &serverID, bool expanded)
{
    app.setOpenArchives(changed(app.openArchives(), serverID, expanded));
}

bool forwardsExpanded(const AppModel &app, const QUuid &serverID)
{
    return app.openForwards().contains(serverID);
}

void setForwardsExpanded(AppModel &app, const QUuid &serverID, bool expanded)
{
    app.setOpenForwards(changed(app.openForwards(), serverID, expanded));
}

QString chatOpeningsKey(const QUuid &serverID, const QString &chatID)
{
    return uuidText(serverID) + QLatin1Char('/') + chatID;
}

bool openingsExpanded(const AppModel &app, const QUuid &serverID, const QString &chatID)
{
    return !app.foldedChatOpenings().contains(chatOpeningsKey(serverID, chatID));
}

void setOpeningsExpanded(AppModel &app, const QUuid &serverID, const QString &chatID, bool expanded)
{
    app.setFoldedChatOpenings(changed(app.foldedChatOpenings(), chatOpeningsKey(serverID, chatID), !expanded));
}

} // namespace SidebarFolding
