#pragma once

// The app model of the engine the sidebar's views were made by, for views that are loaded into
// the main window without being handed one.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")
class QJSEngine;
class QQmlEngine;

class SidebarEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppModel *app READ app CONSTANT)

public:
    explicit SidebarEngine(AppModel *app, QObject *parent = nullptr) : QObject(parent), m_app(app) {}
    static SidebarEngine *create(QQmlEngine *engine, QJSEngine *);

    AppModel *app() const { return m_app; }

private:
    AppModel *m_app;
};
