#pragma once

// Carrying the user's API key removals and moves over to a server's daemon: keys the user removed
// are deleted from the daemon, and a key moved to another variable is put under its new name and
// then taken from its old one (that name only), so that a failure half-way never loses it. A background repair, run after each greeting and whenever the key
// library says what servers hold may have changed: no failure reaches anyone.

#include <QCoro/QCoroTask>

#include <QUuid>

class AppModel;

class ServerApiKeySync {
public:
    explicit ServerApiKeySync(AppModel &app);

    QCoro::Task<void> run(QUuid serverID);

private:
    AppModel &m_app;
};
