/*
 * Decides the one thing that keeps a draft from being sent, and gives the symbol, message and
 * button for it. The check runs from the server down to the agent and its credentials and returns
 * at the first obstacle, so the order of the tests sets which one the person sees. No result means
 * that nothing stands in the way. The text functions then depend only on the kind, the stored text
 * and their arguments.
 */
#include "chat/controls/DraftRequirement.h"

#include "agents/AgentConnectState.h"
#include "chat/session/SessionModel.h"

#include <QCoreApplication>

namespace {

// Fills just the kind and text; the credential branch sets the agent and sign-in fields itself.
DraftRequirement of(DraftRequirement::Kind kind, QString text = QString())
{
    DraftRequirement r;
    r.kind = kind;
    r.text = std::move(text);
    return r;
}

} // namespace

std::optional<DraftRequirement> DraftRequirement::check(const ControlsServer &server, const SessionModel &draft)
{
    // Unpacks the session, so the rules in the other overload work on plain values.
    return check(server, draft.isDraft(), draft.info());
}

std::optional<DraftRequirement> DraftRequirement::check(const ControlsServer &server, bool isDraft, const SessionInfo &info)
{
    using Link = ControlsServer::Link;
    if (!isDraft)
        return std::nullopt;
    // This and the AI switch are tested before the link, so a server with AI off reports that even
    // while its connection is failing.
    if (server.isWindowsWithoutAgents())
        return of(Kind::unsupported);
    if (server.aiOff())
        return of(Kind::aiOff);
    switch (server.link()) {
    case Link::idle:
    case Link::connecting:
        return of(Kind::connecting);
    case Link::noDaemon:
        return of(Kind::setUp);
    case Link::failed:
        // A failed link that is being retried or waits for an unlock shows as connecting, which
        // has no button, instead of offering "Try Again".
        if (server.reconnecting() || server.waitingForUnlock())
            return of(Kind::connecting);
        return of(Kind::unreachable, server.failureText());
    case Link::connected:
        break;
    }
    // The local list must outlive the pointer below, which points into it.
    const QList<AgentInfo> agents = server.agents();
    const AgentInfo *agent = nullptr;
    for (const AgentInfo &listed : agents) {
        if (listed.id == info.agent) {
            agent = &listed;
            break;
        }
    }
    // An agent missing from the list is treated like one that is listed but not installed.
    if (!agent || !agent->installed)
        return of(Kind::setUp);
    // A ready agent needs no look at the chat's keys.
    if (agent->ready)
        return std::nullopt;
    const QStringList reads = agent->keys.value_or(QStringList());
    if (info.keys) {
        for (auto it = info.keys->cbegin(); it != info.keys->cend(); ++it) {
            // A key counts only if the agent lists its name among the ones it reads.
            if (!reads.contains(it.key()))
                continue;
            // Any value without the "plan:" prefix is enough at once. A plan is enough only while
            // the agent's plan is signed in; if it is not, the loop goes on, since a later entry
            // may still do.
            if (!it.value().startsWith(QLatin1String("plan:")))
                return std::nullopt;
            if (agent->plan && agent->plan->signedIn)
                return std::nullopt;
        }
    }
    // Asks for a credential only when no custom provider is set and the connect state is missing;
    // other agents that are not ready fall through to the reason below.
    if (!agent->provider && connectState(*agent) == AgentConnectState::missing) {
        DraftRequirement r = of(Kind::credential);
        r.agent = agent->id;
        r.signsIn = agent->plan.has_value();
        return r;
    }
    // Prefers the agent's own reason; without one, an agent named "X" gives "X isn't ready on this
    // server."
    return of(Kind::notReady, agent->reason ? *agent->reason : agent->name + QStringLiteral(" isn't ready on this server."));
}

QString DraftRequirement::symbol() const
{
    switch (kind) {
    case Kind::unsupported:
        return QStringLiteral("info.circle");
    case Kind::aiOff:
        return QStringLiteral("lock.shield");
    case Kind::connecting:
        return QStringLiteral("circle.dotted");
    // Covers the unreachable, credential, not ready and setup kinds.
    default:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
}

QString DraftRequirement::message(const QString &name) const
{
    switch (kind) {
    case Kind::unreachable:
    case Kind::notReady:
        // The check already stored the full sentence for these two kinds, so the server name is
        // not used.
        return text;
    case Kind::unsupported:
        return QCoreApplication::translate("DraftRequirementBanner",
                                           "Agents on Windows are coming. Until then, Vantle gives you terminals, "
                                           "files and key management here.");
    case Kind::aiOff:
        return QCoreApplication::translate("DraftRequirementBanner",
                                           "AI is off on %1: Vantle only uses SSH and file transfer there.")
            .arg(name);
    case Kind::connecting:
        return QCoreApplication::translate("DraftRequirementBanner", "Connecting to %1…").arg(name);
    case Kind::setUp:
        return QCoreApplication::translate("DraftRequirementBanner", "Set up agents on %1").arg(name);
    // Has no banner sentence and leaves through the empty string at the end.
    case Kind::credential:
        break;
    }
    return QString();
}

QString DraftRequirement::button(bool needsLogin) const
{
    switch (kind) {
    case Kind::unreachable:
        return needsLogin ? QCoreApplication::translate("DraftRequirementBanner", "Log In…")
                          : QCoreApplication::translate("DraftRequirementBanner", "Try Again");
    case Kind::aiOff:
        return QCoreApplication::translate("DraftRequirementBanner", "Turn On AI…");
    case Kind::setUp:
        return QCoreApplication::translate("DraftRequirementBanner", "Set Up…");
    // An empty text stands for no button; DraftModel::act() does nothing for the same kinds, so a
    // kind that gains a button here needs a case there too.
    default:
        return QString();
    }
}
