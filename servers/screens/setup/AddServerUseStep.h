#pragma once

// The add-server wizard's last page: what the stored server is for, with or without AI agents,
// and the hand-over to its Set Up sheet. It works for the wizard that owns it. Main thread only.

#include "servers/Server.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class AddServerModel;

class AddServerUseStep : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString useHeader READ useHeader NOTIFY changed)
    Q_PROPERTY(bool agentsUnavailable READ agentsUnavailableHere NOTIFY changed)
    Q_PROPERTY(bool withAI READ withAI WRITE setWithAI NOTIFY withAIChanged)

public:
    explicit AddServerUseStep(AddServerModel &wizard);

    // The stored record.
    const std::optional<Server> &addedServer() const { return m_added; }
    void setAddedServer(const Server &server);
    bool withAI() const { return m_withAI; }
    void setWithAI(bool value);

    // True for a stored Windows server while the app carries no daemon for Windows.
    bool agentsUnavailable(const QUuid &serverID) const;
    // Turns the server's AI on when chosen (and its agents can run there), hands it on to Set Up,
    // and ends the wizard.
    void finishUse(const QUuid &serverID);

    QString useHeader() const;
    bool agentsUnavailableHere() const;

Q_SIGNALS:
    void changed();
    void withAIChanged();

private:
    AddServerModel &m_wizard;
    std::optional<Server> m_added;
    bool m_withAI = false;
};
