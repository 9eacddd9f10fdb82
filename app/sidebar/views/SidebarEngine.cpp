/*
 * Makes the QML singleton around the app model found for the asking engine.
 */
#include "app/sidebar/views/SidebarEngine.h"

#include "app/model/AppModel.h"
#include "servers/views/EngineApp.h"

#include <QQmlEngine>

SidebarEngine *SidebarEngine::create(QQmlEngine *engine, QJSEngine *)
{
    return new SidebarEngine(EngineApp::of(engine));
}
