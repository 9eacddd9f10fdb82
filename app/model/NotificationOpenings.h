#pragma once

// What the app model does with a notification: shows another device's key request, shows a chat
// (connecting and refreshing every server first when no connection lists it), and, for a chat
// notification that arrives while the app is in front, wakes the chat's server. Main thread.

#include <QString>

#include <QCoro/QCoroTask>

class AppModel;

class NotificationOpenings {
public:
    explicit NotificationOpenings(AppModel &app);

    // How long a shown key request waits for the account to sync before it is judged.
    static constexpr int keyRequestSyncSeconds = 20;

    QCoro::Task<void> showKeyRequest(QString requestID);
    QCoro::Task<void> showSession(QString chatID);
    QCoro::Task<void> wakeForPush(QString chatID);

private:
    bool selectListedChat(const QString &chatID);

    AppModel &m_app;
};
