// The test daemon's chat management: rename, folder, permission mode and automatic compaction of
// a chat, marking it read or unread, closing, archiving, restoring, deleting and forking it. Each
// answers like the daemon and tells the clients through the chat's events and list notifications.

#include "TestDaemon.h"

namespace {

// Finds the chat by "session_id"; a missing or non-string id is looked up as an empty string. On a
// miss the call has already been answered, so a handler just returns on null. The pointer leads
// into d.chats: changes through it are stored at once, and it is valid until that entry is erased.
TestDaemon::Chat *chatOf(TestDaemon &d, const Call &call)
{
    const auto found = d.chats.find(call.params().value("session_id").toString());
    if (found == d.chats.end()) {
        call.fail(RpcError::notFound, QStringLiteral("No such chat."));
        return nullptr;
    }
    return &found->second;
}

// The event counter is kept beside the record, so it is merged into a copy here and the stored
// info does not carry a "last_seq" that could go stale.
QJsonObject listed(const TestDaemon::Chat &chat)
{
    QJsonObject info = chat.info;
    info.insert("last_seq", chat.lastSeq);
    return info;
}

// Tells watching clients that the chats `ids` are gone for good.
void sessionsRemoved(TestDaemon &d, const QStringList &ids)
{
    for (Connection *c : d.connections())
        if (c->greeted() && c->watchingSessions)
            c->notify("sessions.removed", QJsonObject{{"session_ids", QJsonArray::fromStringList(ids)}});
}

} // namespace

// Each handler changes the stored chat first, then replies, then notifies. The reply therefore
// shows the new state, and the calling client gets it ahead of the list notification.
void registerSessionActionMethods(TestDaemon &d)
{
    d.addMethod("session.rename", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        const QString title = call.params().value("title").toString();
        chat->info.insert("title", title);
        const QString id = chat->info.value("id").toString();
        call.reply(QJsonObject{{"session", listed(*chat)}});
        emitChatEvent(d, id, QJsonObject{{"type", "title"}, {"title", title}});
        d.sessionsChanged();
    });

    d.addMethod("session.set_cwd", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        const QString cwd = call.params().value("cwd").toString();
        chat->info.insert("cwd", cwd);
        const QString id = chat->info.value("id").toString();
        call.reply(QJsonObject{{"session", listed(*chat)}});
        emitChatEvent(d, id, QJsonObject{{"type", "cwd"}, {"cwd", cwd}});
    });

    d.addMethod("session.set_permissions", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        const QString mode = call.params().value("permissions").toString();
        chat->info.insert("permissions", mode);
        const QString id = chat->info.value("id").toString();
        call.reply(QJsonObject{});
        emitChatEvent(d, id, QJsonObject{{"type", "permissions"}, {"permissions", mode}});
    });

    d.addMethod("session.set_compact", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        const QJsonValue at = call.params().value("compact_at");
        // A number is stored; anything else, null or absent included, removes the member, so the
        // record holds either a number or nothing.
        if (at.isDouble())
            chat->info.insert("compact_at", at);
        else
            chat->info.remove("compact_at");
        const QString id = chat->info.value("id").toString();
        call.reply(QJsonObject{{"session", listed(*chat)}});
        // A cleared setting is told by absence: 5000 gives {"type": "compact_at", "compact_at":
        // 5000}, while null gives just the type.
        QJsonObject event{{"type", "compact_at"}};
        if (at.isDouble())
            event.insert("compact_at", at);
        emitChatEvent(d, id, event);
    });

    // With `read` false the chat turns unread; otherwise (with or without `seq`) it is read.
    d.addMethod("session.mark_read", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        const bool read = call.params().value("read").toBool(true);
        chat->info.insert("unread", !read);
        // Without a whole-number "seq" the chat is read up to its latest event: with lastSeq 12,
        // no "seq" stores 12 and "seq" 9 stores 9. Turning a chat unread leaves "read_seq" as it
        // was.
        if (read)
            chat->info.insert("read_seq", call.params().value("seq").toInteger(chat->lastSeq));
        call.reply(QJsonObject{{"session", listed(*chat)}});
        d.sessionsChanged();
    });

    d.addMethod("session.close", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        // Closing changes just the status; the chat stays in d.chats and in the session list.
        chat->info.insert("status", "closed");
        call.reply(QJsonObject{});
        d.sessionsChanged();
    });

    d.addMethod("session.archive", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        // This flag decides which list the chat is in, so the sessions.changed sent below no
        // longer contains it.
        chat->archived = true;
        chat->info.insert("archived_at", isoNow());
        chat->info.insert("status", "idle");
        call.reply(QJsonObject{{"session", listed(*chat)}});
        d.sessionsChanged();
    });

    d.addMethod("session.unarchive", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        chat->archived = false;
        chat->info.remove("archived_at");
        call.reply(QJsonObject{{"session", listed(*chat)}});
        d.sessionsChanged();
    });

    d.addMethod("session.delete", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        // Copied out before the erase, which destroys the record that `chat` points to; `chat`
        // must not be used after it.
        const QString id = chat->info.value("id").toString();
        d.chats.erase(id);
        call.reply(QJsonObject{});
        // Names the id instead of resending the list, so the deletion of an archived chat, which
        // sessions.changed does not carry, is told as well.
        sessionsRemoved(d, {id});
    });

    // A new chat with the same agent, folder, options and title, and no history of its own.
    d.addMethod("session.fork", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        QJsonObject info = chat->info;
        const QString from = info.value("id").toString();
        const QString id = from + QStringLiteral("-fork");
        QString unique = id;
        // Forking "s-1" repeatedly gives "s-1-fork", "s-1-fork2", "s-1-fork3"; without the search
        // a second fork would overwrite the first.
        for (int n = 2; d.chats.count(unique); ++n)
            unique = id + QString::number(n);
        const QString now = isoNow();
        info.insert("id", unique);
        info.insert("forked_from", from);
        info.insert("created_at", now);
        info.insert("updated_at", now);
        info.insert("status", "idle");
        info.remove("unread");
        d.chats[unique] = TestDaemon::Chat{info, 0, false};
        call.reply(QJsonObject{{"session", listed(d.chats[unique])}});
        d.sessionsChanged();
    });
}
