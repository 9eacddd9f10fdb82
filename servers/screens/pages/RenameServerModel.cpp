/*
 * Copies the server's current name into m_name when bound, lets setName() edit that copy, and
 * hands it to the app in rename().
 */
#include "servers/screens/pages/RenameServerModel.h"

#include "app/model/AppModel.h"
#include "servers/screens/pages/GroupChoices.h"

RenameServerModel::RenameServerModel(QObject *parent) : ServerSettingsSection(parent) {}

void RenameServerModel::bound()
{
    if (const auto record = server())
        m_name = record->name;
}

void RenameServerModel::setName(const QString &value)
{
    if (m_name == value)
        return;
    m_name = value;
    Q_EMIT changed();
}

QString RenameServerModel::host() const
{
    const auto record = server();
    return record ? record->host : QString();
}

bool RenameServerModel::canRename() const
{
    return !GroupChoices::trimmedName(m_name).isEmpty();
}

void RenameServerModel::rename()
{
    // The text goes on untrimmed, as canRename() trims only for its own test. done() is emitted
    // even without an app.
    if (app())
        app()->renameServer(serverID(), m_name);
    Q_EMIT done();
}
