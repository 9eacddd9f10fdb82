/*
 * Works out the server list, its order and its status texts anew at each call, and emits changed()
 * when the servers, their connections, the defaults or the kind of thing being made change. Only
 * the search and the highlighted server's id are kept. The id may name a server that is no longer
 * in the rows, so each method that uses it looks it up again and falls back to the first row.
 * appear sets the first highlight, move and setSearch shift it, and returnChoice turns it into a
 * server for choose.
 */
#include "app/window/NewChatServerPicker.h"

#include "app/model/AppModel.h"
#include "app/window/ConnectionsWatcher.h"
#include "chat/session/ChatDefaults.h"
#include "core/Defaults.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"


#include <algorithm>

namespace {

// Spaces and tabs only: a newline is kept.
QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Both loops stop where start meets end, so text of blanks alone gives an empty string. "
    // box" followed by a tab gives "box".
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}
} // namespace

NewChatServerPicker::NewChatServerPicker(AppModel &app, Defaults &defaults, QObject *parent)
    : QObject(parent), m_app(app), m_defaults(defaults), m_watcher(new ConnectionsWatcher(app, this))
{
    // Any change in the defaults counts, since the last used server, which affects the order, is
    // read from there.
    connect(m_watcher, &ConnectionsWatcher::changed, this, &NewChatServerPicker::changed);
    connect(&app, &AppModel::choosingServerForChanged, this, &NewChatServerPicker::changed);
    connect(&defaults, &Defaults::changed, this, &NewChatServerPicker::changed);
}

NewChatServerPicker::~NewChatServerPicker() = default;

QString NewChatServerPicker::title() const
{
    switch (m_app.choosingServerFor()) {
    case AppModel::NewThing::chat:
        return tr("New Chat on…");
    case AppModel::NewThing::terminal:
        return tr("New Terminal on…");
    case AppModel::NewThing::files:
        break;
    }
    return tr("New Files on…");
}

// Connected servers come first, then the last used one, then those with the newest chat activity,
// then the saved order. Say A is last used but offline, B is connected without chats and C is
// connected with a chat: the order is C, B, A.
QList<Server> NewChatServerPicker::ordered() const
{
    struct Keyed {
        Server server;
        int index;
        bool connected;
        std::optional<Date> lastActivity;
    };
    const auto last = ChatDefaults::lastServer(m_defaults);
    QList<Keyed> keyed;
    const auto &servers = m_app.store().servers();
    for (int i = 0; i < servers.size(); ++i) {
        const ServerConnection &connection = m_app.connection(servers[i].id);
        std::optional<Date> activity;
        // Finds the newest update among the server's chats, whatever their order. Without chats it
        // stays empty, which sorts after any date.
        for (const auto &chat : connection.sessions())
            if (!activity || *activity < chat.updatedAt)
                activity = chat.updatedAt;
        keyed << Keyed{servers[i], i, connection.state().is(ServerConnection::State::Kind::connected), activity};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        if (a.connected != b.connected)
            return a.connected;
        const bool aLast = last && a.server.id == *last;
        const bool bLast = last && b.server.id == *last;
        if (aLast != bLast)
            return aLast;
        if (a.lastActivity.has_value() != b.lastActivity.has_value())
            return a.lastActivity.has_value();
        if (a.lastActivity && b.lastActivity && *a.lastActivity != *b.lastActivity)
            return *b.lastActivity < *a.lastActivity;
        // std::sort may swap equal elements, so the saved index settles ties and keeps rows from
        // jumping between calls.
        return a.index < b.index;
    });
    QList<Server> out;
    for (const auto &k : keyed)
        out << k.server;
    return out;
}

bool NewChatServerPicker::matches(const Server &server, const QString &search)
{
    // A blank search matches every server. Otherwise the whole needle, inner spaces included, has
    // to appear in the name, the group or a single tag.
    const QString needle = trimmed(search);
    if (needle.isEmpty())
        return true;
    if (server.name.contains(needle, Qt::CaseInsensitive) || server.group.contains(needle, Qt::CaseInsensitive))
        return true;
    // Held in a local because begin and end have to come from the same list.
    const QStringList tags = server.tags();
    return std::any_of(tags.begin(), tags.end(), [&](const QString &tag) { return tag.contains(needle, Qt::CaseInsensitive); });
}

