#pragma once

// The menu of a saved port forward, from its row's menu button or a right click in the sidebar:
// Start or Stop, Open (a local web or screen-sharing forward, while it runs), Serve Through VPN
// or Stop Serving Through VPN (a local forward), Edit…, Rename…,
// Duplicate and Delete…. Renaming and deleting go to the chat actions' host, which asks first.
// A forward that is no longer saved has no items.

#include "app/sidebar/MenuEntry.h"
#include "forwards/SavedForward.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

class AppModel;
class SessionActionHost;
Q_MOC_INCLUDE("app/model/AppModel.h")
Q_MOC_INCLUDE("chat/screens/SessionActionHost.h")

class ForwardMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY entriesChanged)
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY entriesChanged)
    Q_PROPERTY(QString forwardId READ forwardId WRITE setForwardId NOTIFY entriesChanged)
    // Where Rename… and Delete… go; without one they are not offered.
    Q_PROPERTY(SessionActionHost *actions READ actions WRITE setActions NOTIFY entriesChanged)
    // The items (MenuEntry::toVariant), rebuilt whenever what they follow changes.
    Q_PROPERTY(QVariantList entries READ entriesVariant NOTIFY entriesChanged)

public:
    explicit ForwardMenu(QObject *parent = nullptr);

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);
    QString serverId() const;
    void setServerId(const QString &id);
    QString forwardId() const;
    void setForwardId(const QString &id);
    SessionActionHost *actions() const;
    void setActions(SessionActionHost *host);

    QList<MenuEntry> entries() const;
    QVariantList entriesVariant() const { return MenuEntry::toVariant(entries()); }

    // Runs the item with the action word; an item not offered now does nothing.
    Q_INVOKABLE void trigger(const QString &action);

    // A copy of the forward named as it plus " copy", with a new id, saved (not started).
    static SavedForward duplicate(const SavedForward &forward);

Q_SIGNALS:
    void entriesChanged();

private:
    void rewatch();
    std::optional<SavedForward> forward() const;
    std::optional<QUrl> link(const SavedForward &forward) const;

    QPointer<AppModel> m_app;
    QPointer<QObject> m_actions;
    SessionActionHost *m_host = nullptr;
    ForwardSelection m_selection;
    QList<QMetaObject::Connection> m_links;
};
