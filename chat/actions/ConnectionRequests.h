#pragma once

// ConnectionRequests: the banners over the main window for agents that ask to connect their chat
// to another chat. One banner per waiting request, oldest first, named by the asking chat; Dismiss
// drops the request (and its repeats) without telling the daemon; Connect… opens the connect sheet.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

class AppModel;

class ConnectionRequests : public QObject {
    Q_OBJECT
    // {serverID, sessionID, requestID, title, reason} per waiting request.
    Q_PROPERTY(QVariantList banners READ banners NOTIFY changed)

public:
    explicit ConnectionRequests(AppModel &app, QObject *parent = nullptr);

    QVariantList banners() const;
    // A chat's name on the connection screens: the title its server lists (when not empty), else
    // the title kept on the first connection end that is this chat (end a before end b), else
    // "New chat".
    static QString chatName(const AppModel &app, const QUuid &serverID, const QString &sessionID);

    // Drops the banner's request and every other request of the same server and request id.
    Q_INVOKABLE void dismiss(int index);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> m_app;
};
