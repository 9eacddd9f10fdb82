// The test daemon's agents, their options, the API keys it holds and a chat's settings: the
// agent list and options a test sets, "credentials.list" and "credentials.set" (values are kept
// only as fingerprints), and "session.set_config", "session.set_permissions", "session.configure",
// "session.set_agent" and "session.set_keys", which answer and then tell every client through the
// chat's events.

#include "TestDaemon.h"

#include <QCryptographicHash>

namespace {

// A key the daemon was given, without its value. A name may have several keys with different
// fingerprints, but at most one of them is the default.
struct HeldKey {
    QString name;
    QString fingerprint;
    bool isDefault = false;
};

QJsonArray &usageRows()
{
    static QJsonArray rows;
    return rows;
}

// The keys in the order they were set, shared by all handlers for the life of the process.
QList<HeldKey> &held()
{
    static QList<HeldKey> keys;
    return keys;
}

int &credentialSets()
{
    static int count = 0;
    return count;
}

// The fingerprint under which the daemon reports a key: "sha256:" and the hex digest of the value.
QString fingerprintOf(const QString &value)
{
    // Trimmed first, so that "abc" and "abc" with a line break after it count as the same key.
    return QStringLiteral("sha256:")
        + QString::fromLatin1(QCryptographicHash::hash(value.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The reply shared by the credential methods. names holds each name once, in the order first met,
// while keys has an entry per key: two keys named A and one named B give the names A, B and three
// keys.
QJsonObject credentialList()
{
    QStringList names;
    QJsonArray keys;
    for (const auto &key : std::as_const(held())) {
        if (!names.contains(key.name))
            names.append(key.name);
        keys.append(QJsonObject{{"name", key.name}, {"fingerprint", key.fingerprint}, {"default", key.isDefault}});
    }
    return QJsonObject{{"names", QJsonArray::fromStringList(names)}, {"keys", keys}};
}

// Finds the chat that the call names. On null the call has already been failed, so the caller only
// returns. The pointer leads into d.chats, so writing through it changes the chat itself.
TestDaemon::Chat *chatOf(TestDaemon &d, const Call &call)
{
    const auto found = d.chats.find(call.params().value("session_id").toString());
    if (found == d.chats.end()) {
        call.fail(RpcError::notFound, QStringLiteral("No such chat."));
        return nullptr;
    }
    return &found->second;
}

// Adds last_seq to a copy, so the number never goes stale inside the stored info. Handlers build
// it before they emit, so the reply's last_seq is from before the change's own events.
QJsonObject listed(const TestDaemon::Chat &chat)
{
    QJsonObject info = chat.info;
    info.insert("last_seq", chat.lastSeq);
    return info;
}

// Sets the options named in `chosen`; false when a value is not one of its option's choices.
bool applyConfig(QJsonObject &info, const QJsonObject &chosen)
{
    // The work is done on this copy, and info is written only after every choice has passed; on
    // false, info is as it was.
    QJsonArray config = info.value("config").toArray();
    for (auto it = chosen.begin(); it != chosen.end(); ++it) {
        bool found = false;
        for (qsizetype i = 0; i < config.size(); ++i) {
            QJsonObject option = config.at(i).toObject();
            if (option.value("id").toString() != it.key())
                continue;
            // An option without a list of choices takes any value. With the choices "a" and "b",
            // "b" is set and "c" makes the whole call return false.
            bool listed = !option.value("options").isArray();
            for (const auto &choice : option.value("options").toArray())
                listed = listed || choice.toObject().value("value") == it.value();
            if (!listed)
                return false;
            option.insert("current_value", it.value());
            // The option is a copy of the array's element, so the changed one has to be put back.
            config[i] = option;
            found = true;
        }
        // An id that the chat's options do not have is refused as well.
        if (!found)
            return false;
    }
    info.insert("config", config);
    return true;
}

} // namespace

// The options of an agent with the chosen values set where they fit. An agent without options
// gives an empty array.
QJsonArray TestDaemon::optionsWith(const QString &agent, const QJsonObject &chosen) const
{
    QJsonObject info{{"config", agentOptions.value(agent)}};
    // Applied one at a time with the result ignored, so a value that does not fit is dropped and
    // the others still count. One call with all of them would lose the good ones along with the
    // bad.
    for (auto it = chosen.begin(); it != chosen.end(); ++it)
        applyConfig(info, QJsonObject{{it.key(), it.value()}});
    return info.value("config").toArray();
}

void registerKeyMethods(TestDaemon &d)
{
    // test.set_agents {agents: [AgentInfo], options: {agent id: [ConfigOption]}}.
    d.addMethod("test.set_agents", [&d](const Call &call) {
        d.agents = call.params().value("agents").toArray();
        // The new set replaces the old one whole; agents not named in it have no options
        // afterwards.
        d.agentOptions.clear();
        const QJsonObject options = call.params().value("options").toObject();
        for (auto it = options.begin(); it != options.end(); ++it)
            d.agentOptions.insert(it.key(), it.value().toArray());
        call.reply(QJsonObject{});
    });

    d.addMethod("agents.options", [&d](const Call &call) {
        const QString agent = call.params().value("agent").toString();
        // Tests for the entry and not for an empty list, so an agent with no options still answers
        // with an empty config.
        if (!d.agentOptions.contains(agent)) {
            call.fail(RpcError::notFound, QStringLiteral("No such agent."));
            return;
        }
        call.reply(QJsonObject{{"config", d.agentOptions.value(agent)}});
    });

    d.addMethod("credentials.list", [](const Call &call) { call.reply(credentialList()); });

    d.addMethod("credentials.set", [](const Call &call) {
        const QJsonObject values = call.params().value("values").toObject();
        const bool makeDefault = call.params().value("default").toBool();
        // Counts calls, not keys: a call with three values, or with none, adds one.
        ++credentialSets();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QString fingerprint = fingerprintOf(it.value().toString());
            auto &keys = held();
            // Setting a held key again moves it to the end instead of listing it twice.
            keys.removeIf([&](const HeldKey &k) { return k.name == it.key() && k.fingerprint == fingerprint; });
            // Checked after the removal above, so the only key of a name stays the default when it
            // is set again. For example, v1 comes first and is the default; v2 joins without the
            // flag; v2 set again with "default" clears the mark on v1 and takes it.
            const bool firstOfName = std::none_of(keys.cbegin(), keys.cend(),
                                                  [&](const HeldKey &k) { return k.name == it.key(); });
            // Only keys of the same name lose the mark; other names keep their defaults.
            if (makeDefault) {
                for (auto &k : keys)
                    if (k.name == it.key())
                        k.isDefault = false;
            }
            keys.append(HeldKey{it.key(), fingerprint, makeDefault || firstOfName});
        }
        call.reply(credentialList());
    });

    // test.credentials: what the daemon holds, and how many "credentials.set" it took.
    d.addMethod("test.credentials", [](const Call &call) {
        QJsonObject reply = credentialList();
        reply.insert("sets", credentialSets());
        call.reply(reply);
    });

    // test.set_usage {rows: [usage row]}: what "usage.summary" reports; a request naming a chat
    // gets that chat's rows.
    d.addMethod("test.set_usage", [](const Call &call) {
        usageRows() = call.params().value("rows").toArray();
        call.reply(QJsonObject{});
    });
    d.addMethod("usage.summary", [](const Call &call) {
        const QJsonValue chat = call.params().value("session_id");
        QJsonArray rows;
        // A missing or null session_id asks for the rows of all chats; otherwise a row must carry
        // the same JSON value.
        for (const QJsonValue &row : usageRows())
            if (chat.isUndefined() || chat.isNull() || row.toObject().value("session_id") == chat)
                rows.append(row);
        call.reply(QJsonObject{{"rows", rows}});
    });

    // test.create_reply {shape}: how the next "session.create" answers (see TestDaemon::createReply).
    d.addMethod("test.create_reply", [&d](const Call &call) {
        d.createReply = call.params().value("shape").toString();
        call.reply(QJsonObject{});
    });

    d.addMethod("session.set_config", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        QJsonObject info = chat->info;
        if (!applyConfig(info, QJsonObject{{call.params().value("option_id").toString(), call.params().value("value")}})) {
            call.fail(RpcError::invalidParams, QStringLiteral("That option has no such value."));
            return;
        }
        chat->info = info;
        const QString id = info.value("id").toString();
        call.reply(QJsonObject{});
        // Carries the full list of options, not just the changed one, so a client can replace what
        // it shows.
        emitChatEvent(d, id, QJsonObject{{"type", "config"}, {"options", info.value("config")}});
    });

    d.addMethod("session.set_permissions", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        const QString mode = call.params().value("permissions").toString();
        // Checked before anything is stored, so a missing or unknown mode leaves the chat as it
        // was.
        if (mode != QLatin1String("ask") && mode != QLatin1String("auto") && mode != QLatin1String("full")) {
            call.fail(RpcError::invalidParams, QStringLiteral("No such permission mode."));
            return;
        }
        chat->info.insert("permissions", mode);
        const QString id = chat->info.value("id").toString();
        call.reply(QJsonObject{{"session", listed(*chat)}});
        emitChatEvent(d, id, QJsonObject{{"type", "permissions"}, {"permissions", mode}});
    });

