#pragma once

// The account menu's usage section as menu entries: each group's header and lines, information
// only (shown disabled), set off by dividers; and the usage glance over the menu button. Redrawn from the usage store and the server list.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqml.h>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class AccountUsageMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    // The usage glance: one row per watched plan's bar, then one per custom-provider bar, each
    // {title, label, share, fill, bar}.
    Q_PROPERTY(QVariantList glance READ glance NOTIFY changed)

public:
    explicit AccountUsageMenu(QObject *parent = nullptr);

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);
    QVariantList entries() const;
    QVariantList glance() const;

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_watch;
};
