#pragma once

// The running app around its windows: the process-level callbacks (the app delegate and desktop
// notifications), the one app model, the QML engine that knows it and the window manager with the
// sidebar, overview and sheet views plugged in. The program makes one; the end-to-end test makes
// one over a model of its own, so both start the same app.

#include <QObject>

#include <memory>

class AppDelegate;
class AppModel;
class DesktopNotifications;
class FrameGarbageCollector;
class FrameIncubationController;
class QQmlEngine;
class QQuickWindow;
class WindowManager;

class AppShell : public QObject {
    Q_OBJECT

public:
    // Over the app's stores read from their files. A QGuiApplication must exist. Main windows
    // start the app's background work as they come on screen (connecting the saved servers, the
    // watchers, ...).
    AppShell();
    // Over a model of the caller's; `background` as above.
    AppShell(std::unique_ptr<AppModel> model, bool background);
    ~AppShell() override;

    // Opens a main window; null (and a log line) when its QML cannot be loaded.
    QQuickWindow *openMain();

    AppModel &model() const { return *m_model; }
    QQmlEngine &engine() const { return *m_engine; }
    WindowManager &windows() const { return *m_windows; }
    AppDelegate &delegate() const { return *m_delegate; }

private:
    // Holds calls to the keyring back when it is seen locked or absent at start.
    static void lookAtKeyring();

    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DesktopNotifications> m_notifications;
    std::unique_ptr<AppModel> m_model;
    // Outlives the engine, which lets go of it as it goes.
    std::unique_ptr<FrameIncubationController> m_incubation;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<FrameGarbageCollector> m_collector;
    std::unique_ptr<WindowManager> m_windows;
};
