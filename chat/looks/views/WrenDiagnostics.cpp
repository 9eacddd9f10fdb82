/*
 * Takes a snapshot of chat-look and sync state out of the app model and turns it into lines of
 * text. The collecting step reads the model once and copies what it needs into plain values, and
 * the rendering step works from those values and a time passed in, so a filled-in snapshot can be
 * rendered without an account. Looks are matched across the chat list, the device's store, the
 * account's items and the outbox by one key, a server id and a session id joined by a colon, so
 * the parts agree only while they spell that key alike.
 */
#include "chat/looks/views/WrenDiagnostics.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/looks/CurrentSprite.h"
#include "core/AppInfo.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "servers/BundledDaemon.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {

// Takes the id apart and builds the key again, so an account id can be compared with a key of this
// device. An id that does not parse comes back unchanged and so still appears in the report.
QString normalised(const QString &id)
{
    const auto parts = ChatLookStore::parseKey(id);
    return parts ? ChatLookStore::key(parts->first, parts->second) : id;
}

// An unset date gives the caller's word for it, so the report has no blank values.
QString dateOr(const std::optional<Date> &date, const QString &none)
{
    return date ? WrenDiagnostics::isoText(*date) : none;
}

} // namespace

// The conversion to UTC must come before the formatting, because the Z in the pattern is quoted
// text and converts nothing. For example, 14:30 at two hours ahead of UTC comes out as 12:30:00Z.
// Fractions of a second are dropped.
QString WrenDiagnostics::isoText(const Date &date)
{
    return date.toQDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// An empty look gives {}, which in the report differs from the word none for a look that is not
// there.
QString WrenDiagnostics::lookJSON(const ChatLook &look)
{
    QJsonObject o;
    for (auto it = look.begin(); it != look.end(); ++it)
        o.insert(it.key(), it.value());
    // QJsonObject writes its members in sorted order.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

WrenDiagnostics WrenDiagnostics::collect(AppModel &app)
{
    WrenDiagnostics d;
    for (const ::Server &server : app.store().servers()) {
        Server entry{server.name, server.id, {}};
        ServerConnection &connection = app.connection(server.id);
        // Live chats go in before archived ones and the report keeps that order. The archived flag
        // comes purely from which of the two lists a chat was found in.
        for (const SessionInfo &chat : connection.sessions())
            entry.chats << Chat{server.name, server.id, chat.id, chat.title, false};
        for (const SessionInfo &chat : connection.archived())
            entry.chats << Chat{server.name, server.id, chat.id, chat.title, true};
        d.servers << entry;
    }
    d.chatIcons = storedChatIconStyle(Defaults::shared());
    d.app = QStringLiteral("Vantle ") + appVersion() + QStringLiteral(" (") + appBuild() + QLatin1Char(')');
    const QString identifier = AppInfo::bundleIdentifier();
    // An empty bundle identifier is passed on as no value, not as empty text.
    d.about << versionLine(identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier),
                           BundledDaemon::bundledVersion());
    d.device = app.sync().thisDeviceID();
    d.signedIn = app.sync().state() == SyncService::State::signedIn;
    d.syncPaused = app.sync().needsUnlock();
    // What the sync engine recorded of its last run and of chat looks.
    const auto &engine = app.sync().chatLookTrace();
    d.trace.lastPush = engine.lastPush;
    d.trace.lastPull = engine.lastPull;
    d.trace.lastError = engine.lastError;
    // The list stays unset when the engine has none, which the report words as no pull yet. An
    // empty list means a pull that found nothing and is counted as 0.
    if (engine.accountItems) {
        QList<WrenSyncTrace::Item> items;
        // The body is decoded as text but not parsed, so the report can show a body that is not
        // valid JSON.
        for (const SyncItem &item : *engine.accountItems)
            items << WrenSyncTrace::Item{item.id, QString::fromUtf8(item.body)};
        d.trace.accountItems = items;
    }
    for (auto it = engine.steps.cbegin(); it != engine.steps.cend(); ++it)
        d.trace.steps.insert(it.key(), WrenSyncTrace::Step{it.value().at, it.value().error});
    d.stored = app.chatLooks().looks();
    // The sprite is kept with the snapshot, so each look in one report is filtered by the same
    // sprite.
    d.sprite = PixelWren::currentSprite();
    // What the outbox still owes the account for a look.
    const Ledger::Pending pending = app.sync().ledger().pending(SyncKind::chatLook);
    // The pending set is captured by value, so the answers stay those of the moment of collection
    // and the function can outlive the app model.
    d.unsent = [pending](const QString &key) { return Unsent{pending.puts.contains(key), pending.deletes.contains(key)}; };
    return d;
}

// Being signed out is tested first and hides the paused flag, whatever its value.
QString WrenDiagnostics::syncLine() const
{
    if (!signedIn)
        return QStringLiteral("Sync: signed out");
    if (!syncPaused)
        return QStringLiteral("Sync: running");
    return QStringLiteral("Sync: paused (needs master password) since ") + dateOr(syncPausedSince, QStringLiteral("never"));
}

// The key must already be in the store's form, since it is compared with normalised account ids
// and looked up as it stands among the stored looks. The first line returned is the key itself,
// and text relies on that position.
QStringList WrenDiagnostics::keyLines(const QString &key, const std::optional<QString> &sessionID) const
{
    QStringList lines{QStringLiteral("key: ") + key};
    if (!trace.accountItems) {
        lines << QStringLiteral("account item: (no pull yet)");
    } else {
        bool any = false;
        for (const auto &item : *trace.accountItems)
            if (normalised(item.id) == key) {
                // The raw id is shown, not the normalised one, and the loop goes on after a match.
                // Two account items whose ids come down to one key therefore give two lines.
                lines << QStringLiteral("account item: id=") + item.id + QStringLiteral(" dataJson=") + item.dataJson;
                any = true;
            }
        if (!any)
            lines << QStringLiteral("account item: none");
    }
    const auto stored = this->stored.constFind(key);
    lines << QStringLiteral("stored: ")
            + (stored != this->stored.cend() ? lookJSON(sprite.knownChoices(*stored)) : QStringLiteral("none"));
    // An empty function would throw when called, so a snapshot without one reports that nothing is
    // waiting.
    const Unsent waiting = unsent ? unsent(key) : Unsent{};
    // If both flags are set, the put is the one shown.
    lines << QStringLiteral("unsent: ")
            + (waiting.put          ? QStringLiteral("put")
                   : waiting.remove ? QStringLiteral("delete")
                                    : QStringLiteral("no"));
    // A stored look wins over the one derived from the session id. With neither a stored look nor
    // a session id there is no drawn line.
    if (stored != this->stored.cend())
        lines << QStringLiteral("drawn: ") + lookJSON(sprite.knownChoices(*stored)) + QStringLiteral(" (local-saved)");
    else if (sessionID)
        lines << QStringLiteral("drawn: ") + lookJSON(sprite.knownChoices(PixelWren::derivedLook(*sessionID, sprite)))
                + QStringLiteral(" (derived)");
    return lines;
}

QString WrenDiagnostics::text(const Date &at) const
{
    QStringList lines{QStringLiteral("Vantle wren diagnostics, ") + isoText(at), QStringLiteral("App: ") + app};
    for (const QString &line : about)
        lines << QStringLiteral("  ") + line;
    lines << syncLine() << QStringLiteral("Account signed in: ") + (signedIn ? QStringLiteral("yes") : QStringLiteral("no"))
          << QStringLiteral("Chat icons: ")
            + (chatIcons == ChatIconStyle::plain ? QStringLiteral("Bubbles") : QStringLiteral("Wrens"))
          << QStringLiteral("Last chat_look push: ") + dateOr(trace.lastPush, QStringLiteral("never"))
          << QStringLiteral("Last chat_look pull: ") + dateOr(trace.lastPull, QStringLiteral("never"))
          << QStringLiteral("Last chat_look error: ") + trace.lastError.value_or(QStringLiteral("none"))
          << QStringLiteral("Account chat_look items at last pull: ")
            + (trace.accountItems ? QString::number(trace.accountItems->size()) : QStringLiteral("no pull yet"))
          << QStringLiteral("Stored looks on this device: ") + QString::number(stored.size())
          << QStringLiteral("This device: ") + device.value_or(QStringLiteral("none")) << QStringLiteral("Sync steps, last run:");
    // The order and the choice of steps come from the service's list, not from the trace, so a
    // step that has not run still gets a line.
    for (const QString &name : SyncService::stepNames()) {
        const auto step = trace.steps.constFind(name);
        if (step == trace.steps.cend())
            lines << QStringLiteral("  ") + name + QStringLiteral(": not run yet");
        else if (!step->error)
            lines << QStringLiteral("  ") + name + QStringLiteral(": OK at ") + isoText(step->at);
        else
            lines << QStringLiteral("  ") + name + QStringLiteral(": failed at ") + isoText(step->at) + QStringLiteral(": ")
                    + *step->error;
    }
    QSet<QString> listed;
    for (const Server &server : servers) {
        lines << QString() << QStringLiteral("Server ") + server.name + QLatin1Char(' ') + uuidText(server.id);
        if (server.chats.isEmpty())
            lines << QStringLiteral("  (no chats loaded)");
        for (const Chat &chat : server.chats) {
            // This must be spelled as stored and normalised keys are. Otherwise a chat's look
            // would be reported as none here and turn up again among the other keys.
            const QString key = uuidText(chat.serverID) + QLatin1Char(':') + chat.sessionID;
            listed.insert(key);
            lines << QStringLiteral("  Chat ") + chat.sessionID + QStringLiteral(" \"") + chat.title.value_or(QString())
                    + QLatin1Char('"') + (chat.archived ? QStringLiteral(" (archived)") : QString());
            for (const QString &line : keyLines(key, chat.sessionID))
                lines << QStringLiteral("    ") + line;
        }
    }
    // A set merges the sources, so a key that is both stored here and held by the account is
    // listed once.
    QSet<QString> others;
    for (auto it = stored.keyBegin(); it != stored.keyEnd(); ++it)
        others.insert(*it);
    if (trace.accountItems)
        for (const auto &item : *trace.accountItems)
            others.insert(normalised(item.id));
    QStringList rest;
    for (const QString &key : others)
        if (!listed.contains(key))
            rest << key;
    // QSet has no fixed order, so sorting keeps two reports of the same state comparable line by
    // line.
    std::sort(rest.begin(), rest.end());
    if (!rest.isEmpty()) {
        lines << QString() << QStringLiteral("Other keys (no chat loaded here)");
        for (const QString &key : rest) {
            lines << QStringLiteral("  Key ") + key;
            const auto parts = ChatLookStore::parseKey(key);
            QStringList detail = keyLines(key, parts ? std::optional<QString>(parts->second) : std::nullopt);
            // Drops the key line, which the heading just above already gives.
            detail.removeFirst();
            for (const QString &line : detail)
                lines << QStringLiteral("    ") + line;
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
