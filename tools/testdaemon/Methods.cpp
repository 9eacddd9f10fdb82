// The test daemon's method table: the daemon's own methods it plays, and the "test." methods
// with which a test steers it.

#include "TestDaemon.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {
// Reads a required text member; answers the call with an error and returns false when missing.
bool requireText(const Call &call, const char *key, QString *out)
{
    const QJsonValue value = call.params().value(QLatin1String(key));
    if (!value.isString()) {
        call.fail(RpcError::invalidParams, QStringLiteral("Missing or wrong \"%1\".").arg(QLatin1String(key)));
        return false;
    }
    *out = value.toString();
    return true;
}

// Makes a list reply, marking the connection as watching when asked.
QJsonObject listReply(const char *key, const QJsonArray &list, const Call &call, bool *watching)
{
    QJsonObject reply{{QLatin1String(key), list}};
    if (call.params().contains("watch")) {
        *watching = call.params().value("watch").toBool();
        reply.insert("watching", *watching);
    }
    return reply;
}
} // namespace

void registerChatMethods(TestDaemon &d)
{
    d.addMethod("devices.register", [&d](const Call &call) {
        QString deviceId, name, publicKey;
        if (!requireText(call, "device_id", &deviceId) || !requireText(call, "name", &name)
            || !requireText(call, "public_key", &publicKey))
            return;
        // The key that will check this device's signed approval answers must be one.
        if (!isP256PublicKey(QByteArray::fromBase64(publicKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors))) {
            call.fail(RpcError::invalidParams, QStringLiteral("The public key is not a P-256 key."));
            return;
        }
        d.devices.insert(deviceId, call.params());
        call.reply(QJsonObject{});
    });

    d.addMethod("sessions.list", [&d](const Call &call) {
        if (call.params().value("archived").toBool()) {
            call.reply(QJsonObject{{"sessions", d.sessionList(true)}});
            return;
        }
        call.reply(listReply("sessions", d.sessionList(false), call, &call.connection()->watchingSessions));
    });

    d.addMethod("session.create", [&d](const Call &call) {
        QString agent;
        if (!requireText(call, "agent", &agent))
            return;
        const QString now = isoNow();
        const QString id = QStringLiteral("s-%1").arg(d.m_nextChat++);
        QJsonObject info{
            {"id", id},
            {"agent", agent},
            {"cwd", call.params().value("cwd").toString(QDir::homePath())},
            {"status", "idle"},
            {"created_at", now},
            {"updated_at", now},
            {"pending_approvals", 0},
            {"pending_questions", 0},
            {"queued_prompts", 0},
            {"config", d.optionsWith(agent, call.params().value("config").toObject())},
            {"permissions", call.params().value("permissions").toString("ask")},
        };
        if (call.params().value("keys").isObject())
            info.insert("keys", call.params().value("keys"));
        if (call.params().value("title").isString())
            info.insert("title", call.params().value("title"));
        d.chats[id] = TestDaemon::Chat{info, 0, false};
        QJsonObject listed = info;
        listed.insert("last_seq", 0);
        const QString shape = std::exchange(d.createReply, QString());
        if (shape == QLatin1String("id_only"))
            call.reply(QJsonObject{{"session", QJsonObject{{"id", id}}}});
        else if (shape == QLatin1String("none"))
            call.reply(QJsonObject{});
        else
            call.reply(QJsonObject{{"session", listed}});
        d.sessionsChanged();
    });

    d.addMethod("agents.available",
                [&d](const Call &call) { call.reply(listReply("agents", d.agents, call, &call.connection()->watchingAgents)); });

    d.addMethod("schedules.list", [](const Call &call) {
        call.reply(listReply("schedules", QJsonArray{}, call, &call.connection()->watchingSchedules));
    });

    // The browser agent's answer to a "browser.request"; the request log keeps what it said.
    d.addMethod("browser.answer", [](const Call &call) {
        if (!call.params().contains("request_id")) {
            call.fail(RpcError::invalidParams, QStringLiteral("Missing \"request_id\"."));
            return;
        }
        call.reply(QJsonObject{});
    });
}

