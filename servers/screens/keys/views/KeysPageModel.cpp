/*
 * Builds the page model once the app can be found; without an app the page stays null.
 */
#include "servers/screens/keys/views/KeysPageModel.h"

#include "app/model/AppModel.h"
#include "servers/views/EngineApp.h"

KeysPageModel::KeysPageModel(QObject *parent) : QObject(parent) {}

void KeysPageModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_app = app;
    m_page = new KeysPage(&app->sshKeys(), &app->sync(), &app->store(), tr("This computer"), thisDeviceName(), this);
    // The actions go in before pageChanged(), so no sheet can be opened from QML without them.
    m_page->setActions(KeyActions::of(*app));
    Q_EMIT pageChanged();
}

void KeysPageModel::showAccessGrid()
{
    if (m_app)
        m_app->showPage(AppModel::Page::access);
}
