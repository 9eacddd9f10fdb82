/*
 * Keeps the app model in a dynamic property of the QML engine, wrapped in a QPointer, so that a
 * lookup after the model is destroyed gives null instead of a dangling pointer.
 */
#include "servers/views/EngineApp.h"

#include "app/model/AppModel.h"

#include <QPointer>
#include <QQmlEngine>

namespace {
const char *const property = "vantleAppModel";
}

namespace EngineApp {

void set(QQmlEngine &engine, AppModel *app)
{
    engine.setProperty(property, QVariant::fromValue(QPointer<QObject>(app)));
}

AppModel *of(const QObject *object)
{
    if (!object)
        return nullptr;
    const QQmlEngine *engine = qobject_cast<const QQmlEngine *>(object);
    if (!engine)
        engine = qmlEngine(object);
    if (!engine)
        return nullptr;
    // A property that was never set reads as an invalid QVariant, whose value is a null QPointer,
    // so the result is null.
    return qobject_cast<AppModel *>(engine->property(property).value<QPointer<QObject>>().data());
}

} // namespace EngineApp
