/*
 * Reads each setting from the shared Defaults whenever it is asked for, so nothing is cached here.
 * The text setters drop values they don't know, and no setter emits changed() itself: the
 * constructor listens to Defaults and passes on the keys this form shows. What concerns keys and
 * registrations comes from the app model, so it stays empty or "None yet" until setApp is given
 * one. setApp and watchConnections share m_watch, whose first entry has to be the server list's
 * link.
 */
#include "app/window/DeviceSettings.h"

#include "app/model/DeviceKeys.h"
#include "app/window/AboutCredits.h"
#include "app/sidebar/DisplayNames.h"
#include "app/window/RecentChatCommands.h"
#include "app/window/RecentChatsBlock.h"
#include "chat/looks/WrenStatus.h"
#include "chat/reply/ReplyFileOpening.h"
#include "core/AppEnvironment.h"
#include "core/AppInfo.h"
#include "core/Defaults.h"
#include "connection/ServerConnection.h"
#include "servers/BundledDaemon.h"
#include "servers/ServerStore.h"
#include "ui/model/MacSidebarSize.h"
#include "ui/model/TextSizeStep.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeviceSettings, "device")

namespace {

QVariantMap choice(const QString &value, const QString &text)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

Defaults &defaults()
{
    return Defaults::shared();
}

// setChatIcons writes under this key while chatIcons() reads through storedChatIconStyle, so both
// have to mean the same key or a pick would never show.
const QString chatIconsKey = QStringLiteral("chatIcons");

} // namespace

DeviceSettings::DeviceSettings(QObject *parent) : QObject(parent)
{
    if (AppInfo::isDevelopmentBuild())
        channel = AppChannel::development;
    // Every key this form shows, written here or elsewhere.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        // Every stored setting shares the one changed() signal. A key left out here would keep its
        // old value on screen until one of the others changed. The service address is listed for
        // backendHost.
        static const QStringList keys = {chatIconsKey,
                                         QString::fromLatin1(MacSidebarSizes::defaultsKey),
                                         QString::fromLatin1(TextSizeSteps::defaultsKey),
                                         QString::fromLatin1(RecentChatsBlock::showsKey),
                                         QString::fromLatin1(RecentChatCommands::countKey),
                                         ReplyFileOpenings::key,
                                         QString::fromLatin1(AppEnvironment::serviceAddressKey)};
        if (keys.contains(key))
            Q_EMIT changed();
    });
}

void DeviceSettings::setApp(AppModel *app)
{
    // Setting the same model again does nothing, so the links aren't rebuilt and no signal goes
    // out.
    if (m_app == app)
        return;
    // The old model's links go first. Otherwise its server list would still call watchConnections
    // and mix its signals with the new model's.
    for (const auto &c : std::as_const(m_watch))
        disconnect(c);
    m_watch.clear();
    m_app = app;
    // This link has to be the first one added, since watchConnections keeps entry 0 and drops the
    // rest. When the server list changes, the connections are linked anew before registeredChanged
    // goes out, so a new server's key is already being watched when the view reads again.
    if (m_app)
        m_watch << connect(&m_app->store(), &ServerStore::serversChanged, this, [this] {
            watchConnections();
            Q_EMIT registeredChanged();
        });
    watchConnections();
    // The signals come last, when m_app and its links are in place, because a view may read the
    // properties back at once.
    Q_EMIT appChanged();
    Q_EMIT keysChanged();
    Q_EMIT registeredChanged();
}

void DeviceSettings::watchConnections()
{
    // The first entry watches the server list; the rest, each connection's approval key.
    while (m_watch.size() > 1)
        disconnect(m_watch.takeLast());
    if (!m_app)
        return;
    for (const Server &server : m_app->store().servers())
        m_watch << connect(&m_app->connection(server.id), &ServerConnection::approvalKeyChanged, this,
                           &DeviceSettings::registeredChanged);
}

QString DeviceSettings::chatIcons() const
{
    // Any style but plain is given as "wrens", so the picker has a value to select.
    return storedChatIconStyle(defaults()) == ChatIconStyle::plain ? QStringLiteral("plain") : QStringLiteral("wrens");
}

void DeviceSettings::setChatIcons(const QString &raw)
{
    if (raw == QLatin1String("wrens") || raw == QLatin1String("plain"))
        defaults().setString(chatIconsKey, raw);
}

QString DeviceSettings::sidebarSize() const
{
    return MacSidebarSizes::rawValue(MacSidebarSizes::stored(defaults()));
}

void DeviceSettings::setSidebarSize(const QString &raw)
{
    // Text that fromRaw can't turn into a size is ignored and the stored size stays.
    if (MacSidebarSizes::fromRaw(raw))
        defaults().setString(QString::fromLatin1(MacSidebarSizes::defaultsKey), raw);
}

QString DeviceSettings::chatText() const
{
    return TextSizeSteps::rawValue(TextSizeSteps::stored(defaults()));
}

void DeviceSettings::setChatText(const QString &raw)
{
    if (TextSizeSteps::fromRaw(raw))
        defaults().setString(QString::fromLatin1(TextSizeSteps::defaultsKey), raw);
}

bool DeviceSettings::recentChats() const
{
    // A device where this was never set shows recent chats; only a stored false hides them.
    return defaults().boolValue(QString::fromLatin1(RecentChatsBlock::showsKey)).value_or(true);
}

void DeviceSettings::setRecentChats(bool on)
{
    defaults().setBool(QString::fromLatin1(RecentChatsBlock::showsKey), on);
}