    // The older daemons' way to change a chat's agent: the new agent's options with the values
    // of `config`, and `keys` when given; answers, then tells the chat's agent, keys and options.
    d.addMethod("session.set_agent", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        const auto params = call.params();
        if (!params.value("agent").isString()) {
            call.fail(RpcError::invalidParams, QStringLiteral("Missing or wrong \"agent\"."));
            return;
        }
        const QString agent = params.value("agent").toString();
        chat->info.insert("agent", agent);
        // Starts from the new agent's options, so values chosen under the old agent are gone
        // unless config names them again. Values that do not fit are skipped here, where
        // session.configure refuses the call.
        chat->info.insert("config", d.optionsWith(agent, params.value("config").toObject()));
        // Without a keys object the chat keeps the keys it had, and no keys event follows.
        if (params.value("keys").isObject())
            chat->info.insert("keys", params.value("keys"));
        const QString id = chat->info.value("id").toString();
        call.reply(QJsonObject{{"session", listed(*chat)}});
        emitChatEvent(d, id, QJsonObject{{"type", "agent"}, {"agent", agent}});
        if (params.value("keys").isObject())
            emitChatEvent(d, id, QJsonObject{{"type", "keys"}, {"keys", params.value("keys")}});
        emitChatEvent(d, id, QJsonObject{{"type", "config"}, {"options", chat->info.value("config")}});
    });

    d.addMethod("session.configure", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        // All changes go into this copy first. If config is refused, an agent already put in the
        // copy is dropped with it, and the chat changes either as a whole or not at all.
        QJsonObject info = chat->info;
        const auto params = call.params();
        if (params.value("agent").isString())
            info.insert("agent", params.value("agent"));
        // The values are applied to the options already in the chat's info.
        if (params.value("config").isObject() && !applyConfig(info, params.value("config").toObject())) {
            call.fail(RpcError::invalidParams, QStringLiteral("That option has no such value."));
            return;
        }
        if (params.value("keys").isObject())
            info.insert("keys", params.value("keys"));
        chat->info = info;
        const QString id = info.value("id").toString();
        call.reply(QJsonObject{{"session", listed(*chat)}});
        // Each part that was sent gets its own event, after the reply; a part left out gets none.
        if (params.value("agent").isString())
            emitChatEvent(d, id, QJsonObject{{"type", "agent"}, {"agent", params.value("agent")}});
        if (params.value("keys").isObject())
            emitChatEvent(d, id, QJsonObject{{"type", "keys"}, {"keys", params.value("keys")}});
        if (params.value("config").isObject())
            emitChatEvent(d, id, QJsonObject{{"type", "config"}, {"options", info.value("config")}});
    });

    d.addMethod("session.set_keys", [&d](const Call &call) {
        TestDaemon::Chat *chat = chatOf(d, call);
        if (!chat)
            return;
        // Replaces the chat's keys as a whole; entries from before are not merged in.
        chat->info.insert("keys", call.params().value("keys"));
        const QString id = chat->info.value("id").toString();
        call.reply(QJsonObject{{"session", listed(*chat)}});
        emitChatEvent(d, id, QJsonObject{{"type", "keys"}, {"keys", call.params().value("keys")}});
    });
}
