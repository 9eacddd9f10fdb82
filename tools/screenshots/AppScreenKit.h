#pragma once

// The screens of the app's own windows: the main window, chat windows and Settings over the
// screenshots' sample model. Each screen is a row of a table (its name, how to set it up, the
// window to show, how to undo the set-up); this kit holds what the rows share and runs a table.

#include "servers/Server.h"

#include <QList>
#include <QString>

#include <functional>

class AppModel;
class QObject;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class ReplyLinks;
class Shooter;
class WindowManager;

// One screen: `before` sets the model up, `open` makes the window to draw, `after` undoes the
// set-up while the window still shows.
struct AppScreen {
    const char *name;
    std::function<void()> before;
    std::function<QQuickWindow *()> open;
    std::function<void()> after;
};

class AppScreenKit {
public:
    AppScreenKit(AppModel &model, const QList<Server> &servers, WindowManager &windows, QQmlEngine &engine);

    AppModel &model;
    const QList<Server> &servers;
    WindowManager &windows;
    QQmlEngine &engine;
    // The reply links of the link prompt's screen, to answer its prompt afterwards.
    ReplyLinks *links = nullptr;

    // A set-up that needs none, or an undo that has nothing to undo.
    const std::function<void()> nothing = [] {};
    // The account page in Settings over a sample service that is never reached, and without it.
    const std::function<void()> withAccountService;
    const std::function<void()> withoutAccountService;
    // The sample chat with its history, as its server would have sent it.
    const std::function<void()> loadSampleChat;
    // The schedules of two servers: a chat's repeat and a schedule of its own on the first, a
    // paused one whose last run failed on the second; the agent's options as its daemon listed
    // them. And none again.
    const std::function<void()> withSchedules;
    const std::function<void()> withoutSchedules;
    // The SSH Keys page with a few keys of this computer's, one of them on a server.
    const std::function<void()> sampleKeys;

    // The update notice's answer, as if the maker's service had given it.
    void answer(const char *reply);
    // The main window with one of its menus or prompts opened, as a click would open it.
    QQuickWindow *openMainThen(const std::function<void(QQuickWindow *)> &then);
    // Looked up by the item tree too: views made from a component at run time are items of the
    // window without being its QObject children.
    static QObject *namedItem(QQuickItem *item, const QString &name);
    static void clickNamed(QQuickWindow *window, const char *name);
    // The account page in Settings with the sheet that `button` opens.
    QQuickWindow *accountSheet(const char *button);
    static QString samplePairingLink();
    // The Schedules page of Settings, with its list handed to `then`.
    QQuickWindow *openSchedulesThen(const std::function<void(QObject *)> &then);
    void editSchedule(QObject *list, int server, const char *id);

    // Draws every screen of the table in every look, in order. VANTLE_SCREENS=account: only the
    // screens whose names start with it.
    void run(Shooter &shooter, const QList<AppScreen> &screens);
};
