#pragma once

// Erasing what this device keeps of the user's servers and synced data, when it leaves the account
// or the user resets it: every daemon is told this device takes no more pushes, forwards and the
// tunnel stop, the window's selections and sheets clear, and the servers, passwords, API keys,
// keys held elsewhere, snippets, forwards, chat connections, looks, notice dismissals, recent
// chats and everything kept for ids that are no longer saved servers go. This device's own keys
// and push registration stay.
//
// Account sync is signed out on this device and the API keys' removal records are cleared before
// the keys go, so erasing here never deletes anything from the account or from servers.

#include <QCoro/QCoroTask>

class AppModel;

class LocalErase {
public:
    explicit LocalErase(AppModel &app);

    // Never fails: a step that fails is passed over and the others run.
    QCoro::Task<void> eraseLocalData();

private:
    // Files views, pages and pane openings of ids that are not saved servers.
    void dropUnsavedServersData();

    AppModel &m_app;
};
