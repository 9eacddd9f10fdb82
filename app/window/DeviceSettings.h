#pragma once

// The device settings: what belongs to this device alone. The look, sizes, chat icons, recent
// chats and the opening of files named in replies are user defaults written the moment they
// change (a missing or unknown stored text reads as the default); this app's build and service,
// this device's SSH key, its approval identity with the servers that accepted it, all read from
// the app model. The view only lays them out.

#include "app/model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

enum class ChatIconStyle;

class DeviceSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString chatIcons READ chatIcons WRITE setChatIcons NOTIFY changed)
    Q_PROPERTY(QString sidebarSize READ sidebarSize WRITE setSidebarSize NOTIFY changed)
    Q_PROPERTY(QString chatText READ chatText WRITE setChatText NOTIFY changed)
    Q_PROPERTY(bool recentChats READ recentChats WRITE setRecentChats NOTIFY changed)
    // What "Chats shown" reads: the stored count kept within 1 to 8 (the stored value stays).
    Q_PROPERTY(int chatsShown READ chatsShown WRITE setChatsShown NOTIFY changed)
    Q_PROPERTY(QString replyFiles READ replyFiles WRITE setReplyFiles NOTIFY changed)
    Q_PROPERTY(QString appearanceFooter READ appearanceFooter NOTIFY changed)
    // Each a list of {value, text}, in the pickers' order.
    Q_PROPERTY(QVariantList chatIconChoices READ chatIconChoices CONSTANT)
    Q_PROPERTY(QVariantList sidebarSizeChoices READ sidebarSizeChoices CONSTANT)
    Q_PROPERTY(QVariantList chatTextChoices READ chatTextChoices CONSTANT)
    Q_PROPERTY(QVariantList replyFileChoices READ replyFileChoices CONSTANT)
    Q_PROPERTY(QString appLine READ appLine CONSTANT)
    Q_PROPERTY(QString channelLine READ channelLine NOTIFY changed)
    Q_PROPERTY(QString versionCaption READ versionCaption CONSTANT)
    Q_PROPERTY(QString backendHost READ backendHost NOTIFY changed)
    Q_PROPERTY(QString appFooter READ appFooter NOTIFY changed)
    // This device's SSH key line; empty when the key can be neither loaded nor made.
    Q_PROPERTY(QString deviceKeyLine READ deviceKeyLine NOTIFY keysChanged)
    // The approval key's device id; empty when it can be neither loaded nor made.
    Q_PROPERTY(QString approvalDeviceID READ approvalDeviceID NOTIFY keysChanged)
    Q_PROPERTY(QString registeredWith READ registeredWith NOTIFY registeredChanged)

public:
    explicit DeviceSettings(QObject *parent = nullptr);

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);

    QString chatIcons() const;
    void setChatIcons(const QString &raw);
    QString sidebarSize() const;
    void setSidebarSize(const QString &raw);
    QString chatText() const;
    void setChatText(const QString &raw);
    bool recentChats() const;
    void setRecentChats(bool on);
    int chatsShown() const;
    void setChatsShown(int count);
    QString replyFiles() const;
    void setReplyFiles(const QString &raw);

    static QString appearanceFooter(ChatIconStyle style);
    QString appearanceFooter() const;
    static QVariantList chatIconChoices();
    static QVariantList sidebarSizeChoices();
    static QVariantList chatTextChoices();
    static QVariantList replyFileChoices();

    // "Vantle 1.2 (34)".
    static QString appLine();
    // Where this build came from; empty when the app does not know.
    static QString channelName(std::optional<AppChannel> channel);
    QString channelLine() const { return channelName(channel); }
    // "<bundle id or unknown> · Vantle Daemon <version or not bundled>".
    static QString versionCaption();
    // The host of the service's base address, percent-encoded; empty without one.
    static QString backendHost();
    QString appFooter() const;

    QString deviceKeyLine() const;
    QString approvalDeviceID() const;
    // The servers whose daemon accepted this device's registration, in list order, joined by
    // ", "; "None yet" without any.
    QString registeredWith() const;

    // The build's channel: a development build says so, others do not know.
    std::optional<AppChannel> channel;

Q_SIGNALS:
    void appChanged();
    void changed();
    void keysChanged();
    void registeredChanged();

private:
    void watchConnections();

    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_watch;
};
