/*
 * Builds the QML singleton around the app model of its engine.
 */
#include "usage/views/UsageEngine.h"

#include "app/model/AppModel.h"
#include "servers/views/EngineApp.h"

#include <QQmlEngine>

UsageEngine *UsageEngine::create(QQmlEngine *engine, QJSEngine *)
{
    return new UsageEngine(EngineApp::of(engine));
}
