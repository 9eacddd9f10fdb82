#pragma once

// A request to sign a server's agent in with the user's own provider plan, as any view raises it.

#include "connection/wire/AgentInfo.h"

#include <QUuid>

#include <functional>

struct PlanSignInRequest {
    // Fresh for every request: a new request replaces the sheet of an older one.
    QUuid id;
    QUuid serverID;
    AgentInfo agent;
    AgentPlan plan;
    // Runs once, on the main thread, when the daemon confirms the sign-in.
    std::function<void()> onSignedIn;
};
