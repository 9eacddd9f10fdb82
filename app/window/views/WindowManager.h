#pragma once

// Makes the app's windows in one QML engine: the main window, a Chat, Files or Terminal window for
// a value (opening one whose window is open brings that window to the front), the one Usage window
// and the one Settings window (opened on a page). Menu commands and the app model ask it.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppModel;
class QJSEngine;
class QQmlComponent;
class QQmlEngine;
class QWindow;
class QQuickWindow;

class WindowManager : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Windows)
    QML_SINGLETON
    // The window this device's login-password prompt shows over: the app's window the person was
    // in when a check began to ask (the Settings window whose sheet asked, a chat's window), else
    // none, and the main window shows it.
    Q_PROPERTY(QQuickWindow *promptWindow READ promptWindow NOTIFY promptWindowChanged)
    // The app's check of this device's owner (a DeviceOwnerCheck); null without an app.
    Q_PROPERTY(QObject *ownerCheck READ ownerCheckObject CONSTANT)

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
    // The component the root view shows as the servers overview (a QML file).
    void setOverview(const QUrl &component) { m_overview = component; }
    Q_INVOKABLE QUrl overviewSource() const { return m_overview; }
    // The views of other modules the windows load by their addresses, set by the host by their
    // names ("keysPage", "browserPage"), empty until set. A view with `prepare` (a module loaded on
    // first use) gets its address only once that succeeded; it runs each time the address is
    // asked for.
    void setModuleView(const QString &kind, const QUrl &component, std::function<bool()> prepare = {});
    Q_INVOKABLE QUrl moduleViewSource(const QString &kind) const;
    // The sheet a window shows under `name` (the root view's sheet, or a server's sheet kind):
    // {source, takesHost, takesServer, closesItself}; empty for a name without a sheet. Every sheet
    // is a row of the one table in WindowManager.cpp.
    Q_INVOKABLE QVariantMap sheet(const QString &name) const;
    // The component the detail area shows for a selected server (given `serverID` and `app`,
    // asking for set-up, the connection's editor and the login sheet by its signals `setUp`,
    // `editConnection` and `logIn`).
    void setServerPage(const QUrl &component) { m_serverPage = component; }
    Q_INVOKABLE QUrl serverPageSource() const { return m_serverPage; }
    // The Settings pages that come from other modules, by the page's stored text ("passwords").
    Q_INVOKABLE QUrl settingsPageSource(const QString &page) const;

    // The main window: a new one each call.
    Q_INVOKABLE QQuickWindow *openMain();
    // The window for a value; the open one when there is one.
    Q_INVOKABLE QQuickWindow *openChat(const QString &serverID, const QString &sessionID);
    Q_INVOKABLE QQuickWindow *openFiles(const QString &serverID, const QString &itemID);
    Q_INVOKABLE QQuickWindow *openTerminal(const QString &serverID, const QString &terminalID);
    Q_INVOKABLE QQuickWindow *openUsage();
    // The window of a window group ("session", "terminal" or "files") for a server and the chat id,
    // terminal id or Files view id; null for another group.
    Q_INVOKABLE QQuickWindow *openWindow(const QString &group, const QString &serverID, const QString &id);
    // Opens the windows a chat action host asks for (its menus' "New Window"); `host` is a
    // SessionActionHost.
    Q_INVOKABLE void serve(QObject *host);
    // The Settings window, on `page` when one is given (written to "settings.tab" first).
    Q_INVOKABLE QQuickWindow *openSettings(const QString &page = {});
    // The open window of a scene and value; null when none.
    QQuickWindow *window(const QString &scene, const QString &value = {}) const;
    Q_INVOKABLE int openCount() const;

    // Whether each main window starts and stops the app's background work as it comes on screen,
    // goes, and becomes active or inactive (connecting the servers, the watchers, the rest
    // keeper, the update notice, ...). The app sets it; windows loaded by tests leave it off.
    bool startsBackgroundWork = false;
    // Called when a main window comes on screen.
    std::function<void()> mainWindowAppeared;
    // Called when a main window comes on screen or a Chat window opens: the app hands its model to
    // whoever waited for it (a notification clicked before any window showed).
    std::function<void()> handOver;
    Q_INVOKABLE void noteMainWindowAppeared();

    QQmlEngine &engine() const { return m_engine; }
    AppModel *app() const;

    // Whether any of the app's windows can be seen: shown and not minimised.
    bool appVisible() const { return m_appVisible; }
    QQuickWindow *promptWindow() const { return m_promptWindow; }
    QObject *ownerCheckObject() const;

Q_SIGNALS:
    void windowsChanged();
    void promptWindowChanged();
    // The app's windows became visible, or every one of them went or was minimised.
    void appVisibleChanged(bool visible);

private:
    QQuickWindow *open(const Scene &scene, const QString &value, const QVariantMap &properties);
    void updateAppVisible();
    // Puts `window` (not shown yet) over the middle of `over` (the primary screen without one),
    // whole inside the usable area of that screen.
    static void placeOver(QWindow *window, QWindow *over);

    QQmlEngine &m_engine;
    QPointer<AppModel> m_app;
    QUrl m_sidebar;
    QUrl m_overview;
    QHash<QString, QUrl> m_moduleViews;
    QHash<QString, std::function<bool()>> m_modulePrepares;
    QUrl m_serverPage;
    QHash<QString, QPointer<QQuickWindow>> m_windows;
    int m_mainCount = 0;
    bool m_appVisible = false;
    QPointer<QQuickWindow> m_promptWindow;
};
