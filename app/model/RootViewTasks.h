#pragma once

// The background work a main window's root view starts and stops. When the view comes on screen:
// the automatic port forwards; the start-up sequence (connect every server, start the watchers and
// the rest keeper, observe the app's visibility, then the tunnel's start step and the account
// restore); and the status sequence (the update notice, then the looks catalogue). When its
// window becomes active: reconnect dropped servers, sync the account, check the update notice
// when due and start the account watcher; when it stops being active: save the server list at
// once. When the app quits: stop every port forward. One round per appearance: appearing again
// before the view went starts nothing more, and going away cancels the view's tasks and removes
// its visibility observer. Main thread.

#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppModel;

class RootViewTasks : public QObject {
    Q_OBJECT
    // The account's unlock prompt was put off in this window; cleared when it becomes active.
    Q_PROPERTY(bool unlockLater READ unlockLater WRITE setUnlockLater NOTIFY unlockLaterChanged)
    Q_PROPERTY(bool appeared READ appeared NOTIFY appearedChanged)

public:
    explicit RootViewTasks(AppModel *app, QObject *parent = nullptr);
    ~RootViewTasks() override;

    // The looks catalogue's daily check; none unless the window's host gives it one.
    std::function<QCoro::Task<void>()> looksCheck;
    // The app model's looks updater checking without force, as the main window gives it.
    static std::function<QCoro::Task<void>()> dailyLooksCheck(AppModel *app);

    bool unlockLater() const { return m_unlockLater; }
    void setUnlockLater(bool value);
    bool appeared() const { return m_appeared; }

    // The view came on screen / went.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The window's scene became active / stopped being active (not called at first appearance).
    Q_INVOKABLE void sceneActivated();
    Q_INVOKABLE void sceneDeactivated();
    // The app is about to quit.
    Q_INVOKABLE void applicationWillTerminate();

    // The sequences the view's tasks run (awaitable for tests).
    QCoro::Task<void> startUp();
    QCoro::Task<void> status();

Q_SIGNALS:
    void unlockLaterChanged();
    void appearedChanged();

private:
    void cancelTasks();

    QPointer<AppModel> m_app;
    bool m_appeared = false;
    bool m_unlockLater = false;
    std::optional<TaskHandle> m_startUp;
    std::optional<TaskHandle> m_status;
    std::optional<quint64> m_occlusion;
};
