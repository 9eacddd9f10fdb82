#pragma once

#include "core/Date.h"
#include "core/Errors.h"

#include <QString>

#include <optional>

// The public record of one of the user's provider API keys. The secret value itself lives only
// in this device's key vault, under the key's fingerprint.
struct ApiKey {
    QString fingerprint;
    QString label;
    // The environment variable the key is for, such as ANTHROPIC_API_KEY.
    QString envName;
    QString last4;
    Date addedAt;
    // The variable the key was last moved away from.
    std::optional<QString> movedFrom;

    bool operator==(const ApiKey &) const = default;
};

// A chosen key whose secret this device no longer holds.
class ApiKeyMissing : public UserError {
public:
    ApiKeyMissing() : UserError(QStringLiteral("This device no longer has that API key.")) {}
};
