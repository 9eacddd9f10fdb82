/*
 * Holds the set-up model for the current server id and replaces it when the id changes. Values set
 * while QML is still building the object are only stored; componentComplete() then makes one model
 * from all of them.
 */
#include "servers/screens/setup/views/SetupServerSheetModel.h"

#include "app/model/AppModel.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QUuid>

SetupServerSheetModel::SetupServerSheetModel(QObject *parent) : QObject(parent) {}

SetupServerSheetModel::~SetupServerSheetModel() = default;

void SetupServerSheetModel::setServerID(const QString &id)
{
    if (id == m_serverID)
        return;
    m_serverID = id;
    // remake() emits modelChanged(), which is also the notify signal of serverID.
    remake();
}

void SetupServerSheetModel::setChosen(const QStringList &chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    Q_EMIT chosenChanged();
    // Without a model the list just waits in m_chosen, which remake() passes to the next one.
    if (m_model)
        m_model->setChosen(chosen);
}

void SetupServerSheetModel::componentComplete()
{
    m_complete = true;
    remake();
}

void SetupServerSheetModel::remake()
{
    if (!m_complete)
        return;
    AppModel *app = EngineApp::of(this);
    // Text that isn't a valid UUID gives a null id, which leaves the sheet without a model, as
    // does an id the store doesn't know.
    const QUuid id(m_serverID);
    std::unique_ptr<SetupServerModel> old = std::move(m_model);
    if (app && !id.isNull() && app->store().server(id)) {
        m_model = std::make_unique<SetupServerModel>(*app, id, m_chosen);
        m_model->startCheck();
    }
    Q_EMIT modelChanged();
    // The sheet's bindings let go of the old model before it goes.
    if (old)
        old.release()->deleteLater();
}
