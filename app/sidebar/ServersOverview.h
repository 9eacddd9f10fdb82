#pragma once

// The servers overview page: every saved server as a tile, grouped as the sidebar groups them,
// narrowed by the page's own search (name, host or a tag) and the main window's one tag filter;
// the tags to filter by come from all saved servers.

#include "app/model/InboxBookkeeping.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class ServersOverview : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    // The page's search text, as typed (never trimmed, never saved).
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // The visible groups: {name, title, servers: [{id, name, address, system, label, infoLabel}]}.
    Q_PROPERTY(QVariantList groups READ groupsVariant NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QStringList tags READ tags NOTIFY changed)

public:
    explicit ServersOverview(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    QString search() const { return m_search; }
    void setSearch(const QString &search);

    // Whether the search passes the server: no text at all, or its name, host or one of its tags
    // contains it (letter case ignored). The group and the user are not searched.
    static bool matchesSearch(const Server &server, const QString &search);
    // The groups, in their order, keeping the servers that pass the tag filter and the search;
    // groups left empty are dropped.
    static QList<ServerGroup> visibleGroups(const QList<ServerGroup> &groups, const std::optional<QString> &tagFilter,
                                            const QString &search);
    // A group's header: its name, or "Servers" for the servers without a group.
    static QString groupTitle(const QString &name);

    QList<ServerGroup> groups() const;
    QVariantList groupsVariant() const;
    bool empty() const { return groups().isEmpty(); }
    QStringList tags() const;

Q_SIGNALS:
    void appChanged();
    void searchChanged();
    void changed();

private:
    QPointer<AppModel> m_app;
    QString m_search;
    QList<QMetaObject::Connection> m_watch;
};
