/*
 * Holds the choices for linking one chat to another, starting from defaults, a suggested chat or
 * an existing connection, and saves them as one ChatConnection. load fills the fields on its first
 * call and should come before the person's edits, which it would overwrite. The setters share set,
 * which signals only real changes. The chooser's groups and the sentences are computed on read
 * from the fields, the store and the live server links, and save turns the fields into the record.
 */
#include "chat/screens/ConnectChatSheet.h"

#include "agents/AgentDisplayName.h"
#include "app/model/AppModel.h"
#include "chat/screens/ConnectionRequests.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "connection/wire/Versions.h"
#include "servers/ServerStore.h"

#include <QUrl>

ConnectChatSheet::ConnectChatSheet(AppModel &app, SessionSelection from, std::optional<ChatConnection> editing,
                                   std::optional<RelayRequest> request, std::optional<SessionSelection> initialOther,
                                   QObject *parent)
    : QObject(parent),
      from(std::move(from)),
      editing(std::move(editing)),
      request(std::move(request)),
      initialOther(std::move(initialOther)),
      m_app(&app)
{
    // Lists and names are computed on read, so each source they draw on is wired to the one
    // changed signal.
    connect(&app.chatConnections(), &ChatConnectionLibrary::connectionsChanged, this, &ConnectChatSheet::changed);
    connect(&app.store(), &ServerStore::serversChanged, this, &ConnectChatSheet::changed);
    for (const Server &server : app.store().servers()) {
        ServerConnection &link = app.connection(server.id);
        connect(&link, &ServerConnection::sessionsChanged, this, &ConnectChatSheet::changed);
        connect(&link, &ServerConnection::stateChanged, this, &ConnectChatSheet::changed);
        connect(&link, &ServerConnection::helloChanged, this, &ConnectChatSheet::changed);
    }
}