void registerControlMethods(TestDaemon &d)
{
    // Answers with the params as given.
    d.addMethod("test.echo", [](const Call &call) { call.reply(call.params()); });

    // What the client said of itself in its hello.
    d.addMethod("test.client", [](const Call &call) {
        call.reply(QJsonObject{{"client", call.connection()->client()},
                               {"features", QJsonArray::fromStringList(call.connection()->features())}});
    });

    // Sends `count` messages in order, then answers {"emitted": count}. `kind`: "event" (chat
    // events of `session_id`), "notification" (`method`, params {"n": i}) or "both"
    // (alternating, events first). `to`: "self" (default) or "all" greeted clients.
    d.addMethod("test.emit", [&d](const Call &call) {
        const int count = call.params().value("count").toInt(1);
        const QString kind = call.params().value("kind").toString("event");
        const QString method = call.params().value("method").toString("test.notice");
        const QString sessionId = call.params().value("session_id").toString("s-1");
        const bool all = call.params().value("to").toString() == "all";
        QList<Connection *> targets;
        if (all) {
            for (Connection *c : d.connections())
                if (c->greeted())
                    targets.append(c);
        } else {
            targets.append(call.connection());
        }
        for (int i = 1; i <= count; ++i) {
            if (kind == "event" || kind == "both") {
                const QJsonObject envelope = d.nextEvent(
                    sessionId, QJsonObject{{"type", "agent_message"}, {"text", QStringLiteral("part %1").arg(i)}});
                for (Connection *c : targets)
                    c->notify("event", envelope);
            }
            if (kind == "notification" || kind == "both") {
                for (Connection *c : targets)
                    c->notify(method, QJsonObject{{"n", i}});
            }
        }
        call.reply(QJsonObject{{"emitted", count}});
    });

    // Sends the notification `method` with `params` (any JSON value) `count` times to this
    // client, then answers {"sent": count}. With `counter`, that member of the params object
    // counts 1, 2, ... in the messages.
    d.addMethod("test.notify", [](const Call &call) {
        const int count = call.params().value("count").toInt(1);
        const QString method = call.params().value("method").toString();
        const QJsonValue params = call.params().value("params");
        const QString counter = call.params().value("counter").toString();
        for (int i = 1; i <= count; ++i) {
            if (counter.isEmpty() || !params.isObject()) {
                call.connection()->notify(method, params);
                continue;
            }
            QJsonObject numbered = params.toObject();
            numbered.insert(counter, i);
            call.connection()->notify(method, numbered);
        }
        call.reply(QJsonObject{{"sent", count}});
    });

    // Answers with `result` after `ms`.
    d.addMethod("test.delay",
                [](const Call &call) { call.replyLater(call.params().value("ms").toInt(), call.params().value("result")); });

    // Never answers.
    d.addMethod("test.hang", [](const Call &) {});

    // Answers with the error {code, message, data}.
    d.addMethod("test.fail", [](const Call &call) {
        call.fail(call.params().value("code").toInt(-32000), call.params().value("message").toString(),
                  call.params().value("data"));
    });

    // Ends this client's link without answering.
    d.addMethod("test.drop", [](const Call &call) { call.connection()->drop(); });

    // The daemon dies on the spot (exit status `status`, default 3).
    d.addMethod("test.exit", [](const Call &call) {
        std::fflush(nullptr);
        ::_exit(call.params().value("status").toInt(3));
    });

    // Sends raw bytes, then answers {}: `text` (UTF-8), or `fill` bytes of "x"; a line break
    // follows unless `newline` is false.
    d.addMethod("test.send_raw", [](const Call &call) {
        QByteArray bytes = call.params().value("text").toString().toUtf8();
        if (const int fill = call.params().value("fill").toInt(); fill > 0)
            bytes = QByteArray(fill, 'x');
        if (call.params().value("newline").toBool(true))
            bytes += '\n';
        call.connection()->sendRaw(bytes);
        call.reply(QJsonObject{});
    });

    // Installs a fault for the next requests of a method: {method, action ("delay", "hang",
    // "error", "drop", "malformed", "exit"), ms, code, message, data, text, times (0: always)}.
    d.addMethod("test.fault", [&d](const Call &call) {
        FaultRule rule;
        if (!requireText(call, "method", &rule.method) || !requireText(call, "action", &rule.action))
            return;
        rule.ms = call.params().value("ms").toInt();
        rule.code = call.params().value("code").toInt(-32000);
        rule.message = call.params().value("message").toString(QStringLiteral("Injected failure"));
        rule.data = call.params().value("data");
        rule.text = call.params().value("text").toString().toUtf8();
        rule.times = call.params().value("times").toInt(1);
        d.faults.append(rule);
        call.reply(QJsonObject{});
    });

    // Answers the calls of `method` that a "hold" fault keeps: {"released": count}.
    d.addMethod("test.release", [&d](const Call &call) {
        QString method;
        if (!requireText(call, "method", &method))
            return;
        call.reply(QJsonObject{{"released", d.release(method)}});
    });

    // Removes every installed fault.
    d.addMethod("test.clear_faults", [&d](const Call &call) {
        d.faults.clear();
        call.reply(QJsonObject{});
    });

    // Every client since the daemon started, in the order they connected, with the requests each
    // sent in order: {"clients": [{number, client, features, open, requests: [{method, params}]}]}.
    // The test.received queries themselves are left out.
    d.addMethod("test.received", [&d](const Call &call) {
        QJsonArray clients;
        for (const auto &[number, log] : d.received)
            clients.append(QJsonObject{{"number", qint64(number)},
                                       {"client", log.client},
                                       {"features", QJsonArray::fromStringList(log.features)},
                                       {"open", log.open},
                                       {"requests", log.requests}});
        call.reply(QJsonObject{{"clients", clients}});
    });

    // What the daemon holds: registered devices, connected clients and the methods of held calls.
    d.addMethod("test.state", [&d](const Call &call) {
        QJsonArray devices;
        for (const QJsonObject &device : std::as_const(d.devices))
            devices.append(device);
        QJsonArray clients;
        for (Connection *c : d.connections())
            clients.append(QJsonObject{{"client", c->client()}, {"greeted", c->greeted()}});
        QJsonArray held;
        for (const Call &h : std::as_const(d.held))
            held.append(h.method());
        call.reply(QJsonObject{{"devices", devices}, {"clients", clients}, {"held", held}});
    });
}
