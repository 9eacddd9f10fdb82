#pragma once

// A request to move a chat to another agent in place, carrying it out against the chat's server,
// parking it on the chat until the agent is connected, and the texts of its confirmation dialog.

#include "app/model/SessionSelection.h"
#include "chat/screens/AgentSwitchKeys.h"
#include "core/Errors.h"
#include "connection/wire/AgentInfo.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;
class ApiKeyLibrary;
class SessionModel;

// Thrown by AgentSwitch::perform when the switch waits on the chat until its agent is connected.
class AgentNeedsConnecting : public UserError {
public:
    AgentNeedsConnecting() : UserError(QStringLiteral("The switch finishes once it's connected.")) {}
};

// The switch could not be kept, because the chat is neither open nor listed on its server.
class AgentSwitchNotKept : public UserError {
public:
    explicit AgentSwitchNotKept(const QString &agentName)
        : UserError(QStringLiteral("%1 isn't connected on this server yet, and Vantle couldn't keep the switch for later: "
                                   "the server no longer lists this chat.")
                        .arg(agentName))
    {}
};

struct AgentSwitch {
    SessionSelection selection;
    AgentInfo agent;
    StringMap config;
    std::optional<QString> modelName;
    std::optional<AgentSwitchKeys::Way> way;

    bool operator==(const AgentSwitch &) const = default;

    // The chat id, "/", the agent id, "/" and the config pairs sorted by option id, written
    // [("id", "value"), ...].
    QString id() const;

    AgentSwitchKeys::Choice keyChoice(AppModel &app) const;
    // Sends "session.set_agent" with the keys of the chosen or usable way. Throws
    // AgentNeedsConnecting when the switch was parked on the chat, AgentSwitchNotKept when it
    // needed parking and there was no chat to park it on, else the request's error.
    QCoro::Task<void> perform(AppModel &app) const;
    // Parks a copy without its way on the chat (the chat's model, made from the listed chat when
    // none is open), to run once the agent's sign-in or key arrives. False when there was no chat.
    bool deferUntilConnected(SessionModel *model, AppModel &app) const;
};

size_t qHash(const AgentSwitch &value, size_t seed = 0) noexcept;

// The texts and buttons of the agent-switch confirmation for a pending switch and its choice.
struct AgentSwitchPrompt {
    struct Button {
        enum class Does { chooseWay, performUnchanged, cancel };
        QString title;
        Does does = Does::cancel;
        std::optional<AgentSwitchKeys::Way> way; // chooseWay
        bool operator==(const Button &) const = default;
    };
    QString title;
    QString message;
    QList<Button> buttons;

    // `choice` is none while no choice was worked out; `library` gives the key button's verb.
    static AgentSwitchPrompt make(const std::optional<AgentSwitch> &pending, const std::optional<AgentSwitchKeys::Choice> &choice,
                                  const ApiKeyLibrary &library);
    // "Use a/an <provider> Key…" when this device holds a key for one of the agent's variables,
    // else "Add a/an <provider> Key".
    static QString keyButtonTitle(const AgentInfo &agent, const ApiKeyLibrary &library);
};
