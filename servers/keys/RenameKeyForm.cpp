#include "servers/keys/RenameKeyForm.h"

#include "servers/ConnectionErrors.h"
#include "servers/SshKeyLibrary.h"

RenameKeyForm::RenameKeyForm(SshKeyLibrary *library, ManagedKey key, QObject *parent)
    : QObject(parent), m_library(library), m_key(std::move(key)), m_name(m_key.name)
{
}

void RenameKeyForm::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void RenameKeyForm::rename()
{
    if (!m_library || !canRename())
        return;
    try {
        m_key = m_library->rename(m_key, m_name);
    } catch (const std::exception &error) {
        m_problem = describeConnectionError(error);
        Q_EMIT changed();
        return;
    }
    m_problem.clear();
    Q_EMIT changed();
    Q_EMIT finished();
}
