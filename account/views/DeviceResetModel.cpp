/*
 * Gives the account page the texts for resetting this device and starts the reset as a task on the
 * app model, which is looked up once the QML object is complete.
 */
#include "account/views/DeviceResetModel.h"

#include "account/JoinCounts.h"
#include "app/model/AppModel.h"
#include "app/model/DeviceReset.h"
#include "core/AppInfo.h"
#include "core/TaskHandle.h"
#include "servers/views/EngineApp.h"

DeviceResetModel::DeviceResetModel(QObject *parent) : QObject(parent) {}

void DeviceResetModel::componentComplete()
{
    m_app = EngineApp::of(this);
}

bool DeviceResetModel::offered()
{
    return AppInfo::isDevelopmentBuild();
}

QString DeviceResetModel::buttonTitle() const
{
    return m_resetting ? tr("Resetting…") : tr("Reset Vantle on This Computer…");
}

QString DeviceResetModel::questionTitle()
{
    return tr("Reset Vantle on this computer?");
}

QString DeviceResetModel::questionMessage()
{
    const QString word = thisDeviceWord();
    return tr("Erases everything Vantle keeps on this %1, including its SSH key and sign-in. Your account and servers "
              "are untouched. Servers that trust this %1's key will need the new one added.")
        .arg(word);
}

void DeviceResetModel::reset()
{
    // A call before the app model is found leaves m_resetting false, so a later call can still
    // start the reset.
    if (m_resetting || !m_app)
        return;
    // Never set back: the reset ends by quitting the app.
    m_resetting = true;
    Q_EMIT resettingChanged();
    // The task captures a guarded pointer to the app model and nothing of this object, and does
    // nothing if the app model is gone when it starts.
    QPointer<AppModel> app = m_app;
    startTask("reset this device", [app](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await DeviceReset::standard().run(*app);
    });
}
