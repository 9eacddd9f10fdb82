#include "vantled/testhooks/AgentTestHooks.h"

#include "vantled/agents/AcpRuntime.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"

#include <sstream>

bool addTestAgentLine(AcpRuntime &runtime, const std::string &line)
{
    const size_t eq = line.find('=');
    if (eq == 0 || eq == std::string::npos)
        return false;
    AgentKind kind;
    kind.id = line.substr(0, eq);
    kind.name = kind.id;
    std::istringstream words(line.substr(eq + 1));
    for (std::string word; words >> word;)
        kind.command.push_back(word);
    if (kind.command.empty() || kind.command[0][0] != '/')
        return false;
    runtime.table().addTestAgent(std::move(kind));
    return true;
}

void registerAgentTestHooks(MethodTable &table, Services &s, AcpRuntime &runtime)
{
    // test.add_agent {id, name?, command: [program, arguments...], keys?, plan?: {id, name,
    // replaces, sign_in?}, sign_in_file?, sign_in?: [program, arguments...], needs_credential?,
    // plan_record?: a folder laid out as Codex's, whose session files hold the plan's limits,
    // usage_record?: a folder laid out as Claude Code's, whose session files hold its usage,
    // sandbox_variable?: what tells it, run as root, that it runs in a sandbox, root_refusal?: a
    // piece of what it writes on standard error when it will not run as root}
    table.add("test.add_agent", [&runtime](const Call &call) {
        AgentKind kind;
        kind.id = call.text("id");
        kind.name = call.optionalText("name").value_or(kind.id);
        for (const json::Value &word : call.arrayMember("command", false).asArray())
            kind.command.push_back(word.asString());
        for (const json::Value &key : call.arrayMember("keys", true).asArray())
            kind.keys.push_back(key.asString());
        if (kind.command.empty() || kind.command[0].empty() || kind.command[0][0] != '/')
            Call::wrong("command");
        if (const json::Value &plan = call.objectMember("plan", true); plan.isObject()) {
            AgentPlanKind p;
            p.id = plan["id"].asString();
            p.name = plan["name"].asString();
            for (const json::Value &name : plan["replaces"].asArray())
                p.replaces.push_back(name.asString());
            p.inTerminal = plan["sign_in"].isString() && plan["sign_in"].asString() == "terminal";
            if (p.id.empty() || p.name.empty())
                Call::wrong("plan");
            kind.plan = std::move(p);
            kind.needsCredential = true;
        }
        kind.needsCredential = call.optionalFlag("needs_credential").value_or(kind.needsCredential);
        kind.signInFile = call.optionalText("sign_in_file").value_or(std::string());
        if (!kind.signInFile.empty() && kind.signInFile[0] != '/')
            Call::wrong("sign_in_file");
        for (const json::Value &word : call.arrayMember("sign_in", true).asArray())
            kind.signIn.push_back(word.asString());
        kind.planRecord = call.optionalText("plan_record").value_or(std::string());
        if (!kind.planRecord.empty() && kind.planRecord[0] != '/')
            Call::wrong("plan_record");
        kind.usageRecord = call.optionalText("usage_record").value_or(std::string());
        if (!kind.usageRecord.empty() && kind.usageRecord[0] != '/')
            Call::wrong("usage_record");
        kind.sandboxVariable = call.optionalText("sandbox_variable").value_or(std::string());
        kind.rootRefusal = call.optionalText("root_refusal").value_or(std::string());
        runtime.table().addTestAgent(std::move(kind));
        call.reply(json::Value::object());
    });

    // test.agents_as_root {root}: whether the daemon takes its agents to run as root, whichever
    // user it runs as.
    table.add("test.agents_as_root", [&runtime](const Call &call) {
        runtime.context().root = call.flag("root", false);
        call.reply(json::Value::object());
    });

    // test.agent_timing {idle_ms?, cancel_wait_ms?, start_ms?, plan_check_ms?, provider_wait_ms?}
    table.add("test.agent_timing", [&runtime](const Call &call) {
        if (const auto idle = call.optionalInteger("idle_ms"))
            runtime.context().idleMs = *idle;
        if (const auto wait = call.optionalInteger("cancel_wait_ms"))
            runtime.context().cancelWaitMs = *wait;
        if (const auto start = call.optionalInteger("start_ms"))
            runtime.context().startWaitMs = *start;
        if (const auto quiet = call.optionalInteger("provider_wait_ms"))
            runtime.context().providerWaitMs = *quiet;
        if (const auto check = call.optionalInteger("plan_check_ms")) {
            runtime.context().planCheckMs = *check;
            if (runtime.context().planCheckChanged)
                runtime.context().planCheckChanged();
        }
        call.reply(json::Value::object());
    });

    // test.agent_process {session_id}: {running, pid}
    table.add("test.agent_process", [&runtime](const Call &call) {
        const AgentSession *session = runtime.session(call.text("session_id"));
        json::Value reply = json::Value::object();
        reply.set("running", session && session->running());
        reply.set("pid", session ? session->pid() : -1);
        call.reply(reply);
    });
}
