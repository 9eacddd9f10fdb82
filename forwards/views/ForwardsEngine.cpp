/*
 * Gives each QML engine a singleton holding that engine's app model, and reads the QR link from
 * it.
 */
#include "forwards/views/ForwardsEngine.h"

#include "app/model/AppModel.h"
#include "servers/views/EngineApp.h"

#include <QQmlEngine>

QString ForwardsEngine::qrLink() const
{
    return m_app && m_app->qrLink() ? m_app->qrLink()->url.toString() : QString();
}

ForwardsEngine *ForwardsEngine::create(QQmlEngine *engine, QJSEngine *)
{
    return new ForwardsEngine(EngineApp::of(engine));
}
