#pragma once

// The relay a server is reached through is not connected: "<name>, the relay this server is
// reached through, isn't connected. Check it first."

#include "core/Errors.h"

#include <QString>

class RelayNeedsAttention : public UserError {
public:
    explicit RelayNeedsAttention(QString name);
    const QString &name() const { return m_name; }

private:
    QString m_name;
};
