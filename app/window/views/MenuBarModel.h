#pragma once

// The menu bar of one window for QML: each entry's title, key sequence, enabled and check state
// from the app's commands, for what this window publishes while it is in front (set as JavaScript
// values: an action, or an object with the command's fields and actions); running an entry; the
// recent chat and mute items; and the About panel and update alerts the commands ask for.

#include "app/model/SessionSelection.h"
#include "app/window/MenuCommand.h"

#include <QJSValue>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class SessionActionHost;
class VantleCommands;
struct FocusedValues;
struct MenuCommand;

class MenuBarModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The window whose menu bar this is (closing it, its focused terminal).
    Q_PROPERTY(QQuickWindow *window MEMBER m_window NOTIFY focusedChanged)
    Q_PROPERTY(QJSValue toggleSidebar READ toggleSidebar WRITE setToggleSidebar NOTIFY focusedChanged)
    Q_PROPERTY(QJSValue forkChat READ forkChat WRITE setForkChat NOTIFY focusedChanged)
    Q_PROPERTY(QJSValue readChat READ readChat WRITE setReadChat NOTIFY focusedChanged)
    Q_PROPERTY(QJSValue newBrowserTab READ newBrowserTab WRITE setNewBrowserTab NOTIFY focusedChanged)
    Q_PROPERTY(QJSValue paneLayout READ paneLayout WRITE setPaneLayout NOTIFY focusedChanged)
    Q_PROPERTY(QJSValue documentZoom READ documentZoom WRITE setDocumentZoom NOTIFY focusedChanged)
    Q_PROPERTY(QJSValue chatFind READ chatFind WRITE setChatFind NOTIFY focusedChanged)
    // The chat this window shows (empty: none, or the draft): the fork, read and new-tab commands
    // follow it unless the window publishes its own. Fork runs through `actions`, the window's
    // action host; without one, through the menu bar's own, whose failure shows as an alert.
    Q_PROPERTY(QString chatServerID READ chatServerID WRITE setChatServerID NOTIFY focusedChanged)
    Q_PROPERTY(QString chatSessionID READ chatSessionID WRITE setChatSessionID NOTIFY focusedChanged)
    Q_PROPERTY(QObject *actions READ actions WRITE setActions NOTIFY focusedChanged)
    // Bumped whenever any entry may have changed; bindings read it to follow.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QVariantList recentItems READ recentItems NOTIFY changed)
    Q_PROPERTY(QVariantList muteItems READ muteItems NOTIFY changed)

public:
    explicit MenuBarModel(QObject *parent = nullptr);
    ~MenuBarModel() override;

    int revision() const { return m_revision; }
    // {text, shortcut, enabled, checkable, checked}; "&" doubled in the text.
    Q_INVOKABLE QVariantMap entry(const QString &id) const;
    Q_INVOKABLE void run(const QString &id);
    // The Edit menu is opening: its Cut, Copy, Paste and Select All go to the item that has the
    // keyboard now (the menu takes it while it is open).
    Q_INVOKABLE void noteEditTarget();
    QVariantList recentItems() const;
    QVariantList muteItems() const;

    QJSValue toggleSidebar() const { return m_toggleSidebar; }
    void setToggleSidebar(const QJSValue &value) { setFocused(m_toggleSidebar, value); }
    QJSValue forkChat() const { return m_forkChat; }
    void setForkChat(const QJSValue &value) { setFocused(m_forkChat, value); }
    QJSValue readChat() const { return m_readChat; }
    void setReadChat(const QJSValue &value) { setFocused(m_readChat, value); }
    QJSValue newBrowserTab() const { return m_newBrowserTab; }
    void setNewBrowserTab(const QJSValue &value) { setFocused(m_newBrowserTab, value); }
    QJSValue paneLayout() const { return m_paneLayout; }
    void setPaneLayout(const QJSValue &value) { setFocused(m_paneLayout, value); }
    QJSValue documentZoom() const { return m_documentZoom; }
    void setDocumentZoom(const QJSValue &value) { setFocused(m_documentZoom, value); }
    QJSValue chatFind() const { return m_chatFind; }
    void setChatFind(const QJSValue &value) { setFocused(m_chatFind, value); }

    QString chatServerID() const { return m_chatServerID; }
    void setChatServerID(const QString &id);
    QString chatSessionID() const { return m_chatSessionID; }
    void setChatSessionID(const QString &id);
    QObject *actions() const;
    void setActions(QObject *host);
    // The chat shown, when there is one.
    std::optional<SessionSelection> chat() const;

    VantleCommands *commands() const { return m_commands; }
    FocusedValues focused() const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void focusedChanged();
    void changed();
    void aboutRequested(const QString &channel, const QString &details);
    void alertRequested(const QString &message, const QString &informativeText);

private:
    static QVariantMap toMap(const MenuCommand &command);
    // QJSValue has no equality: every set counts as a change.
    void setFocused(QJSValue &field, const QJSValue &value);
    bool handToTerminal();
    // "edit.cut" and the like: the method of that name on the noted item (text fields and
    // terminals have them), once the menu has closed; nothing on an item without one.
    void runEdit(const QString &id);
    void followChat();
    SessionActionHost *host() const;

    VantleCommands *m_commands = nullptr;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_editTarget;
    QJSValue m_toggleSidebar, m_forkChat, m_readChat, m_newBrowserTab, m_paneLayout, m_documentZoom, m_chatFind;
    QString m_chatServerID, m_chatSessionID;
    QPointer<SessionActionHost> m_actions;
    SessionActionHost *m_ownActions = nullptr;
    QList<QMetaObject::Connection> m_chatWatch;
    int m_revision = 0;
    QString m_running;
    // The menus and their entries by id as last made, for the entries read in one go (a menu bar
    // made at start reads each of its items): kept for the revision, until the event loop turns.
    const QList<Menu> &menus() const;
    mutable QList<Menu> m_menus;
    mutable QHash<QString, MenuCommand> m_byId;
    mutable int m_menusRevision = -1;
};
