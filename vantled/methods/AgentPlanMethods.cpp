// An agent's provider plan: "agents.logout" (the agent program's own sign-in removed from this
// account) and "agents.limits" (the plan's usage limits). None of the agent programs reports its
// plan's limits over the Agent Client Protocol; where the program keeps a readable record of them
// (Codex's session files) the latest reading is given, else the list is empty and the app shows
// the limits as unknown. A sign-in or sign-out made outside the daemon (the
// program run in a terminal of one's own) reaches the list's watchers at the next look at the
// sign-in files.

#include "vantled/agents/AcpRuntime.h"
#include "vantled/agents/AgentPlans.h"
#include "vantled/agents/AgentSignOut.h"
#include "vantled/agents/PlanRecords.h"
#include "vantled/base/HostInfo.h"
#include "common/Log.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/transport/EventLoop.h"
#include "vantled/transport/TimerService.h"

#include <memory>

namespace {

const AgentKind &planAgent(Services &s, const Call &call)
{
    if (!s.agents)
        throw RpcFailure(rpc::methodNotFound, "This daemon runs no agents.");
    const std::string id = call.text("agent");
    const AgentKind *kind = s.agents->table().find(id);
    if (!kind)
        throw RpcFailure(rpc::notFound, "No such agent.", id);
    return *kind;
}

// Looks at the agent list now and then, and tells its watchers when it changed.
class PlanWatch : public std::enable_shared_from_this<PlanWatch> {
public:
    PlanWatch(Services &s) : m_s(s), m_timer(s.loop.timers()), m_last(s.chats.runtime().agents()) {}

    void schedule()
    {
        std::weak_ptr<PlanWatch> self = weak_from_this();
        m_timer.start(m_s.agents->context().planCheckMs, [self] {
            if (const auto watch = self.lock())
                watch->look();
        });
    }

    // Tells the watchers now when the list changed, and starts the next interval.
    void look()
    {
        json::Value now = m_s.chats.runtime().agents();
        if (!(now == m_last)) {
            json::Value params = json::Value::object();
            params.set("agents", now);
            m_s.clients.notifyWatchers("agents", "agents.changed", params);
            m_last = std::move(now);
        }
        schedule();
    }

private:
    Services &m_s;
    Timer m_timer;
    json::Value m_last;
};

} // namespace

void registerAgentPlanMethods(MethodTable &table, Services &s)
{
    std::shared_ptr<PlanWatch> watch;
    if (s.agents) {
        watch = std::make_shared<PlanWatch>(s);
        watch->schedule();
        std::weak_ptr<PlanWatch> weak = watch;
        s.agents->context().planCheckChanged = [weak] {
            if (const auto live = weak.lock())
                live->schedule();
        };
        s.agents->context().signInRefused = [&s, weak](const std::string &agent) {
            s.agents->plans().notePromptRefused(agent);
            if (const auto live = weak.lock())
                live->look();
        };
    }
    table.add("agents.logout", [&s](const Call &call) {
        const AgentKind &kind = planAgent(s, call);
        AgentPlans &plans = s.agents->plans();
        const AgentSignOut out = removeSignInFiles(signInFilesOf(kind, s.host.home, plans.environment()));
        if (!out.error.empty())
            throw RpcFailure(rpc::internalError, out.error);
        for (const std::string &file : out.removed)
            VLOG_INFO("signed %s out: removed %s", kind.id.c_str(), file.c_str());
        plans.noteAcp(kind.id, std::nullopt);
        if (s.forgetAgentSignIn)
            s.forgetAgentSignIn(kind.id);
        // An agent that is idle forgets the sign-in it read when it started; a working one keeps
        // it until its turn is over and it stops.
        for (Chat *chat : s.chats.registry().all())
            if (chat->info.agent == kind.id && !chat->working())
                if (AgentSession *session = s.agents->session(chat->id()))
                    session->stop();
        call.reply(json::Value::object());
        json::Value params = json::Value::object();
        params.set("agents", s.chats.runtime().agents());
        s.clients.notifyWatchers("agents", "agents.changed", params);
    });

    // The watch lives as long as the method table does.
    table.add("agents.limits", [&s, watch](const Call &call) {
        const AgentKind &kind = planAgent(s, call);
        json::Value reply = json::Value::object();
        const auto folder = planRecordFolder(kind, s.host.home, s.agents->plans().environment());
        reply.set("limits", folder && kind.plan ? readPlanRecord(*folder, kind.plan->id, kind.plan->name) : json::Value::array());
        call.reply(reply);
    });
}