QList<NewChatServerPicker::Row> NewChatServerPicker::rows() const
{
    QList<Row> out;
    for (const auto &server : ordered())
        if (matches(server, m_search))
            out << Row{server, statusLine(m_app.connection(server.id))};
    return out;
}

QString NewChatServerPicker::emptyText() const
{
    return tr("No servers match “%1”.").arg(m_search);
}

QString NewChatServerPicker::statusLine(const ServerConnection &connection)
{
    using Kind = ServerConnection::State::Kind;
    const auto &state = connection.state();
    // Resting counts only while idle; once the connection starts up, its state is the better news.
    if (connection.resting() && state.is(Kind::idle))
        return tr("Resting: wakes when the chat opens");
    switch (state.kind) {
    case Kind::idle:
        return tr("Not connected");
    case Kind::connecting:
        return tr("Connecting…");
    case Kind::connected:
        return connection.aiOff() ? tr("Connected · agents are off") : tr("Connected");
    case Kind::noDaemon:
        return tr("Connected · needs Set Up for chats");
    case Kind::failed:
        break;
    }
    // Only a failed connection gets this far. The first reason that fits is shown, so waiting for
    // an unlock hides a quiet failure, and both hide a retry.
    if (connection.waitingForUnlock())
        return tr("Waiting for this device to be unlocked");
    if (connection.quietFailure())
        return tr("Not on this network");
    if (connection.reconnecting())
        return tr("Reconnecting…");
    return tr("Can't be reached");
}

// Gives -1 both for no id and for an id that isn't in the rows; callers treat the two alike.
int NewChatServerPicker::indexOf(const QList<Row> &rows, const std::optional<QUuid> &id) const
{
    if (!id)
        return -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].server.id == *id)
            return i;
    return -1;
}

void NewChatServerPicker::setHighlighted(std::optional<QUuid> id)
{
    if (id == m_highlighted)
        return;
    m_highlighted = id;
    Q_EMIT highlightedChanged();
}

void NewChatServerPicker::setSearch(QString text)
{
    if (text == m_search)
        return;
    // Stored before the signals, so that a view asking for rows() in response gets the new
    // matches.
    m_search = std::move(text);
    Q_EMIT searchChanged();
    Q_EMIT changed();
    const auto listed = rows();
    // The highlight moves only when its server is filtered out. With box and lab listed and lab
    // highlighted, "b" keeps lab, while "bo" leaves only box and moves to it. With no rows it is
    // cleared.
    if (indexOf(listed, m_highlighted) < 0)
        setHighlighted(listed.isEmpty() ? std::nullopt : std::optional<QUuid>(listed.first().server.id));
}

void NewChatServerPicker::appear()
{
    const auto listed = rows();
    const auto current = m_app.currentServer();
    // The current server is highlighted only if it is among the rows, so a search already set can
    // rule it out.
    if (current && indexOf(listed, current->id) >= 0)
        setHighlighted(current->id);
    else
        setHighlighted(listed.isEmpty() ? std::nullopt : std::optional<QUuid>(listed.first().server.id));
}

bool NewChatServerPicker::move(int delta)
{
    const auto listed = rows();
    if (listed.isEmpty())
        return false;
    const int at = indexOf(listed, m_highlighted);
    // Stops at the ends instead of wrapping: in three rows, 1 down from index 2 stays at 2.
    // Without a listed highlight any step lands on the first row. The result is false only when
    // there are no rows, so a step that moves nothing still returns true.
    const int next = at < 0 ? 0 : std::clamp(at + delta, 0, static_cast<int>(listed.size()) - 1);
    setHighlighted(listed[next].server.id);
    return true;
}

std::optional<Server> NewChatServerPicker::returnChoice() const
{
    const auto listed = rows();
    if (listed.isEmpty())
        return std::nullopt;
    const int at = indexOf(listed, m_highlighted);
    // A server can leave the list without the highlight being corrected; the first row is taken
    // then.
    return listed[at < 0 ? 0 : at].server;
}

void NewChatServerPicker::choose(const Server &server)
{
    // Read before dismiss runs, as closing the picker may change what the app model says is being
    // chosen for.
    const AppModel::NewThing thing = m_app.choosingServerFor();
    if (dismiss)
        dismiss();
    m_app.create(thing, server);
}
