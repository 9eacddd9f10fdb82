#pragma once

// The words of the card that asks the person to connect an agent: its title, the line under it,
// the main button (a plan sign-in or adding an API key) and the second button.

#include "connection/wire/AgentInfo.h"

#include <QString>

#include <optional>

struct ConnectAgentWords {
    QString title;
    QString line;
    QString primary;
    std::optional<QString> secondary;
    bool signsIn = false;

    static ConnectAgentWords make(const AgentInfo &agent);
    bool operator==(const ConnectAgentWords &) const = default;
};
