#include "app/model/TunnelChoices.h"

#include "app/model/AppModel.h"
#include "app/model/SidebarSheet.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/SavedForward.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "tunnel/TunnelController.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
const QString privacyKey = QStringLiteral("tunnel.privacyShown");

quint16 clampedPort(qint64 port)
{
    return quint16(std::clamp<qint64>(port, 0, 65535));
}

// Applies a work built when the task runs, so that it carries the served entries of that moment.
void applyLater(AppModel &app, std::function<TunnelWork(const TunnelWork &)> build)
{
    QPointer<AppModel> guard(&app);
    startTask("tunnel choice", [guard, build = std::move(build)](TaskHandle) -> QCoro::Task<void> {
        if (!guard)
            co_return;
        TunnelController &tunnel = guard->tunnel();
        auto task = tunnel.apply(build(tunnel.work()), false);
        co_await std::move(task);
    });
}
} // namespace

TunnelChoices::TunnelChoices(AppModel &app) : m_app(app) {}

bool TunnelChoices::privacyShown()
{
    return Defaults::shared().boolValue(privacyKey).value_or(false);
}

void TunnelChoices::setChoice(std::optional<TunnelPlan::Mode> mode, const Server &server)
{
    TunnelController &tunnel = m_app.tunnel();
    if (!mode) {
        if (!tunnel.choice(server.id))
            return;
        const QList<TunnelWork::Served> served = tunnel.work().served;
        applyLater(m_app, [served](const TunnelWork &) { return TunnelWork{std::nullopt, served}; });
        return;
    }
    if (!privacyShown()) {
        askPrivacy(server, TunnelNotice::route(*mode));
        return;
    }
    tunnel.rememberRow(server.id);
    QList<TunnelPlan::Hop> chain;
    try {
        chain = hops(server);
    } catch (const std::exception &e) {
        tunnel.setProblem(describeConnectionError(e));
        return;
    }
    const TunnelPlan::Mode chosen = *mode;
    applyLater(m_app, [chosen, chain](const TunnelWork &current) {
        return TunnelWork{TunnelPlan{chosen, chain}, current.served};
    });
}

void TunnelChoices::askPrivacy(const Server &server, const TunnelNotice &notice)
{
    m_pending = std::pair{server.id, notice};
    m_app.setRequestedSheet(SidebarSheet::tunnelNotice(server, notice));
}

std::optional<TunnelNotice> TunnelChoices::pendingNotice(const QUuid &server) const
{
    if (m_pending && m_pending->first == server)
        return m_pending->second;
    return std::nullopt;
}

void TunnelChoices::acceptPending(const Server &server)
{
    const auto notice = pendingNotice(server.id);
    if (!notice)
        return;
    m_pending.reset();
    privacyAccepted(*notice, server);
}

void TunnelChoices::privacyAccepted(const TunnelNotice &notice, const Server &server)
{
    Defaults::shared().setBool(privacyKey, true);
    if (notice.kind == TunnelNotice::Kind::route) {
        setChoice(notice.mode, server);
        return;
    }
    const auto forward = m_app.forwards().forward(notice.forwardID);
    if (!forward)
        return;
    QPointer<AppModel> guard(&m_app);
    startTask("tunnel serve", [guard, f = *forward](TaskHandle) -> QCoro::Task<void> {
        if (guard) {
            auto task = guard->tunnelChoices().serve(f, true);
            co_await std::move(task);
        }
    });
}

QCoro::Task<void> TunnelChoices::serve(SavedForward forward, bool on)
{
    const auto server = m_app.store().server(forward.serverID);
    if (!server)
        co_return;
    if (on && !privacyShown()) {
        askPrivacy(*server, TunnelNotice::forward(forward.id));
        co_return;
    }
    TunnelController &tunnel = m_app.tunnel();
    QList<TunnelPlan::Hop> chain;
    try {
        chain = hops(*server);
    } catch (const std::exception &e) {
        tunnel.setProblem(describeConnectionError(e));
        co_return;
    }
    // Its VPN row shows how the start goes (the helper's card and its password sheet among it).
    if (on)
        tunnel.rememberRow(server->id);
    const TunnelWork next = tunnel.work().turning(tunnelForward(forward), on, server->id, serverLabel(*server), chain);
    auto task = tunnel.apply(next, false);
    co_await std::move(task);
}

