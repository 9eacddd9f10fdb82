#pragma once

// Moving a server's chats of an agent from the server's API key to the person's provider plan:
// which chats can move now (and how many are mid-turn and stay), and the keys a chat carries to
// use the plan.

#include "connection/wire/AgentInfo.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct PlanChatsOffer {
    QStringList ready; // chat ids, in the server's list order
    int busy = 0;      // further chats that would qualify but are mid-turn

    // The agent's chats that name none of the plan's variables (every chat of the agent when the
    // plan replaces none); none when no such chat is idle.
    static std::optional<PlanChatsOffer> make(const QString &agentID, const AgentPlan &plan, const QList<SessionInfo> &sessions);
    bool operator==(const PlanChatsOffer &) const = default;
};

// A chat's keys with the plan in place of every variable it replaces: the entries the agent reads
// are kept, the plan's variables dropped, and the first of them (ANTHROPIC_API_KEY when it names
// none) set to "plan:" + the plan's id.
StringMap planChatKeys(const std::optional<StringMap> &keys, const AgentPlan &plan, const AgentInfo &agent);
