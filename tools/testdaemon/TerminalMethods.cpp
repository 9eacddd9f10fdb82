// The terminals the test daemon keeps: created, listed, renamed, resized and closed. Each keeps
// its whole output from offset 0, so an attach can replay from any point; "terminal.input" comes
// back as output, like a shell that echoes. Output notifications go to the clients attached to
// the terminal. A test adds output (optionally without telling anyone, to open a gap) and ends
// terminals with the "test.terminal_*" methods.

#include "TestDaemon.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

struct Terminal {
    QJsonObject info;       // the TerminalInfo record as sent
    QByteArray output;      // every byte since the start
    QSet<quint64> attached; // numbers of the connections that attached
};

struct Terminals {
    std::map<QString, Terminal> byId; // in id order
    quint64 next = 1;
};

Terminals &terminals()
{
    static Terminals all;
    return all;
}

QJsonArray terminalList()
{
    QJsonArray list;
    for (const auto &[id, terminal] : terminals().byId)
        list.append(terminal.info);
    return list;
}

void terminalsChanged(TestDaemon &d)
{
    const QJsonObject params{{"terminals", terminalList()}};
    for (Connection *c : d.connections())
        if (c->greeted())
            c->notify("terminals.changed", params);
}

// The terminal named by "terminal_id"; answers the call with an error and returns null when
// there is none.
Terminal *findTerminal(const Call &call)
{
    const QString id = call.params().value("terminal_id").toString();
    auto found = terminals().byId.find(id);
    if (found == terminals().byId.end()) {
        call.fail(RpcError::notFound, QStringLiteral("No terminal \"%1\".").arg(id));
        return nullptr;
    }
    return &found->second;
}

// Appends output; the attached clients hear of it unless `quiet`.
void addOutput(TestDaemon &d, Terminal &terminal, const QByteArray &bytes, bool quiet)
{
    const qint64 offset = terminal.output.size();
    terminal.output += bytes;
    if (quiet || bytes.isEmpty())
        return;
    const QJsonObject params{
        {"terminal_id", terminal.info.value("id")}, {"offset", offset}, {"data", QString::fromLatin1(bytes.toBase64())}};
    for (Connection *c : d.connections())
        if (c->greeted() && terminal.attached.contains(c->number()))
            c->notify("terminal.output", params);
}

} // namespace

void registerTerminalMethods(TestDaemon &d)
{
    d.addMethod("terminals.list", [](const Call &call) { call.reply(QJsonObject{{"terminals", terminalList()}}); });

    // The list change goes out before the reply, as a busy daemon may do.
    d.addMethod("terminal.create", [&d](const Call &call) {
        const QJsonValue cols = call.params().value("cols");
        const QJsonValue rows = call.params().value("rows");
        if (!cols.isDouble() || !rows.isDouble()) {
            call.fail(RpcError::invalidParams, QStringLiteral("Missing or wrong \"cols\" or \"rows\"."));
            return;
        }
        const quint64 n = terminals().next++;
        const QString now = isoNow();
        QJsonObject info{
            {"id", QStringLiteral("t-%1").arg(n)},
            {"title", QStringLiteral("Shell %1").arg(n)},
            {"cwd", call.params().value("cwd").toString(QDir::homePath())},
            {"cols", cols},
            {"rows", rows},
            {"created_at", now},
            {"updated_at", now},
            {"status", "running"},
        };
        if (call.params().value("from_chat").isString())
            info.insert("from_chat", call.params().value("from_chat"));
        terminals().byId[info.value("id").toString()] = Terminal{info, {}, {}};
        terminalsChanged(d);
        call.reply(QJsonObject{{"terminal", info}});
    });

    d.addMethod("terminal.close", [&d](const Call &call) {
        if (!findTerminal(call))
            return;
        terminals().byId.erase(call.params().value("terminal_id").toString());
        call.reply(QJsonObject{});
        terminalsChanged(d);
    });

    d.addMethod("terminal.rename", [&d](const Call &call) {
        Terminal *terminal = findTerminal(call);
        if (!terminal)
            return;
        if (!call.params().value("title").isString()) {
            call.fail(RpcError::invalidParams, QStringLiteral("Missing or wrong \"title\"."));
            return;
        }
        terminal->info.insert("title", call.params().value("title"));
        terminal->info.insert("updated_at", isoNow());
        call.reply(QJsonObject{{"terminal", terminal->info}});
        terminalsChanged(d);
    });

    // Replays from "after" (clamped to the output), or everything.
    d.addMethod("terminal.attach", [](const Call &call) {
        Terminal *terminal = findTerminal(call);
        if (!terminal)
            return;
        const QJsonValue after = call.params().value("after");
        qint64 from = after.isDouble() ? qint64(after.toDouble()) : 0;
        from = std::clamp<qint64>(from, 0, terminal->output.size());
        terminal->attached.insert(call.connection()->number());
        call.reply(QJsonObject{{"terminal", terminal->info},
                               {"offset", from},
                               {"replay", QString::fromLatin1(terminal->output.mid(from).toBase64())},
                               {"truncated", false}});
    });

    d.addMethod("terminal.detach", [](const Call &call) {
        Terminal *terminal = findTerminal(call);
        if (!terminal)
            return;
        terminal->attached.remove(call.connection()->number());
        call.reply(QJsonObject{});
    });

    d.addMethod("terminal.input", [&d](const Call &call) {
        Terminal *terminal = findTerminal(call);
        if (!terminal)
            return;
        const QByteArray bytes = QByteArray::fromBase64(call.params().value("data").toString().toLatin1());
        call.reply(QJsonObject{});
        addOutput(d, *terminal, bytes, false);
    });

    d.addMethod("terminal.resize", [](const Call &call) {
        Terminal *terminal = findTerminal(call);
        if (!terminal)
            return;
        terminal->info.insert("cols", call.params().value("cols"));
        terminal->info.insert("rows", call.params().value("rows"));
        call.reply(QJsonObject{});
    });

    // Adds `text` to a terminal's output; with `quiet` true nobody is told (a lost notification).
    // Answers {"end": the output's length}.
    d.addMethod("test.terminal_output", [&d](const Call &call) {
        Terminal *terminal = findTerminal(call);
        if (!terminal)
            return;
        addOutput(d, *terminal, call.params().value("text").toString().toUtf8(), call.params().value("quiet").toBool());
        call.reply(QJsonObject{{"end", qint64(terminal->output.size())}});
    });

    // The terminal's program ends with `code` (left out when absent).
    d.addMethod("test.terminal_exit", [&d](const Call &call) {
        Terminal *terminal = findTerminal(call);
        if (!terminal)
            return;
        terminal->info.insert("status", "ended");
        QJsonObject exit{{"terminal_id", terminal->info.value("id")}};
        if (call.params().value("code").isDouble()) {
            terminal->info.insert("exit_code", call.params().value("code"));
            exit.insert("code", call.params().value("code"));
        }
        call.reply(QJsonObject{});
        for (Connection *c : d.connections())
            if (c->greeted())
                c->notify("terminal.exit", exit);
        terminalsChanged(d);
    });
}
