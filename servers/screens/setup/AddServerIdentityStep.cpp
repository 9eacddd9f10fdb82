#include "servers/screens/setup/AddServerIdentityStep.h"

#include "servers/screens/setup/AddServerRules.h"

AddServerIdentityStep::AddServerIdentityStep(QObject *parent) : QObject(parent) {}

void AddServerIdentityStep::setIdentity(const HostIdentity &identity)
{
    m_identity = identity;
    Q_EMIT changed();
}

QString AddServerIdentityStep::fingerprint() const
{
    return m_identity ? m_identity->fingerprint : QString();
}

QString AddServerIdentityStep::keyType() const
{
    return m_identity ? m_identity->keyType : QString();
}

QString AddServerIdentityStep::checkCommand() const
{
    return m_identity ? AddServerRules::checkCommand(m_identity->keyType) : QString();
}
