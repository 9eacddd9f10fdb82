#pragma once

// The sidebar's list: every row of SidebarRows as a list model over the app model's stores and
// connections. When a source changes, the rows are made again on the next turn of the event loop
// and the list takes the difference: rows are removed, inserted, moved and changed in place, never
// reset wholesale, so views keep their scroll position and their rows' state. It also holds the
// actions the rows offer: choosing, folding, notices, sheets.

#include "app/sidebar/SidebarRow.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

class AppModel;
class ServerConnection;
Q_MOC_INCLUDE("app/model/AppModel.h")

class SidebarEntries : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    // The sidebar's search text; empty when not searching.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // Whether the VPN views show (off until the VPN feature is available).
    Q_PROPERTY(bool vpnSwitch READ vpnSwitch WRITE setVpnSwitch NOTIFY vpnSwitchChanged)
    // The key of the current sidebar item (SidebarItem::key), empty for none; a row is selected
    // when its itemKey equals it.
    Q_PROPERTY(QString currentKey READ currentKey NOTIFY currentKeyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, KeyRole, DepthRole, ItemKeyRole, ServerIdRole, RowRole };

    explicit SidebarEntries(QObject *parent = nullptr);
    ~SidebarEntries() override;

    AppModel *app() const;
    void setApp(AppModel *app);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    bool vpnSwitch() const { return m_vpnSwitch; }
    void setVpnSwitch(bool on);
    QString currentKey() const { return m_currentKey; }
    int count() const { return int(m_rows.size()); }
    const QList<SidebarRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the rows again now and takes the difference (a change does this on the next turn of
    // the event loop).
    void refresh();

    // The row with the key; -1 for none.
    Q_INVOKABLE int indexOf(const QString &rowKey) const;
    // Selects the row's item; nothing for a row without one.
    Q_INVOKABLE void choose(const QString &rowKey);
    // Folds or unfolds a group header, a server, a chat's openings, a forwards or archived group.
    Q_INVOKABLE void setExpanded(const QString &rowKey, bool expanded);
    // The folded forwards line: unfolds the server and opens its forwards group.
    Q_INVOKABLE void expandForwards(const QString &serverId);
    // A list notice's cross, and a badge's "Show in List Again" ("sandbox" or "linger").
    Q_INVOKABLE void dismissNotice(const QString &serverId, const QString &kind);
    Q_INVOKABLE void showNoticeAgain(const QString &serverId, const QString &kind);
    // Asks the main window for a sheet of the server: "setUp", "logIn", "renameServer",
    // "editConnection", "checkIdentity", "icon" or "color".
    Q_INVOKABLE void present(const QString &sheet, const QString &serverId);
    // The chat actions' menu the row opens, from its menu button or a right click
    // (SidebarRowMenu::Plan as a map); empty for a row without one.
    Q_INVOKABLE QVariantMap rowMenu(const QString &rowKey, bool fromButton) const;
    // An entry only the row's menu button offers: "toggleOpenings" shows or hides what was opened
    // under a chat, "moveToServer" moves a nested terminal or Files view to its server's level.
    Q_INVOKABLE void runRowAction(const QString &rowKey, const QString &action);

Q_SIGNALS:
    void appChanged();
    void searchChanged();
    void vpnSwitchChanged();
    void currentKeyChanged();
    void countChanged();

private:
    void scheduleRefresh();
    void watchApp();
    void watchConnection(ServerConnection *connection);
    void apply(QList<SidebarRow> next);
    void updateCurrentKey();
    const SidebarRow *rowNamed(const QString &rowKey) const;
    ServerConnection *connectionOf(const QString &serverId) const;

    QPointer<AppModel> m_app;
    QString m_search;
    bool m_vpnSwitch = true;
    QString m_currentKey;
    QList<SidebarRow> m_rows;
    QList<QMetaObject::Connection> m_appWatch;
    QSet<ServerConnection *> m_watched;
    bool m_pending = false;
};
