#pragma once

// Makes the app's windows in one QML engine: the main window, a Chat, Files or Terminal window for
// a value (opening one whose window is open brings that window to the front), the one Usage window
// and the one Settings window (opened on a page). Menu commands and the app model ask it.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppModel;
class QJSEngine;
class QQmlComponent;
class QQmlEngine;
class QQuickWindow;

class WindowManager : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Windows)
    QML_SINGLETON

public:
    // The windows' identifiers and default sizes.
    struct Scene {
        const char *id;
        const char *qmlType;
        int width;
        int height;
    };
    static const Scene main, chat, files, terminal, usage, settings;

    WindowManager(QQmlEngine &engine, AppModel *app, QObject *parent = nullptr);
    ~WindowManager() override;
    // The engine's manager (made on first use when the host made none).
    static WindowManager *create(QQmlEngine *engine, QJSEngine *);
    static WindowManager *of(QQmlEngine &engine);

    // The component the root view hosts as its sidebar (a QML file); the placeholder until set.
    void setSidebar(const QUrl &component);
    Q_INVOKABLE QUrl sidebarSource() const { return m_sidebar; }

    // The main window: a new one each call.
    Q_INVOKABLE QQuickWindow *openMain();
    // The window for a value; the open one when there is one.
    Q_INVOKABLE QQuickWindow *openChat(const QString &serverID, const QString &sessionID);
    Q_INVOKABLE QQuickWindow *openFiles(const QString &serverID, const QString &itemID);
    Q_INVOKABLE QQuickWindow *openTerminal(const QString &serverID, const QString &terminalID);
    Q_INVOKABLE QQuickWindow *openUsage();
    // The Settings window, on `page` when one is given (written to "settings.tab" first).
    Q_INVOKABLE QQuickWindow *openSettings(const QString &page = {});
    // The open window of a scene and value; null when none.
    QQuickWindow *window(const QString &scene, const QString &value = {}) const;
    Q_INVOKABLE int openCount() const;

    // Called when a main window comes on screen (the app's start-up tasks).
    std::function<void()> mainWindowAppeared;
    Q_INVOKABLE void noteMainWindowAppeared();

    QQmlEngine &engine() const { return m_engine; }
    AppModel *app() const;

Q_SIGNALS:
    void windowsChanged();

private:
    QQuickWindow *open(const Scene &scene, const QString &value, const QVariantMap &properties);

    QQmlEngine &m_engine;
    QPointer<AppModel> m_app;
    QUrl m_sidebar;
    QHash<QString, QPointer<QQuickWindow>> m_windows;
    int m_mainCount = 0;
};
