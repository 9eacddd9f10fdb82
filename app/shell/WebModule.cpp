#include "app/shell/WebModule.h"

#include "core/Log.h"
#include "core/ProgramPlaces.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace {

// The module's QML is there once its resources are: linked in, or registered as it loaded.
bool hasModule()
{
    return QFileInfo::exists(QStringLiteral(":/qt/qml/Vantle/Web/qmldir"));
}

// The module among the program's own (the package's, or beside the program in a build moved as a
// whole) comes first, then the one the build made.
QStringList modulePlaces()
{
    QStringList places;
    if (QCoreApplication::instance())
        places << ProgramPlaces::module(QStringLiteral(VANTLE_WEB_MODULE_NAME));
    places << QStringLiteral(VANTLE_WEB_MODULE);
    return places;
}

} // namespace

namespace WebModule {

bool isLoaded()
{
    return hasModule();
}

bool load()
{
    if (hasModule())
        return true;
    static bool tried = false;
    if (tried)
        return false;
    tried = true;
    for (const QString &place : modulePlaces()) {
        if (!QFileInfo::exists(place))
            continue;
        // Never unloaded: its types, pages and the engine's processes live until the app ends.
        static QLibrary library;
        library.setFileName(place);
        if (library.load() && hasModule()) {
            qCInfo(lcBrowser, "the web module is loaded from %s", qPrintable(place));
            return true;
        }
        qCWarning(lcBrowser, "the web module could not be loaded from %s: %s", qPrintable(place),
                  qPrintable(library.errorString()));
    }
    if (!hasModule())
        qCWarning(lcBrowser, "no web module was found: web pages can't be shown");
    return hasModule();
}

QObject *engineOf(QQmlEngine &engine, bool loading)
{
    if (loading ? !load() : !isLoaded())
        return nullptr;
    int type = qmlTypeId("Vantle.Web", 1, 0, "WebEngine");
    if (type < 0) {
        // The module's types are registered on its first import.
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport Vantle.Web\nQtObject {}", QUrl());
        std::unique_ptr<QObject>(importer.create());
        type = qmlTypeId("Vantle.Web", 1, 0, "WebEngine");
    }
    return type < 0 ? nullptr : engine.singletonInstance<QObject *>(type);
}

} // namespace WebModule
