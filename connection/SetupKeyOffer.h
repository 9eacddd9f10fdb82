#pragma once

// After a set-up run: whether to offer the user's API keys to the server's daemon.

#include "core/ssh/SetupTypes.h"

#include <QList>

class ApiKeyLibrary;

// False without keys in the library or a connected connection; true for no results; false when
// sudo refused the password in any result.
bool shouldOfferApiKeys(const ApiKeyLibrary &library, bool connected, const QList<SetupStepResult> &results);
