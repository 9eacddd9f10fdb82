/*
 * Gives QML an API keys page built over the app model's key library, once the view is complete and
 * the engine has an app model.
 */
#include "app/window/views/ApiKeysPageModel.h"

#include "agents/ApiKeysPage.h"
#include "app/model/AppModel.h"
#include "servers/views/EngineApp.h"

ApiKeysPageModel::ApiKeysPageModel(QObject *parent) : QObject(parent) {}

void ApiKeysPageModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_page = new ApiKeysPage(&app->keys(), this);
    Q_EMIT pageChanged();
}
