#pragma once

// The add-server wizard's first page: the server's name, address, port, user, group and the relay
// it is reached through, and the record a login stores from them. Main thread only.

#include "core/ssh/SshTypes.h"
#include "servers/Server.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class AppModel;

class AddServerDetails : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY changed)
    Q_PROPERTY(int relayIndex READ relayIndex WRITE setRelayIndex NOTIFY changed)
    Q_PROPERTY(QStringList relayNames READ relayNames NOTIFY relaysChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)

public:
    explicit AddServerDetails(QObject *parent = nullptr);

    // The app whose saved servers are the relays to choose from.
    void setApp(AppModel *app);

    QString name() const { return m_name; }
    void setName(const QString &value);
    QString host() const { return m_host; }
    void setHost(const QString &value);
    QString port() const { return m_port; }
    void setPort(const QString &value);
    QString user() const { return m_user; }
    void setUser(const QString &value);
    QString group() const { return m_group; }
    void setGroup(const QString &value);
    const std::optional<QUuid> &viaID() const { return m_viaID; }
    void setViaID(const std::optional<QUuid> &value);
    // The relay picker: "Directly", then every saved server in the store's order.
    QStringList relayNames() const;
    int relayIndex() const;
    void setRelayIndex(int index);

    bool canContinue() const;
    QString serverName() const;
    // The address trimmed of white space, and the port to connect to (22 when the text is no port).
    QString trimmedHost() const;
    quint16 portNumber() const;
    // The record a login stores: a new id, the name, the trimmed address, the port (22 when the
    // text is no port), the user as typed, the trimmed group, the relay, the pinned identity, now,
    // and AI off.
    Server makeServer(const HostIdentity &identity) const;

Q_SIGNALS:
    void changed();
    void relaysChanged();

private:
    void setText(QString &member, const QString &value);

    QPointer<AppModel> m_app;
    QString m_name;
    QString m_host;
    QString m_port = QStringLiteral("22");
    QString m_user;
    QString m_group;
    std::optional<QUuid> m_viaID;
};
