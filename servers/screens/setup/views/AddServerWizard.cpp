/*
 * Passes the base model's added signal on with the id as text, and looks up the engine's app model
 * once QML has finished building the object.
 */
#include "servers/screens/setup/views/AddServerWizard.h"

#include "core/Json.h"
#include "servers/views/EngineApp.h"

AddServerWizard::AddServerWizard(QObject *parent) : AddServerModel(parent)
{
    connect(this, &AddServerModel::added, this, [this](const QUuid &serverID) { Q_EMIT addedServer(uuidText(serverID)); });
}

void AddServerWizard::componentComplete()
{
    // An app model set earlier wins over the engine's.
    if (!app())
        setApp(EngineApp::of(this));
}
