#pragma once

// The app model of the engine the usage views were made by, for the usage window, which is
// opened without being handed one.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")
class QJSEngine;
class QQmlEngine;

class UsageEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppModel *app READ app CONSTANT)

public:
    explicit UsageEngine(AppModel *app, QObject *parent = nullptr) : QObject(parent), m_app(app) {}
    static UsageEngine *create(QQmlEngine *engine, QJSEngine *);

    AppModel *app() const { return m_app; }

private:
    AppModel *m_app;
};
