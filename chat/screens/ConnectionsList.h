#pragma once

// ConnectionsList: the list of chat connections, every one (the settings page, with notices about
// messages waiting on connections this device doesn't know) or one chat's. Per connection: both
// ends, the direction, its summary, whether the relay service can carry its messages, and the last
// five messages it carried; Pause or Resume, and Remove after a confirmation.

#include "app/model/SessionSelection.h"
#include "chat/connections/ChatConnection.h"
#include "chat/connections/RelayRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

class AppModel;

class ConnectionsList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList notices READ notices NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    // One map per listed connection: "id", "a" and "b" (ConnectionLooks::endLook), "arrow" and
    // "stackedArrow" (side by side, stacked), "arrowLabel", "summary", "warns", "paused",
    // "relayKind", "relayText", "relayHelp" (the relayed line's help tip) and "traffic" (rows of {line, from, to, fromTint, toTint, known,
    // senderServerID, senderSessionID, preview, at, status, statusTone}).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit ConnectionsList(AppModel &app, std::optional<SessionSelection> chat = std::nullopt, QObject *parent = nullptr);

    const std::optional<SessionSelection> chat;

    // The connection's caption: what may pass, "Asks first", and how long it lasts.
    static QString summary(const ChatConnection &connection, const Date &now);
    // The status word of a logged message and its tone ("green", "orange" or "secondary").
    static std::pair<QString, QString> status(const QString &status);
    // "A", "A and B", "A, B and C".
    static QString andList(const QStringList &names);

    QList<ChatConnection> listed() const;
    QStringList notices() const;
    bool isEmpty() const { return listed().isEmpty(); }
    QVariantList rows() const;

    // Pause or Resume.
    Q_INVOKABLE void togglePause(const QString &id);
    // The remove confirmation's message.
    Q_INVOKABLE QString removeMessage(const QString &id) const;
    Q_INVOKABLE void remove(const QString &id);

Q_SIGNALS:
    void changed();

private:
    QString titleOf(const ChatConnection::End &end) const;
    QVariantMap trafficRow(const RelayTraffic &entry, const ChatConnection &connection) const;

    QPointer<AppModel> m_app;
};
