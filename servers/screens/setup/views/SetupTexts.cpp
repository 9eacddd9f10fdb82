/*
 * Lets QML call the fingerprint rule that AddServerRules holds.
 */
#include "servers/screens/setup/views/SetupTexts.h"

#include "servers/screens/setup/AddServerRules.h"

QStringList SetupTexts::fingerprintHalves(const QString &fingerprint) const
{
    return AddServerRules::fingerprintHalves(fingerprint);
}
