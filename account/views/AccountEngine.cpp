/*
 * Builds the AccountEngine singleton around the app model that EngineApp finds for the QML engine.
 */
#include "account/views/AccountTypes.h"

#include "servers/views/EngineApp.h"

#include <QQmlEngine>

AccountEngine *AccountEngine::create(QQmlEngine *engine, QJSEngine *)
{
    return new AccountEngine(EngineApp::of(engine));
}
