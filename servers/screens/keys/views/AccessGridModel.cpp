/*
 * Builds the grid model in componentComplete() from the app object found through EngineApp;
 * without an app the grid stays null and showKeys() does nothing.
 */
#include "servers/screens/keys/views/AccessGridModel.h"

#include "app/model/AppModel.h"
#include "servers/views/EngineApp.h"

AccessGridModel::AccessGridModel(QObject *parent) : QObject(parent) {}

void AccessGridModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_app = app;
    m_grid = new AccessGrid(&app->sshKeys(), &app->sync(), &app->store(), KeyActions::of(*app), this);
    Q_EMIT gridChanged();
}

void AccessGridModel::showKeys()
{
    if (m_app)
        m_app->showPage(AppModel::Page::keys);
}
