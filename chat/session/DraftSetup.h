// DraftSetup: making a draft chat, which exists only on this device, ready to be sent.
#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>

struct AgentInfo;
struct ChatDefaults;
struct SessionInfo;
class SessionConnection;
class SessionModel;

// A draft starts from the server's saved choices and is made ready from what the server reports:
// an installed agent, the keys that agent reads and the server holds, the server's home folder
// and the agent's options. It changes only its own state; nothing here sends a chat request.
class DraftSetup {
public:
    explicit DraftSetup(SessionModel &model);
    Q_DISABLE_COPY_MOVE(DraftSetup)

    // The summary of a new draft: a fresh id, the saved agent, permission mode and folder (else
    // the server's home folder), and the saved keys the agent reads.
    static SessionInfo draftInfo(SessionConnection *connection, const std::optional<ChatDefaults> &defaults);

    // The agent options chosen for the draft, sent when the chat is made.
    QMap<QString, QString> draftConfig;

    // Makes a new draft ready from its server. Nothing for a live chat or without a connection.
    QCoro::Task<void> prepareDraft();
    // A draft's new agent with the options chosen for it; nothing for a live chat.
    QCoro::Task<void> chooseDraftAgent(AgentInfo agent, QMap<QString, QString> config);
    // A draft without keys takes the key choice this server's chats use for its agent.
    void adoptServerKeys();
    // Reads the draft agent's options again, keeping each remembered value that is one of the
    // option's choices. A failed read only logs.
    QCoro::Task<void> loadDraftOptions();
    // Keeps only the draft's keys the server holds (and plan choices); a failed list keeps all.
    QCoro::Task<void> pruneDraftKeys();

private:
    SessionModel &m_model;
};
