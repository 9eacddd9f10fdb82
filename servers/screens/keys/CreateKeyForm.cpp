/*
 * Collects a name and has the key library generate the key, ending in finished() or a problem
 * line.
 */
#include "servers/screens/keys/CreateKeyForm.h"

#include "servers/ConnectionErrors.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/KeyTexts.h"

CreateKeyForm::CreateKeyForm(SshKeyLibrary *library, QString deviceName, QObject *parent)
    : QObject(parent), m_library(library), m_deviceName(std::move(deviceName))
{}

void CreateKeyForm::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void CreateKeyForm::create()
{
    if (!m_library)
        return;
    try {
        // A failure is thrown, so finished() is reached only once the key exists; on error the
        // typed name stays for another try.
        m_library->generate(keytexts::newKeyName(m_name, m_deviceName), false);
    } catch (const std::exception &error) {
        m_problem = describeConnectionError(error);
        Q_EMIT changed();
        return;
    }
    Q_EMIT finished();
}
