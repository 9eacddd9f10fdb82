#include "chat/screens/ConnectionsList.h"

#include "app/model/AppModel.h"
#include "chat/screens/ConnectChatSheet.h"
#include "chat/screens/ConnectionLooks.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/transcript/PeerTexts.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QLocale>

namespace {

constexpr int shownTraffic = 5;

} // namespace

ConnectionsList::ConnectionsList(AppModel &app, std::optional<SessionSelection> chat, QObject *parent)
    : QObject(parent), chat(std::move(chat)), m_app(&app)
{
    ConnectionRelay &relay = app.relay();
    connect(&app.chatConnections(), &ChatConnectionLibrary::connectionsChanged, this, &ConnectionsList::changed);
    connect(&relay, &ConnectionRelay::trafficChanged, this, &ConnectionsList::changed);
    connect(&relay, &ConnectionRelay::unknownLinksChanged, this, &ConnectionsList::changed);
    connect(&relay, &ConnectionRelay::relayKeysChanged, this, &ConnectionsList::changed);
    connect(&relay, &ConnectionRelay::unrelayedChanged, this, &ConnectionsList::changed);
    connect(&app.store(), &ServerStore::serversChanged, this, &ConnectionsList::changed);
}

QString ConnectionsList::summary(const ChatConnection &connection, const Date &now)
{
    QStringList passes{tr("Messages")};
    if (connection.images)
        passes << tr("images");
    if (connection.files)
        passes << tr("files");
    QStringList parts{passes.join(QStringLiteral(", "))};
    if (connection.ask)
        parts << tr("Asks first");
    if (connection.paused)
        parts << tr("Paused");
    else if (!connection.expiresAt)
        parts << tr("Until removed");
    else if (!(*connection.expiresAt > now))
        parts << tr("Expired");
    else {
        const QDateTime ends = connection.expiresAt->toQDateTime().toLocalTime();
        const QLocale locale;
        const bool today = ends.date() == now.toQDateTime().toLocalTime().date();
        parts << tr("Until ")
                + (today ? locale.toString(ends.time(), QLocale::ShortFormat) : locale.toString(ends, QLocale::ShortFormat));
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

std::pair<QString, QString> ConnectionsList::status(const QString &status)
{
    return PeerTexts::status(status);
}

QString ConnectionsList::andList(const QStringList &names)
{
    if (names.size() <= 1)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + tr(" and ") + names.last();
}

QList<ChatConnection> ConnectionsList::listed() const
{
    if (!m_app)
        return {};
    const ChatConnectionLibrary &library = m_app->chatConnections();
    return chat ? library.connections(chat->serverID, chat->sessionID) : library.connections();
}

QStringList ConnectionsList::notices() const
{
    QStringList out;
    if (!m_app || chat)
        return out;
    for (const QUuid &serverID : m_app->relay().serversWithUnknownLinks()) {
        const auto server = m_app->store().server(serverID);
        out << tr("A chat on ") + (server ? server->name : tr("a server")) + tr(" has a message for a connection ")
                + tr("this computer")
                + tr(
                    " doesn't know. Open Vantle on the device that made it, or sign in to your account here so the connection syncs.");
    }
    return out;
}

QString ConnectionsList::titleOf(const ChatConnection::End &end) const
{
    return m_app ? ConnectionLooks::endTitle(*m_app, end) : end.title;
}

QVariantMap ConnectionsList::trafficRow(const RelayTraffic &entry, const ChatConnection &connection) const
{
    const auto sender = entry.sender(connection);
    std::optional<ChatConnection::End> recipient;
    if (sender)
        recipient = connection.a == *sender ? connection.b : connection.a;
    const QString from = sender ? titleOf(*sender) : entry.fromTitle;
    const QString to = recipient ? titleOf(*recipient) : entry.toTitle;
    const auto [word, tone] = status(entry.status);
    return {{QStringLiteral("line"), from + QStringLiteral(" \u2192 ") + to},
            {QStringLiteral("from"), from},
            {QStringLiteral("to"), to},
            {QStringLiteral("known"), sender.has_value()},
            {QStringLiteral("senderServerID"), sender ? uuidText(sender->serverID) : QString()},
            {QStringLiteral("senderSessionID"), sender ? sender->sessionID : QString()},
            // Each title in its end's glyph colours, plain when the end's server is not saved.
            {QStringLiteral("fromTint"), ConnectionLooks::endTint(*m_app, sender)},
            {QStringLiteral("toTint"), ConnectionLooks::endTint(*m_app, recipient)},
            {QStringLiteral("preview"), entry.preview.isEmpty() ? QStringLiteral(" ") : entry.preview},
            {QStringLiteral("at"), QLocale().toString(entry.at.toQDateTime().toLocalTime(), QLocale::ShortFormat)},
            {QStringLiteral("status"), word},
            {QStringLiteral("statusTone"), tone}};
}

QVariantList ConnectionsList::rows() const
{
    QVariantList out;
    if (!m_app)
        return out;
    const Date now = Clock::current().now();
    const ConnectionRelay &relay = m_app->relay();
    for (const ChatConnection &connection : listed()) {
        const QString aTitle = titleOf(connection.a);
        const QString bTitle = titleOf(connection.b);
        QString arrow = QStringLiteral("arrow.left.and.right");
        QString stacked = QStringLiteral("arrow.up.and.down");
        QString arrowLabel = tr("both ways");
        if (!connection.aSends) {
            arrow = QStringLiteral("arrow.left");
            stacked = QStringLiteral("arrow.up");
            arrowLabel = tr("one way, to ") + aTitle;
        } else if (!connection.bSends) {
            arrow = QStringLiteral("arrow.right");
            stacked = QStringLiteral("arrow.down");
            arrowLabel = tr("one way, to ") + bTitle;
        }
        const RelayStatus relayStatus = relay.relayStatus(connection);
        QString relayKind;
        QString relayText;
        QString relayHelp;
        if (relayStatus.kind == RelayStatus::Kind::relayed) {
            relayKind = QStringLiteral("relayed");
            relayText = tr("Relayed");
            relayHelp = tr("Messages travel through ") + ConnectChatSheet::relayHostName()
                + tr(", sealed, while no device is open.");
        } else if (relayStatus.kind == RelayStatus::Kind::needsUpdate && !relayStatus.servers.isEmpty()) {
            relayKind = QStringLiteral("needsUpdate");
            relayText = tr("Update the Vantle Daemon on ") + andList(relayStatus.servers) + tr(" to relay");
        }
        QVariantList traffic;
        for (const RelayTraffic &entry : relay.traffic().value(connection.id).mid(0, shownTraffic))
            traffic << trafficRow(entry, connection);
        out << QVariantMap{
            {QStringLiteral("id"), connection.id},
            {QStringLiteral("a"), ConnectionLooks::endLook(*m_app, connection.a)},
            {QStringLiteral("b"), ConnectionLooks::endLook(*m_app, connection.b)},
            {QStringLiteral("arrow"), arrow},
            {QStringLiteral("stackedArrow"), stacked},
            {QStringLiteral("arrowLabel"), arrowLabel},
            {QStringLiteral("summary"), summary(connection, now)},
            {QStringLiteral("warns"), connection.paused || (connection.expiresAt && !(*connection.expiresAt > now))},
            {QStringLiteral("paused"), connection.paused},
            {QStringLiteral("relayKind"), relayKind},
            {QStringLiteral("relayText"), relayText},
            {QStringLiteral("relayHelp"), relayHelp},
            {QStringLiteral("traffic"), traffic}};
    }
    return out;
}

void ConnectionsList::togglePause(const QString &id)
{
    if (!m_app)
        return;
    if (auto connection = m_app->chatConnections().connection(id)) {
        connection->paused = !connection->paused;
        m_app->chatConnections().save(*connection);
    }
}

QString ConnectionsList::removeMessage(const QString &id) const
{
    const auto connection = m_app ? m_app->chatConnections().connection(id) : std::nullopt;
    if (!connection)
        return {};
    return titleOf(connection->a) + tr(" and ") + titleOf(connection->b)
        + tr(" can't message each other anymore. What they sent stays in both chats.");
}

void ConnectionsList::remove(const QString &id)
{
    if (m_app)
        m_app->chatConnections().remove(id);
}
