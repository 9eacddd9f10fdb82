#pragma once

// The app model of the engine the port forwards' views were made by, for views that are loaded
// into the main window without being handed one.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")
class QJSEngine;
class QQmlEngine;

class ForwardsEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppModel *app READ app CONSTANT)

public:
    explicit ForwardsEngine(AppModel *app, QObject *parent = nullptr) : QObject(parent), m_app(app) {}
    static ForwardsEngine *create(QQmlEngine *engine, QJSEngine *);

    AppModel *app() const { return m_app; }
    // The link the app asks to show as a QR code; empty for none.
    Q_INVOKABLE QString qrLink() const;

private:
    AppModel *m_app;
};