int DeviceSettings::chatsShown() const
{
    // The limit is applied on reading too, because a count written elsewhere may lie outside the
    // range. A stored 12 reads as 8 and is not rewritten.
    return RecentChatCommands::limit(RecentChatCommands::storedCount());
}

void DeviceSettings::setChatsShown(int count)
{
    // Limited before it is stored, so a count set here is already in range. It is saved as a
    // double.
    defaults().setDouble(QString::fromLatin1(RecentChatCommands::countKey), RecentChatCommands::limit(count));
}

QString DeviceSettings::replyFiles() const
{
    return ReplyFileOpenings::rawValue(ReplyFileOpenings::current());
}

void DeviceSettings::setReplyFiles(const QString &raw)
{
    // fromRaw gives an opening for any text, so it can't tell by itself whether the text was
    // known. Turning the result back into text does: "open" comes back as "open" and is stored,
    // while an unknown word comes back as another one and is dropped.
    if (ReplyFileOpenings::rawValue(ReplyFileOpenings::fromRaw(raw)) == raw)
        defaults().setString(ReplyFileOpenings::key, raw);
}

QString DeviceSettings::appearanceFooter(ChatIconStyle style)
{
    const QString first = style == ChatIconStyle::plain
        ? tr("Each chat has a chat bubble in its server's color.")
        : tr("Each chat has a wren in its server's color, showing what it's doing. Choose its look "
             "from the chat's menu.");
    // The added sentence begins with its own space, which a translation has to keep or the two
    // sentences run together.
    return first + tr(" Recent chats: the chats you've been in lately, and any that need you, at the top of the list.");
}

QString DeviceSettings::appearanceFooter() const
{
    return appearanceFooter(storedChatIconStyle(defaults()));
}

QVariantList DeviceSettings::chatIconChoices()
{
    // These values have to be the very texts setChatIcons accepts; any other would be dropped
    // there without a message. The same holds for the three lists below and their setters.
    return {choice(QStringLiteral("wrens"), tr("Wrens")), choice(QStringLiteral("plain"), tr("Bubbles"))};
}

QVariantList DeviceSettings::sidebarSizeChoices()
{
    return {choice(QStringLiteral("system"), tr("System")), choice(QStringLiteral("small"), tr("Small")),
            choice(QStringLiteral("medium"), tr("Medium")), choice(QStringLiteral("large"), tr("Large"))};
}

QVariantList DeviceSettings::chatTextChoices()
{
    return {choice(QStringLiteral("small"), tr("Small")), choice(QStringLiteral("standard"), tr("Default")),
            choice(QStringLiteral("large"), tr("Large")), choice(QStringLiteral("extraLarge"), tr("Extra Large"))};
}

QVariantList DeviceSettings::replyFileChoices()
{
    return {choice(QStringLiteral("beside"), tr("Beside the Chat")), choice(QStringLiteral("open"), tr("Default App")),
            choice(QStringLiteral("showInFiles"), tr("Show in Files"))};
}

QString DeviceSettings::appLine()
{
    return appDisplayName() + QLatin1Char(' ') + appVersion() + QStringLiteral(" (") + appBuild() + QLatin1Char(')');
}

QString DeviceSettings::channelName(std::optional<AppChannel> channel)
{
    return channel ? AboutCredits::channelName(*channel) : QString();
}

QString DeviceSettings::versionCaption()
{
    const QString id = AppInfo::bundleIdentifier();
    // An empty identifier is passed as no value, so that versionLine can word it as unknown
    // instead of leaving a gap.
    return versionLine(id.isEmpty() ? std::nullopt : std::optional<QString>(id), BundledDaemon::bundledVersion());
}

QString DeviceSettings::backendHost()
{
    return AppEnvironment::serviceBase().host(QUrl::FullyEncoded);
}

QString DeviceSettings::appFooter() const
{
    // Asks AppEnvironment, whereas the channel set in the constructor comes from AppInfo.
    if (!AppEnvironment::isDevelopment())
        return {};
    return tr("Vantle Dev uses the development backend and keeps its own servers, keys and settings.");
}

QString DeviceSettings::deviceKeyLine() const
{
    if (!m_app)
        return {};
    // Getting the key can throw. This getter is read as a property, so the failure ends here as an
    // empty line and a log entry instead of passing into the view.
    try {
        return m_app->deviceKeyLine();
    } catch (const std::exception &error) {
        // Shown as the key being unavailable here; tried again on the next look.
        qCInfo(lcDeviceSettings) << "device key unavailable:" << error.what();
        return {};
    }
}

QString DeviceSettings::approvalDeviceID() const
{
    if (!m_app)
        return {};
    // Handled like the SSH key but on its own, so one key failing leaves the other's line in
    // place.
    try {
        return m_app->deviceKeys().approvalKey().deviceID;
    } catch (const std::exception &error) {
        qCInfo(lcDeviceSettings) << "approval key unavailable:" << error.what();
        return {};
    }
}

QString DeviceSettings::registeredWith() const
{
    if (!m_app)
        return tr("None yet");
    QStringList names;
    // A server counts once its connection has an approval key. With box, lab and nas saved and
    // keys on box and nas, the line reads "box, nas". The links made in watchConnections have it
    // read again when a key changes.
    for (const Server &server : m_app->store().servers())
        if (m_app->connection(server.id).approvalKey())
            names << server.name;
    return names.isEmpty() ? tr("None yet") : names.join(QStringLiteral(", "));
}
