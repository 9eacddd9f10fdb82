#pragma once

// The Files panes that hold administrator access now, each with the step that makes it leave
// administrator mode: it forgets its kept sudo password, its administrator preview and any open
// password request, and lists its folder again with ordinary rights when `relist` is set. Every
// pane leaves when the screen locks, when the machine is about to sleep, and once administrator
// access went unused for `idleAfter`. Panes are held weakly. Main thread.

#include "core/Clock.h"
#include "core/TaskHandle.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AdminPanes {
public:
    using Leave = std::function<void(bool relist)>;

    AdminPanes() = default;
    AdminPanes(const AdminPanes &) = delete;
    AdminPanes &operator=(const AdminPanes &) = delete;
    ~AdminPanes();

    // How long administrator access may go unused before every pane leaves it: sudo's own default
    // for how long it keeps a password.
    Duration idleAfter = seconds(900);

    // A pane took administrator access (again): it is kept, and the idle wait starts over.
    void add(QObject *pane, Leave leave);
    // A pane left administrator mode by itself.
    void remove(QObject *pane);
    // A pane used its administrator access: the idle wait starts over.
    void noteUse(QObject *pane);
    // The panes that hold administrator access and still exist.
    int count() const;
    bool contains(QObject *pane) const;

    // Every pane leaves administrator mode and lists its folder again.
    void dropAll();

private:
    struct Entry {
        QPointer<QObject> pane;
        Leave leave;
    };
    void restartIdleWait();

    QList<Entry> m_panes;
    std::optional<TaskHandle> m_idle;
};
