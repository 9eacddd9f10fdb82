/*
 * Builds both banner models in componentComplete() and announces them with one signal; without an
 * app both stay null.
 */
#include "servers/screens/keys/views/KeyBannersModel.h"

#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "servers/views/EngineApp.h"

#include <QPointer>

KeyBannersModel::KeyBannersModel(QObject *parent) : QObject(parent) {}

void KeyBannersModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    // The callbacks may run after the app model is gone, so they hold it weakly: adding a key then
    // throws, and the key line is empty.
    QPointer<AppModel> model(app);
    m_requests = new KeyRequestBanners(&app->sync(), &app->sshKeys(), this);
    m_newDeviceKey = new NewDeviceKeyBanner(
        &app->sshKeys(), &app->sync(), &app->store(), &app->passwords(),
        [model](QUuid server) -> QCoro::Task<void> {
            if (!model)
                throw CoreError::notConnected();
            co_await model->addDeviceKey(server);
        },
        [model] { return model ? model->deviceKeyLine() : QString(); }, this);
    Q_EMIT madeChanged();
}