// Both arguments must deduce the same T, which is why choose wraps its selection in an optional
// explicitly. An equal value emits nothing, so a control writing back what it was given causes no
// loop.
template <typename T>
void ConnectChatSheet::set(T &field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

void ConnectChatSheet::load()
{
    // A second call would put the starting values back over what the person has chosen since.
    if (m_loaded)
        return;
    m_loaded = true;
    if (initialOther)
        m_other = initialOther;
    // Runs after the suggested chat is applied, so the edited connection's other end takes
    // precedence.
    if (editing) {
        // The ends are given as seen from this sheet's chat. When it is at neither end, the
        // defaults stay in place.
        if (const auto ends = editing->ends(from.serverID, from.sessionID)) {
            const auto &[mine, theirs] = *ends;
            m_other = SessionSelection{theirs.serverID, theirs.sessionID};
            m_bothWays = editing->sends(mine) && editing->sends(theirs);
            m_images = editing->images;
            m_files = editing->files;
            m_ask = editing->ask;
            // An unset relayOff counts as relayed; only an explicit true turns it off.
            m_relayed = editing->relayOff != true;
            // Any expiry is shown as a day, however much time is left. The exact moment isn't
            // lost, because save keeps it unless a duration is picked.
            m_duration = editing->expiresAt ? ChatConnection::Duration::day : ChatConnection::Duration::untilRemoved;
        }
    }
    Q_EMIT changed();
}

bool ConnectChatSheet::save()
{
    if (!m_other || !m_app)
        return false;
    // Read once, so the expiry, creation and update times of a new connection agree exactly.
    const Date now = Clock::current().now();
    ChatConnection connection;
    connection.a = {from.serverID, from.sessionID, nameOf(from), std::nullopt};
    connection.b = {m_other->serverID, m_other->sessionID, nameOf(*m_other), std::nullopt};
    // Editing a connection with three hours left and changing only its files setting leaves three
    // hours. Picking a duration counts afresh from now.
    connection.expiresAt = (!editing || m_durationChosen) ? ChatConnection::expiry(m_duration, now) : editing->expiresAt;
    // Keeping the id makes the saved record stand for the same connection instead of a second one.
    connection.id = editing ? editing->id : QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    connection.aSends = true;
    connection.bSends = m_bothWays;
    connection.images = m_images;
    connection.files = m_files;
    connection.ask = m_ask;
    // Pausing has no control among these fields, so its state is carried over; otherwise an edit
    // would resume a paused connection.
    connection.paused = editing ? editing->paused : false;
    if (!m_relayed)
        connection.relayOff = true;
    connection.createdAt = editing ? editing->createdAt : now;
    connection.updatedAt = now;
    m_app->chatConnections().save(connection);
    // The request is dismissed only after the connection is stored; the early return above leaves
    // it pending.
    if (request)
        m_app->relay().dismissRequest(*request);
    return true;
}

void ConnectChatSheet::choose(const QString &serverID, const QString &sessionID)
{
    set(m_other, std::optional<SessionSelection>(SessionSelection{QUuid(serverID), sessionID}));
}

// Chooses a chat when the current search leaves exactly one across all servers. With none or
// several it returns false and leaves the earlier choice as it was.
bool ConnectChatSheet::chooseOnlyMatch()
{
    QVariantMap only;
    for (const QVariant &group : groups())
        for (const QVariant &chat : group.toMap().value(QStringLiteral("chats")).toList()) {
            // A filled map means one match was found already, so this chat is the second and the
            // search is ambiguous.
            if (!only.isEmpty())
                return false;
            only = chat.toMap();
        }
    if (only.isEmpty())
        return false;
    choose(only.value(QStringLiteral("serverID")).toString(), only.value(QStringLiteral("sessionID")).toString());
    return true;
}

bool ConnectChatSheet::matches(const SessionSelection &from, const QString &search, const SessionInfo &chat, const Server &server)
{
    // Both ids must match to leave a chat out, so a chat with the same id on another server is
    // still offered.
    if (server.id == from.serverID && chat.id == from.sessionID)
        return false;
    if (search.isEmpty())
        return true;
    // A match on the server's name brings in all its other chats: searching "stu" on a server
    // called Studio lists them whatever their titles.
    return chat.title.value_or(QString()).contains(search, Qt::CaseInsensitive)
        || server.name.contains(search, Qt::CaseInsensitive);
}

QString ConnectChatSheet::nameOf(const SessionSelection &chat) const
{
    return m_app ? ConnectionRequests::chatName(*m_app, chat.serverID, chat.sessionID) : QString();
}

QString ConnectChatSheet::title() const
{
    return editing ? tr("Edit Connection") : tr("Connect Chat");
}

QString ConnectChatSheet::confirmTitle() const
{
    return editing ? tr("Save") : tr("Connect");
}

QString ConnectChatSheet::requestLine() const
{
    return request ? nameOf(from) + tr(" asks to connect: ") + request->reason : QString();
}

QString ConnectChatSheet::chooserHeader() const
{
    return tr("Connect ") + nameOf(from) + tr(" to");
}

void ConnectChatSheet::setSearch(const QString &value)
{
    set(m_search, value);
}

QVariantList ConnectChatSheet::groups() const
{
    QVariantList out;
    if (!m_app)
        return out;
    for (const Server &server : m_app->store().servers()) {
        ServerConnection &link = m_app->connection(server.id);
        QVariantMap group{{QStringLiteral("name"), server.name},
                          {QStringLiteral("note"), QString()},
                          {QStringLiteral("chats"), QVariantList{}}};
        // A server that isn't connected still gets its heading, with no chats under it.
        if (!link.state().is(ServerConnection::State::Kind::connected)) {
            out << group;
            continue;
        }
        // A link that has no hello yet counts as too old, because its version can't be compared.
        const bool newEnough = link.hello()
            && versionAtLeast(link.hello()->daemon.version, QString::fromLatin1(ConnectionRelay::linksVersion));
        if (!newEnough) {
            // The note is shown only while browsing; during a search the group stays without it.
            if (m_search.isEmpty())
                group[QStringLiteral("note")] = server.name + tr(" needs Vantle Daemon 0.5.13 for connections");
            out << group;
            continue;
        }
        QVariantList chats;
        for (const SessionInfo &chat : link.sessions()) {
            if (!matches(from, m_search, chat, server))
                continue;
            // A missing title and an empty one are treated alike and shown as "New chat".
            const QString title = chat.title.value_or(QString());
            chats << QVariantMap{
                {QStringLiteral("serverID"), uuidText(server.id)},
                {QStringLiteral("sessionID"), chat.id},
                {QStringLiteral("title"), title.isEmpty() ? tr("New chat") : title},
                {QStringLiteral("detail"), server.name + QStringLiteral(" \u00b7 ") + agentDisplayName(chat.agent)},
                {QStringLiteral("chosen"), m_other && m_other->serverID == server.id && m_other->sessionID == chat.id}};
        }
        // Stored last because the map holds a copy of the list; chats appended afterwards wouldn't
        // reach the group.
        group[QStringLiteral("chats")] = chats;
        out << group;
    }
    return out;
}

void ConnectChatSheet::setBothWays(bool value)
{
    set(m_bothWays, value);
}

QString ConnectChatSheet::directionFooter() const
{
    // There is no direction to describe until the other chat is chosen.
    if (!m_other)
        return {};
    const QString mine = nameOf(from);
    const QString theirs = nameOf(*m_other);
    return m_bothWays ? mine + tr(" and ") + theirs + tr(" can message each other.")
                      : mine + tr(" can message ") + theirs + tr(", and not the other way.");
}

void ConnectChatSheet::setImages(bool value)
{
    set(m_images, value);
}

void ConnectChatSheet::setFiles(bool value)
{
    set(m_files, value);
}

void ConnectChatSheet::setAsk(bool value)
{
    set(m_ask, value);
}

void ConnectChatSheet::chooseDuration(int index)
{
    // Rejected before the flag below is set, so a stray index such as -1 can't make save replace
    // an existing expiry.
    if (index < 0 || index > int(ChatConnection::Duration::day))
        return;
    // Set even when the duration is the one already shown. Picking a day again on a connection
    // with an hour left signals no change, yet save then gives it a new expiry.
    m_durationChosen = true;
    set(m_duration, ChatConnection::Duration(index));
}

void ConnectChatSheet::setRelayed(bool value)
{
    set(m_relayed, value);
}

QString ConnectChatSheet::relayHostName()
{
    const QString host = QUrl(ConnectionRelay::relayBaseAddress()).host();
    // An address without a host part yields an empty string, which would leave a gap in the
    // sentences built from it.
    return host.isEmpty() ? tr("the Vantle service") : host;
}

QString ConnectChatSheet::relayLabel() const
{
    return tr("Relay through ") + relayHostName() + tr(" when no device is open");
}

QString ConnectChatSheet::relayFooter() const
{
    return m_relayed ? tr("Messages are sealed for the other server, so ") + relayHostName()
            + tr(" can't read them. Connections that ask first, and files over 8 MB, still wait for a device.")
                     : tr("Messages travel while Vantle is open on one of your devices.");
}
