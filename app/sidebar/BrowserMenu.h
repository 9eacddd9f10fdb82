#pragma once

// The menu of a browser entry's row in the sidebar, from its menu button or a right click: for a
// web page "Open in <browser>" and "Copy Diagnostics"; "Move to Server" while a chat holds a
// server document or a server-local page; then "Close Page". An entry that is gone has only
// "Close Page", which does nothing.

#include "app/sidebar/MenuEntry.h"
#include "browser/BrowserItem.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class BrowserMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY entriesChanged)
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY entriesChanged)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY entriesChanged)
    // The items (MenuEntry::toVariant), rebuilt whenever the entries or the chats' panes change.
    Q_PROPERTY(QVariantList entries READ entriesVariant NOTIFY entriesChanged)

public:
    explicit BrowserMenu(QObject *parent = nullptr);

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);
    QString serverId() const;
    void setServerId(const QString &id);
    QString itemId() const;
    void setItemId(const QString &id);

    QList<MenuEntry> entries() const;
    QVariantList entriesVariant() const { return MenuEntry::toVariant(entries()); }

    // Runs the item with the action word; an item not offered now does nothing. The view copies
    // "copyDiagnostics"'s text itself.
    Q_INVOKABLE void trigger(const QString &action);
    Q_INVOKABLE QString diagnosticsText() const;

    // The Copy Diagnostics text of the entry.
    static QString diagnostics(AppModel &app, const QUuid &itemID);

Q_SIGNALS:
    void entriesChanged();

private:
    void rewatch();

    QPointer<AppModel> m_app;
    BrowserSelection m_selection;
    QList<QMetaObject::Connection> m_links;
};
