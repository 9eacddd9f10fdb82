#pragma once

// The main window's root view for QML: the sidebar's visibility and search, what the detail area
// shows (and whether it is pushed over the servers overview), the one sheet and alert on screen
// with what they need, and the window's remembered selection, kept per window in the settings.

#include "app/window/MainWindowDetail.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppModel;
class QQuickWindow;
class RootViewState;
class RootViewTasks;
class SessionActionHost;

class RootViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // Where the window keeps its remembered selection in the settings ("main": the first main
    // window's).
    Q_PROPERTY(QString restorationKey MEMBER m_restorationKey)

    // The app model, for the views of the window that take it (a server page's sections).
    Q_PROPERTY(QObject *app READ appObject CONSTANT)
    Q_PROPERTY(bool sidebarShown READ sidebarShown NOTIFY sidebarShownChanged)
    // The sidebar stands beside the detail, or shows over it (no room beside it; see RootViewState).
    Q_PROPERTY(bool sidebarDocked READ sidebarDocked NOTIFY sidebarShownChanged)
    Q_PROPERTY(bool sidebarFloating READ sidebarFloating NOTIFY sidebarShownChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)

    // "chat", "terminal", "files", "browser", "forward", "keys", "access", "server", "placeholder"
    Q_PROPERTY(QString detailKind READ detailKind NOTIFY detailChanged)
    // The server of the detail (the chat's, terminal's, page's, …); empty for the app pages.
    Q_PROPERTY(QString detailServerID READ detailServerID NOTIFY detailChanged)
    // The chat shown: empty for the draft.
    Q_PROPERTY(QString detailChatID READ detailChatID NOTIFY detailChanged)
    // The terminal shown; empty when the detail is no terminal.
    Q_PROPERTY(QString detailTerminalID READ detailTerminalID NOTIFY detailChanged)
    // The browser entry chosen (its id), empty for anything else.
    Q_PROPERTY(QString detailItemID READ detailItemID NOTIFY detailChanged)
    Q_PROPERTY(bool detailIsDraft READ detailIsDraft NOTIFY detailChanged)
    // The window's title: a browser entry's title and its server's name while one is the detail.
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged)
    // The chat whose waiting tray goes under a browser page; empty for none.
    Q_PROPERTY(QString trayChatID READ trayChatID NOTIFY detailChanged)
    // The servers overview is the detail column's root, and the detail is pushed over it.
    Q_PROPERTY(bool showsOverview READ showsOverview NOTIFY detailChanged)
    Q_PROPERTY(bool detailPushed READ detailPushed NOTIFY detailChanged)

    // "none", "addServer", "sidebarSheet", "unlock", "device", "chooseServer", "account", "archive",
    // "qrLink", "editForward", "usage"
    Q_PROPERTY(QString sheet READ sheet NOTIFY presentationChanged)
    // For a sidebar sheet: its kind ("setUp", "logIn", "renameServer", "editConnection",
    // "checkIdentity", "icon", "color", "tunnelNotice", "copyKey"), its identity and its server.
    Q_PROPERTY(QString sidebarSheetKind READ sidebarSheetKind NOTIFY presentationChanged)
    Q_PROPERTY(QString sidebarSheetID READ sidebarSheetID NOTIFY presentationChanged)
    Q_PROPERTY(QString sheetServerID READ sheetServerID NOTIFY presentationChanged)
    Q_PROPERTY(QString sheetServerName READ sheetServerName NOTIFY presentationChanged)
    // For a "copyKey" sheet: the fingerprint of the key to bring here; else empty.
    Q_PROPERTY(QString sheetKeyFingerprint READ sheetKeyFingerprint NOTIFY presentationChanged)
    // The group a server added through the "addServer" sheet goes into.
    Q_PROPERTY(QString addingServerGroup READ addingServerGroup NOTIFY presentationChanged)
    // "none", "terminalProblem", "keyRequestGone", "linkProblem"; and the alert's texts.
    Q_PROPERTY(QString alert READ alert NOTIFY presentationChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY presentationChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY presentationChanged)
    // The window's one pending chat action (a SessionActionHost): the sidebar's menus and the menu
    // bar raise into it, and the window shows what it needs.
    Q_PROPERTY(QObject *actions READ actions NOTIFY actionsChanged)

public:
    explicit RootViewModel(QObject *parent = nullptr);
    ~RootViewModel() override;

    RootViewState *state() const { return m_state; }
    // The window's background work; none unless the window manager starts it.
    RootViewTasks *tasks() const { return m_tasks; }
    QObject *actions() const;
    QObject *appObject() const;

    bool sidebarShown() const;
    bool sidebarDocked() const;
    bool sidebarFloating() const;
    QString search() const;
    void setSearch(const QString &text);
    QString detailKind() const;
    QString detailServerID() const;
    QString detailChatID() const;
    QString detailTerminalID() const;
    QString detailItemID() const;
    bool detailIsDraft() const;
    QString windowTitle() const;
    QString trayChatID() const;
    bool showsOverview() const;
    bool detailPushed() const;
    QString sheet() const;
    QString sidebarSheetKind() const;
    QString sidebarSheetID() const;
    QString sheetServerID() const;
    QString sheetServerName() const;
    QString sheetKeyFingerprint() const;
    QString addingServerGroup() const;
    QString alert() const;
    QString alertTitle() const;
    QString alertMessage() const;

    Q_INVOKABLE void toggleSidebar();
    // The window's width and the least width of what its detail shows.
    Q_INVOKABLE void setRoom(double windowWidth, double detailMinimum);
    Q_INVOKABLE void closeFloatingSidebar();
    Q_INVOKABLE void appear();
    // The window shows the view: it appears now, and the app's background work (connecting every
    // server, the watchers) starts once the window's first frame is on screen, so that the window
    // does not wait for it.
    Q_INVOKABLE void appearIn(QQuickWindow *window);
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void setActive(bool active);
    Q_INVOKABLE void dismissSheet();
    Q_INVOKABLE void dismissAlert();
    // Going back from a detail pushed over the servers overview clears the selection.
    Q_INVOKABLE void goBack();
    // The sidebar's actions.
    Q_INVOKABLE void addServer(const QString &group);
    // The add-server sheet saved this server: its Set Up sheet follows once the sheet has gone.
    Q_INVOKABLE void serverAdded(const QString &serverID);
    Q_INVOKABLE void newSession(const QString &serverID);
    Q_INVOKABLE void present(const QString &kind, const QString &serverID);
    Q_INVOKABLE void showAccount();
    Q_INVOKABLE void showSettings();
    Q_INVOKABLE void showUsage();
    // The account corner's windows: the Settings window (on the page "settings.tab" names) and
    // the Usage window.
    Q_INVOKABLE void openSettingsWindow();
    Q_INVOKABLE void openUsageWindow();
    // The server page's actions.
    Q_INVOKABLE void setUpServer(const QString &serverID);
    Q_INVOKABLE void editConnection(const QString &serverID);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void sidebarShownChanged();
    void searchChanged();
    void detailChanged();
    void windowTitleChanged();
    void presentationChanged();
    void actionsChanged();

private:
    void refreshDetail();
    QString settingsKey() const;

    AppModel *m_app = nullptr;
    RootViewState *m_state = nullptr;
    RootViewTasks *m_tasks = nullptr;
    // The background work waits for the window's first frame.
    bool m_tasksWaitForFrame = false;
    bool m_appeared = false;
    SessionActionHost *m_actions = nullptr;
    QString m_restorationKey = QStringLiteral("main");
    MainWindowDetail m_detail;
};
