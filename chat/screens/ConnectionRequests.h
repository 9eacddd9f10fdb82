#pragma once

// ConnectionRequests: the banners over the main window: first each message held for the person's
// approval on a connection that asks first (Deny or Allow), then each agent asking to connect its
// chat to another chat, oldest first, named by the asking chat; Dismiss drops the request (and its
// repeats) without telling the daemon; Connect… opens the connect sheet.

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
    // {id, line, text, files} per held message: the from → to line, the message, its attachments'
    // names joined with ", " (empty without attachments).
    Q_PROPERTY(QVariantList asks READ asks NOTIFY changed)

public:
    explicit ConnectionRequests(AppModel &app, QObject *parent = nullptr);

    QVariantList banners() const;
    QVariantList asks() const;
    // Allow or Deny of a held message's banner: every banner of that message goes.
    Q_INVOKABLE void allow(const QString &id);
    Q_INVOKABLE void deny(const QString &id);
    // A chat's name on the connection screens: the title its server lists (when not empty), else
    // the title kept on the first connection end that is this chat (end a before end b), else
    // "New chat".
    static QString chatName(const AppModel &app, const QUuid &serverID, const QString &sessionID);
    // The same without the server's lists: an end's kept title, else "New chat".
    static QString chatNameOfEnds(const AppModel &app, const QUuid &serverID, const QString &sessionID);

    // Drops the banner's request and every other request of the same server and request id.
    Q_INVOKABLE void dismiss(int index);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> m_app;
};
