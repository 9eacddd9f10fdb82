/*
 * Lets a QML row start an UpdateCheck and follow its progress: press() goes to the check, and its
 * changed signal makes QML read checking and said again. Before componentComplete, or without an
 * app model, nothing is running or said.
 */
#include "app/window/views/UpdateCheckModel.h"

#include "app/model/AppModel.h"
#include "app/model/UpdateCheck.h"
#include "servers/views/EngineApp.h"

#include <QDesktopServices>

UpdateCheckModel::UpdateCheckModel(QObject *parent) : QObject(parent) {}

UpdateCheckModel::~UpdateCheckModel() = default;

void UpdateCheckModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    // This model is the check's parent, so the two are destroyed together.
    m_check = new UpdateCheck(&app->appStatus(), this);
    m_check->openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    connect(m_check, &UpdateCheck::changed, this, &UpdateCheckModel::changed);
    Q_EMIT changed();
}

bool UpdateCheckModel::checking() const
{
    return m_check && m_check->checking();
}

QString UpdateCheckModel::said() const
{
    return m_check ? m_check->said() : QString();
}

void UpdateCheckModel::press()
{
    if (m_check)
        m_check->press();
}
