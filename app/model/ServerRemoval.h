#pragma once

// Changing which servers this device knows: renaming, deleting at the user's request, dropping all
// that is kept about one server, forgetting every server, and taking in the account's server
// records (new, changed, or in place of a server saved here under another id).
//
// The record leaves servers.json first: when the file cannot be written, nothing else about the
// server is torn down and the failure reaches the caller.

#include "app/model/AppModel.h"

class ServerRemoval {
public:
    explicit ServerRemoval(AppModel &app);

    void renameServer(const QUuid &serverID, const QString &name);
    void deleteServer(const QUuid &serverID);
    void dropServerState(const QUuid &serverID);
    void forgetAllServers();
    void forgetAccountData();
    void applySyncedServer(const Server &server);
    void replaceServer(const Server &old, const Server &replacement);

    // Whether two records differ in how the server is reached: its address, relay or pinned key.
    static bool reachDiffers(const Server &a, const Server &b);

private:
    // Removes the record and writes servers.json; on failure the list is as it was and the
    // failure is thrown.
    void removeRecord(const QUuid &serverID);
    // Everything of the server but its record: the link, the window's selections of it, its Files
    // views, pages, pane openings, running forwards and the name pushes give it.
    void tearDown(const QUuid &serverID);

    AppModel &m_app;
};
