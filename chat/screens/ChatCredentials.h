#pragma once

// The credential a chat's agent uses for each of its API-key variables: the pickers of the Chat
// Settings sheet with their entries, hint, plan button and footer, carrying out a choice, and the
// short label the composer's credential button shows.

#include "connection/wire/AgentInfo.h"
#include "connection/wire/CredentialList.h"
#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class ApiKeyLibrary;
class ServerConnection;
class SessionModel;

namespace ChatCredentials {

// One entry of a variable's picker: the value it stands for (none: the server's default) and its text.
struct Entry {
    std::optional<QString> value;
    QString text;
    bool operator==(const Entry &) const = default;
};

// One picker: its variable, label, entries and the chat's current value.
struct Picker {
    QString name;
    QString label;
    QList<Entry> entries;
    std::optional<QString> selected;
    bool operator==(const Picker &) const = default;
};

// The variables that get a picker, in order: the first candidate, and any other this device holds
// a key for, the chat names, or the agent's plan stands in for first.
QStringList credentialRowNames(const SessionInfo &info, const std::optional<AgentInfo> &agent, const ApiKeyLibrary &library);
// "Default (<label>)" for the server's first default key among `names` when this device holds it,
// else "The server's default".
QString defaultKeyLabel(const QStringList &names, const QList<CredentialList::ServerKey> &serverKeys,
                        const ApiKeyLibrary &library);
QString offDeviceKeyLabel(const QString &fingerprint, const QList<CredentialList::ServerKey> &serverKeys);
// "Your <plan> works with <agents> chats", for a chat whose agent has no plan of its own; none
// when no listed agent's plan is signed in.
std::optional<QString> planShareHint(const QList<AgentInfo> &agents, const std::optional<AgentInfo> &agent);
QString credentialFooter(const SessionInfo &info);
// "ChatGPT plan", "Claude plan" or "Your plan" for a "plan:" value.
QString planValueLabel(const QString &value);
// The chat's pickers; empty when the section is left out (custom provider, or no variable).
QList<Picker> pickers(const SessionInfo &info, const std::optional<AgentInfo> &agent, const ApiKeyLibrary &library,
                      const QList<CredentialList::ServerKey> &serverKeys);
// The short name of the chat's credential for the composer: of the entry with the smallest
// variable name. None when the chat names no key.
std::optional<QString> chatCredentialLabel(const SessionInfo &info, const ApiKeyLibrary &library);

// Carries out one choice for the chat: `value` none for the server's default, a fingerprint of
// this device's keys (put on the server first), or a "plan:" value; `name` the variable.
QCoro::Task<void> applyCredentialChoice(SessionModel &model, ServerConnection &connection, const ApiKeyLibrary &library,
                                        std::optional<QString> value, QString name);

} // namespace ChatCredentials
