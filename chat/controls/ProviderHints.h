#pragma once

// The words for an agent that still needs a plan or key, and the key providers an "opencode" chat
// could still add.

#include "agents/KeyProviders.h"
#include "connection/wire/AgentInfo.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// "Needs a Claude plan or key", "Needs a OpenAI key": the hint under an agent that needs a credential.
QString planOrKeyHint(const AgentInfo &agent);

struct MoreProvider {
    KeyProvider provider;
    bool hasKeys = false;
    bool operator==(const MoreProvider &) const = default;
};

// The known key providers that none of the group names stands for, those with keys first.
QList<MoreProvider> moreProviders(const QSet<QString> &excluding, const std::function<bool(const QString &)> &hasKeys);
