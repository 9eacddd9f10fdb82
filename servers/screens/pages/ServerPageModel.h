#pragma once

// A server's page as its views read it: the toolbar (the name renamed in place, its address, Set
// Up, New Chat, New Terminal and Files with when each is offered and their help texts), the
// "Connection" and "This device" sections, and the group picker. Every value is read from the
// saved record and the server's connection when asked for; one change signal follows them.

#include "servers/screens/pages/ConnectionSection.h"
#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>
#include <QStringList>

class ServerPageModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    // The toolbar.
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool setUpShown READ setUpShown NOTIFY changed)
    Q_PROPERTY(QString setUpHelp READ setUpHelp NOTIFY changed)
    Q_PROPERTY(bool newChatEnabled READ newChatEnabled NOTIFY changed)
    Q_PROPERTY(QString newChatHelp READ newChatHelp NOTIFY changed)
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    Q_PROPERTY(QString terminalHelp READ terminalHelp NOTIFY changed)
    Q_PROPERTY(QString filesHelp READ filesHelp NOTIFY changed)
    // Which sections show: "Installed by Vantle" only while connected.
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    // "Connection".
    Q_PROPERTY(QString reachThrough READ reachThrough NOTIFY changed)
    Q_PROPERTY(bool resting READ resting NOTIFY changed)
    Q_PROPERTY(QString restingValue READ restingValue NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
    Q_PROPERTY(bool identityChanged READ identityChanged NOTIFY changed)
    // "This device": the notice about the login just made, and the login status, one of
    // "password", "key", "localNetwork", "refused", "refusingNetwork", "reconnecting",
    // "notConnected", with its sentence and, while the state is failed, the failure's.
    Q_PROPERTY(QString loginNotice READ loginNotice NOTIFY changed)
    Q_PROPERTY(QString loginStatus READ loginStatus NOTIFY changed)
    Q_PROPERTY(QString loginStatusText READ loginStatusText NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // The group picker: the current group and the groups offered.
    Q_PROPERTY(QString group READ group NOTIFY changed)
    Q_PROPERTY(QStringList groups READ groups NOTIFY changed)
    Q_PROPERTY(QString newGroupTag READ newGroupTag CONSTANT)

public:
    explicit ServerPageModel(QObject *parent = nullptr);

    bool exists() const;
    QString address() const;
    bool setUpShown() const;
    QString setUpHelp() const;
    bool newChatEnabled() const;
    QString newChatHelp() const;
    bool linked() const;
    QString terminalHelp() const;
    QString filesHelp() const;
    bool connected() const;
    QString reachThrough() const;
    bool resting() const;
    QString restingValue() const;
    QString fingerprint() const;
    bool identityChanged() const;
    QString loginNotice() const;
    ConnectionSection::LoginStatus loginStatusKind() const;
    QString loginStatus() const;
    QString loginStatusText() const;
    QString failure() const;
    QString group() const;
    QStringList groups() const;
    QString newGroupTag() const;

    // The title's rename: trimmed; an empty or unchanged name keeps the record.
    Q_INVOKABLE void rename(const QString &name);
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void newTerminal();
    Q_INVOKABLE void showFiles();
    // "Check Its Identity…": the main window checks the server's host identity.
    Q_INVOKABLE void checkIdentity();
    // "Try Now": connects although the server refused the last attempt.
    Q_INVOKABLE void tryNow();
    // Moves the server into a group ("" for none); the reserved tag changes nothing.
    Q_INVOKABLE void moveToGroup(const QString &group);
    // The "New Group" alert's "Move": the typed name trimmed of spaces and tabs.
    Q_INVOKABLE void moveToNewGroup(const QString &typed);
    // The "Resting" row's age is read again.
    Q_INVOKABLE void tick() { Q_EMIT changed(); }

protected:
    void bound() override;

private:
    // Asks the daemon for its custom provider on each entry into the connected state.
    void followState();
    bool m_wasConnected = false;
};
