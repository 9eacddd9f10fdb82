#pragma once

// The row of small buttons above the sidebar: the New menu, Add Server, the notification bell,
// SSH Keys and the servers overview, and the tag filter while any server carries a tag. Items
// that do not fit the row's width move, in a fixed order, into a "More" menu.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class AppModel;
class NotificationMute;
Q_MOC_INCLUDE("app/model/AppModel.h")
Q_MOC_INCLUDE("app/model/NotificationMute.h")

class SidebarTopBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    // Whether the tag filter shows: some saved server carries a tag.
    Q_PROPERTY(bool hasTags READ hasTags NOTIFY changed)
    // The items in the bar and those in the More menu, each in item order, by name ("compose",
    // "addServer", "bell", "keys", "servers").
    Q_PROPERTY(QStringList shown READ shown NOTIFY changed)
    Q_PROPERTY(QStringList hidden READ hidden NOTIFY changed)
    // The New menu works only while a server is saved.
    Q_PROPERTY(bool composeEnabled READ composeEnabled NOTIFY changed)
    // The notification mute the bell shows and sets.
    Q_PROPERTY(NotificationMute *mute READ mute NOTIFY appChanged)

public:
    // In the order of the bar and of the More menu.
    enum class Item { compose, addServer, bell, keys, servers };
    // The width of a button's slot, the space between slots and the padding around them.
    static constexpr double slot = 28;
    static constexpr double spacing = 4;
    static constexpr double padding = 4;

    explicit SidebarTopBar(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    double width() const { return m_width; }
    void setWidth(double width);

    // The items that stay in a bar of `width` points: items leave in the drop order (bell,
    // servers, keys, addServer, compose) while the remaining ones, the More button and the tag
    // filter need more than the width.
    static QList<Item> fittingItems(bool hasTags, double width);
    // The items that do not stay, in item order.
    static QList<Item> overflowItems(const QList<Item> &fitting);
    static QString name(Item item);

    bool hasTags() const;
    QStringList shown() const;
    QStringList hidden() const;
    bool composeEnabled() const;
    NotificationMute *mute() const;

    // "New Chat…", "New Terminal…", "New Files…" of the New menu: "chat", "terminal", "files".
    Q_INVOKABLE void startNew(const QString &thing);
    // "SSH Keys" and "Servers Overview": "keys", "servers".
    Q_INVOKABLE void showPage(const QString &page);

Q_SIGNALS:
    void appChanged();
    void widthChanged();
    void changed();

private:
    QPointer<AppModel> m_app;
    double m_width = 0;
    QMetaObject::Connection m_watch;
};
