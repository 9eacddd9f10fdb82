/*
 * Passes the fingerprint to the add-server rules and returns their result unchanged.
 */
#include "servers/setup/views/SetupTexts.h"

#include "servers/setup/AddServerRules.h"

QStringList SetupTexts::fingerprintHalves(const QString &fingerprint) const
{
    return AddServerRules::fingerprintHalves(fingerprint);
}