QList<TunnelPlan::Hop> TunnelChoices::hops(const Server &server) const
{
    QList<Server> chain;
    std::optional<Server> current = server;
    while (current) {
        if (std::any_of(chain.begin(), chain.end(), [&](const Server &s) { return s.id == current->id; }))
            break;
        chain.prepend(*current);
        if (!current->viaID)
            break;
        current = m_app.store().server(current->viaID);
    }
    QList<TunnelPlan::Hop> out;
    for (const auto &s : chain)
        out << hop(s);
    return out;
}

TunnelPlan::Hop TunnelChoices::hop(const Server &server) const
{
    // Every hop is pinned to its recorded host key; none is trusted on first sight.
    if (server.hostKey.trimmed().isEmpty())
        throw UserError(
            QCoreApplication::translate("TunnelChoices", "Check %1's identity before the VPN goes through it.").arg(server.name));
    TunnelPlan::Login login;
    const LoginMethod method = m_app.sshKeys().loginMethodFor(server.id);
    if (method.isDeviceKey()) {
        login.kind = TunnelPlan::Login::Kind::deviceKey;
        login.publicLine = m_app.deviceKeyLine();
    } else if (method.isKey()) {
        login.kind = TunnelPlan::Login::Kind::savedKey;
        login.fingerprint = method.fingerprint;
        for (const auto &key : m_app.sshKeys().keys())
            if (key.fingerprint == method.fingerprint) {
                login.publicLine = key.publicLine;
                break;
            }
    } else {
        login.kind = TunnelPlan::Login::Kind::password;
    }
    return TunnelPlan::Hop{server.id, server.name, server.host, server.port, server.user, server.hostKey, login};
}

QString TunnelChoices::serverLabel(const Server &server) const
{
    QList<std::pair<QUuid, QString>> all;
    for (const auto &s : m_app.store().servers())
        all.append({s.id, s.name});
    const auto labels = TunnelLabels::assign(all);
    return labels.value(server.id, tunnelLabel(server.name));
}

QString TunnelChoices::vpnHostName(const Server &server) const
{
    const auto *entry = m_app.tunnel().work().servedEntry(server.id);
    const QString label = entry ? entry->label : serverLabel(server);
    return label + u'.' + tunnelNameSuffix();
}

QCoro::Task<void> TunnelChoices::refreshServed()
{
    TunnelController &tunnel = m_app.tunnel();
    if (tunnel.phase() == TunnelController::Phase::off)
        co_return;
    TunnelWork next{tunnel.work().plan, {}};
    for (const auto &entry : tunnel.work().served)
        if (auto rebuilt = rebuiltServed(entry))
            next.served << *rebuilt;
    if (!(next == tunnel.work())) {
        auto task = tunnel.apply(next, false);
        co_await std::move(task);
    }
}

std::optional<TunnelWork::Served> TunnelChoices::rebuiltServed(const TunnelWork::Served &entry) const
{
    TunnelWork::Served out = entry;
    out.forwards.clear();
    for (const auto &f : entry.forwards) {
        const auto saved = m_app.forwards().forward(f.id);
        if (saved && saved->kind == SavedForward::Kind::local)
            out.forwards << tunnelForward(*saved);
    }
    if (const auto server = m_app.store().server(entry.server))
        out.label = serverLabel(*server);
    if (out.forwards.isEmpty())
        return std::nullopt;
    return out;
}

bool TunnelChoices::canServe(const SavedForward &forward)
{
    return forward.kind == SavedForward::Kind::local;
}

bool TunnelChoices::isServed(const SavedForward &forward) const
{
    const auto *entry = m_app.tunnel().work().servedEntry(forward.serverID);
    return entry && std::any_of(entry->forwards.begin(), entry->forwards.end(), [&](const TunnelWork::Forward &f) {
               return f.id == forward.id;
           });
}

std::optional<QString> TunnelChoices::servedAddress(const SavedForward &forward) const
{
    const auto *entry = m_app.tunnel().work().servedEntry(forward.serverID);
    if (!entry)
        return std::nullopt;
    for (const auto &f : entry->forwards)
        if (f.id == forward.id)
            return entry->label + u'.' + tunnelNameSuffix() + u':' + QString::number(f.listenPort);
    return std::nullopt;
}

TunnelWork::Forward TunnelChoices::tunnelForward(const SavedForward &forward)
{
    return TunnelWork::Forward{forward.id, clampedPort(forward.listenPort), forward.targetHost, clampedPort(forward.targetPort)};
}
