/*
 * Reads the app's AppStatus directly for QML, with no object of its own in between, and passes on
 * its changes.
 */
#include "app/window/views/UpdateRequiredModel.h"

#include "app/model/AppModel.h"
#include "app/model/AppStatus.h"
#include "app/model/DirectUpdates.h"
#include "servers/views/EngineApp.h"

#include <QDesktopServices>

UpdateRequiredModel::UpdateRequiredModel(QObject *parent) : QObject(parent) {}

UpdateRequiredModel::~UpdateRequiredModel() = default;

void UpdateRequiredModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    // The status is not owned here; the QPointer turns null if it is destroyed first, which is why
    // each getter tests it.
    m_status = &app->appStatus();
    connect(m_status, &AppStatus::changed, this, &UpdateRequiredModel::changed);
    Q_EMIT changed();
}

bool UpdateRequiredModel::required() const
{
    return m_status && m_status->updateRequired();
}

QString UpdateRequiredModel::text() const
{
    return m_status ? m_status->requiredText() : QString();
}

bool UpdateRequiredModel::offersUpdate() const
{
    // Either is enough: a direct-update controller, which counts even without a status, or a link
    // the status can open.
    return DirectUpdates::shared().hasController() || (m_status && m_status->canOpenUpdate());
}

void UpdateRequiredModel::update()
{
    if (m_status)
        openUpdateLinks(m_status->storeURLs(), [](const QUrl &url) { return QDesktopServices::openUrl(url); });
}
