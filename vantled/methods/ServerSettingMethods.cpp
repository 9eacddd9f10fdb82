// The greeting and the server's switches: "ai.set", "sandbox.set", "ssh.set".

#include "vantled/agents/AcpRuntime.h"
#include "vantled/base/HostInfo.h"
#include "common/Json.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/relay/RelayCarrier.h"
#include "vantled/store/Settings.h"

// Reports the server's state to clients and changes its switches. The handlers require their flag,
// save it, and answer with the state read back from the settings, so a failed save is never
// reported as a change. sandboxStatus joins two facts, whether the host has a usable bubblewrap
// and whether the setting is on, and serves both the greeting and "sandbox.set". With the program
// present, "enabled" follows the setting and "off" is its opposite; without it both are false.
json::Value sandboxStatus(const Services &s)
{
    const bool available = !s.host.bubblewrap.empty();
    const bool on = s.settings.sandboxEnabled();
    json::Value status = json::Value::object();
    status.set("enabled", available && on);
    if (available)
        status.set("kind", "bubblewrap");
    // The order picks the most useful reason: what bubblewrap itself said, then that it is
    // missing, and the switch only when the program is there. With the sandbox working no reason
    // is set.
    if (!available && !s.host.bubblewrapProblem.empty())
        status.set("reason",
                   "Agents run without a sandbox: bubblewrap (bwrap) cannot make one on this server (it said: "
                       + s.host.bubblewrapProblem + ").");
    else if (!available)
        status.set("reason", "Agents run without a sandbox: install bubblewrap (bwrap) on this server to confine them.");
    else if (!on)
        status.set("reason", "The agent sandbox is turned off.");
    status.set("off", available && !on);
    return status;
}

void refreshSandboxProgram(Services &s)
{
    // The search comes first in the condition, so the host's record is refreshed even when the
    // daemon has no agent runtime to tell.
    if (!s.host.findBubblewrap() || !s.agents)
        return;
    // The runtime's context holds its own path. It is set before sandboxChanged, so that call
    // already finds the new one.
    s.agents->context().bubblewrap = s.host.bubblewrap;
    s.agents->sandboxChanged();
}

json::Value helloRecord(const Services &s)
{
    json::Value hello = json::Value::object();
    hello.set("protocol_version", 1);
    json::Value daemon = json::Value::object();
    daemon.set("version", s.version);
    hello.set("daemon", std::move(daemon));
    json::Value host = json::Value::object();
    host.set("hostname", s.host.hostname);
    host.set("os", s.host.os);
    host.set("arch", s.host.arch);
    host.set("desktop_session", s.host.desktopSession);
    host.set("home", s.host.home);
    host.set("agent_sandbox", sandboxStatus(s));
    hello.set("host", std::move(host));
    json::Value ai = json::Value::object();
    ai.set("enabled", s.settings.aiEnabled());
    hello.set("ai", std::move(ai));
    json::Value ssh = json::Value::object();
    ssh.set("hidden", s.settings.sshHidden());
    hello.set("ssh", std::move(ssh));
    if (s.relay)
        hello.set("relay", s.relay->helloKeys());
    // Optional features this daemon offers: following the chat a device's browser shows, and paged links.
    json::Value features = json::Value::array();
    // A feature is named only when the part behind it is set, so clients are not offered what this
    // daemon does not have.
    if (s.browser)
        features.push("browser_follow");
    // Listing the messages waiting on the links a page at a time, each text by itself.
    if (s.links)
        features.push("links_paged");
    hello.set("features", std::move(features));
    return hello;
}

void registerServerSettingMethods(MethodTable &table, Services &s)
{
    table.add("ai.set", [&s](const Call &call) {
        const auto enabled = call.optionalFlag("enabled");
        // The flag has to be there: reading an absent one as false would turn AI off by mistake.
        if (!enabled)
            Call::wrong("enabled");
        // A failed save ends the request here, before any reply and before a chat is stopped.
        if (std::string error; !s.settings.setAIEnabled(*enabled, &error))
            throw notSaved("The setting", error);
        json::Value reply = json::Value::object();
        reply.set("enabled", s.settings.aiEnabled());
        call.reply(reply);
        // Runs after the reply. The setting is already saved by then, so a prompt sent after this
        // is refused and cannot start a stopped chat again.
        if (!*enabled) {
            // Agents stop working with AI turned off.
            for (Chat *chat : s.chats.registry().all())
                if (chat->working())
                    s.chats.turns().stop(*chat);
        }
    });

    table.add("sandbox.set", [&s](const Call &call) {
        const auto enabled = call.optionalFlag("enabled");
        if (!enabled)
            Call::wrong("enabled");
        if (std::string error; !s.settings.setSandboxEnabled(*enabled, &error))
            throw notSaved("The setting", error);
        // The runtime is told after the save, so it finds the new setting if it reads it.
        if (s.agents)
            s.agents->sandboxChanged();
        json::Value reply = json::Value::object();
        const json::Value status = sandboxStatus(s);
        // This is the state in effect, not the flag that was sent: turning the sandbox on where
        // bubblewrap is missing answers false, with the reason in "status".
        reply.set("enabled", status["enabled"]);
        reply.set("status", status);
        call.reply(reply);
    });

    table.add("ssh.set", [&s](const Call &call) {
        const auto hidden = call.optionalFlag("hidden");
        if (!hidden)
            Call::wrong("hidden");
        if (std::string error; !s.settings.setSSHHidden(*hidden, &error))
            throw notSaved("The setting", error);
        // Hiding SSH reaches the agents through the same call as the sandbox switch; without it
        // the runtime would not hear of the change.
        if (s.agents)
            s.agents->sandboxChanged();
        json::Value reply = json::Value::object();
        reply.set("hidden", s.settings.sshHidden());
        call.reply(reply);
    });
}
