#include "connection/wire/DaemonMethods.h"

using M = DaemonMethods;
using W = DaemonObjectWriter;

// ---- Chats ----------------------------------------------------------------------------------

QJsonObject M::SessionsListArchived::Params::toJson() const
{
    return W().put("archived", archived).object();
}

QJsonObject M::SessionCreate::Params::toJson() const
{
    W w;
    w.put("agent", agent).put("cwd", cwd).put("permissions", permissions).put("config", config).put("keys", keys);
    compact.write(w);
    return w.object();
}

QJsonObject M::SessionAttach::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("afterSeq", afterSeq).put("tail", tail).put("light", light).object();
}

QJsonObject M::SessionHistory::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("beforeSeq", beforeSeq).put("limit", limit).put("light", light).object();
}

QJsonObject M::SessionEventFetch::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("seq", seq).object();
}

QJsonObject M::SessionPrompt::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("content", content).put("clientId", clientId).put("now", now).object();
}

M::SessionPrompt::Reply M::SessionPrompt::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.optional<bool>("queued")};
}

QJsonObject M::SessionGoal::Params::toJson() const
{
    return W()
        .put("sessionId", sessionId)
        .put("content", content)
        .put("maxMinutes", maxMinutes)
        .put("permissions", permissions)
        .put("clientId", clientId)
        .object();
}

QJsonObject M::QueuedParams::toJson() const
{
    return W().put("sessionId", sessionId).put("clientId", clientId).object();
}

M::SessionUnqueue::Reply M::SessionUnqueue::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<bool>("removed")};
}

M::SessionSendNow::Reply M::SessionSendNow::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<bool>("sent")};
}

QJsonObject M::SessionMarkRead::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("seq", seq).object();
}

QJsonObject M::SessionMarkReadFlag::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("read", read).object();
}

QJsonObject M::SessionRename::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("title", title).object();
}

QJsonObject M::SessionSetCwd::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("cwd", cwd).object();
}

QJsonObject M::SessionSetAgent::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("agent", agent).put("config", config).put("keys", keys).object();
}

QJsonObject M::SessionConfigure::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("agent", agent).put("keys", keys).put("config", config).object();
}

QJsonObject M::SessionSetKeys::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("keys", keys).object();
}

QJsonObject M::SessionSetPermissions::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("permissions", permissions).object();
}

QJsonObject M::SessionSetCompact::Params::toJson() const
{
    W w;
    w.put("sessionId", sessionId);
    if (compactAt)
        w.put("compactAt", *compactAt);
    else
        w.putNull("compactAt");
    return w.object();
}

QJsonObject M::ApprovalRespond::Params::toJson() const
{
    return W()
        .put("sessionId", sessionId)
        .put("approvalId", approvalId)
        .put("optionId", optionId)
        .put("deviceId", deviceId)
        .put("nonce", nonce)
        .put("expiresAt", expiresAt)
        .put("signature", signature)
        .object();
}

QJsonObject M::QuestionAnswer::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("questionId", questionId).put("action", action).put("content", content).object();
}

// ---- Terminals ------------------------------------------------------------------------------

QJsonObject M::TerminalParams::toJson() const
{
    return W().put("terminalId", terminalId).object();
}

M::TerminalReply M::TerminalReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return TerminalReply{o.required<TerminalInfo>("terminal")};
}

QJsonObject M::TerminalCreate::Params::toJson() const
{
    return W().put("cols", cols).put("rows", rows).put("cwd", cwd).put("fromChat", fromChat).object();
}

QJsonObject M::TerminalRename::Params::toJson() const
{
    return W().put("terminalId", terminalId).put("title", title).object();
}

QJsonObject M::TerminalAttach::Params::toJson() const
{
    return W().put("terminalId", terminalId).put("after", after).object();
}

QJsonObject M::TerminalInput::Params::toJson() const
{
    return W().put("terminalId", terminalId).put("data", data).object();
}

QJsonObject M::TerminalResize::Params::toJson() const
{
    return W().put("terminalId", terminalId).put("cols", cols).put("rows", rows).object();
}

// ---- Agents ---------------------------------------------------------------------------------

QJsonObject M::AgentParams::toJson() const
{
    return W().put("agent", agent).object();
}

M::AgentReply M::AgentReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return AgentReply{o.required<AgentInfo>("agent")};
}

M::AgentsOptions::Reply M::AgentsOptions::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<QList<ConfigOption>>("config")};
}

QJsonObject M::AgentsUpdate::Params::toJson() const
{
    return W().put("agent", agent).put("to", to).object();
}

M::AgentsUpdate::Reply M::AgentsUpdate::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<AgentInfo>("agent"), o.optional<QString>("version")};
}

QJsonObject M::AgentsLogin::Params::toJson() const
{
    return W().put("agent", agent).put("cols", cols).put("rows", rows).object();
}

// ---- Schedules ------------------------------------------------------------------------------

QJsonObject M::SchedulesCreateRepeat::Params::toJson() const
{
    return W()
        .put("sessionId", sessionId)
        .put("prompt", prompt)
        .put("every", every)
        .put("timeZone", timeZone)
        .put("goal", goal)
        .object();
}

QJsonObject M::SchedulesUpdateRepeat::Params::toJson() const
{
    return W().put("scheduleId", scheduleId).put("prompt", prompt).put("every", every).put("timeZone", timeZone).object();
}

QJsonObject M::SchedulesSetEnabled::Params::toJson() const
{
    return W().put("scheduleId", scheduleId).put("enabled", enabled).object();
}

QJsonObject M::ScheduleIdParams::toJson() const
{
    return W().put("scheduleId", scheduleId).object();
}

M::SchedulesRunNow::Reply M::SchedulesRunNow::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.optional<QString>("sessionId")};
}

// ---- Server settings, device and daemon -----------------------------------------------------

QJsonObject M::EnabledParams::toJson() const
{
    return W().put("enabled", enabled).object();
}

M::AISet::Reply M::AISet::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<bool>("enabled")};
}

M::SandboxSet::Reply M::SandboxSet::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<bool>("enabled"), o.optional<DaemonHello::AgentSandbox>("status")};
}

QJsonObject M::SSHSet::Params::toJson() const
{
    return W().put("hidden", hidden).object();
}

M::SSHSet::Reply M::SSHSet::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<bool>("hidden")};
}

QJsonObject M::DevicesRegister::Params::toJson() const
{
    return W().put("deviceId", deviceId).put("name", name).put("publicKey", publicKey).put("push", push).object();
}

QJsonObject M::UpdateSet::Params::toJson() const
{
    return W().put("auto", automatic).object();
}

QJsonObject M::UsageSummary::Params::toJson() const
{
    return W().put("from", from).put("to", to).put("sessionId", sessionId).object();
}

// ---- API keys and provider ------------------------------------------------------------------

QJsonObject M::CredentialsSet::Params::toJson() const
{
    return W().put("values", values).put("default", makeDefault).object();
}

QJsonObject M::CredentialsDelete::Params::toJson() const
{
    return W().put("names", names).put("fingerprints", fingerprints).object();
}

QJsonObject M::ProviderSet::Params::toJson() const
{
    return W().put("baseUrl", baseUrl).put("key", key).put("name", name).object();
}

// ---- Links ----------------------------------------------------------------------------------

M::LinksReply M::LinksReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return LinksReply{o.required<QList<ChatLink>>("links")};
}

QJsonObject M::LinksSet::Params::toJson() const
{
    return W().put("sessionId", sessionId).put("links", links).object();
}

QJsonObject M::LinksPending::Params::toJson() const
{
    return W().put("watch", watch).put("after", after).put("limit", pageSize).object();
}

QJsonObject M::LinksMessage::Params::toJson() const
{
    return W().put("messageId", messageId).object();
}

M::LinksMessage::Reply M::LinksMessage::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<LinkMessage>("message")};
}

QJsonObject M::LinksFetch::Params::toJson() const
{
    return W().put("messageId", messageId).put("attachment", attachment).object();
}

QJsonObject M::LinksDeliver::Params::toJson() const
{
    return W()
        .put("sessionId", sessionId)
        .put("messageId", messageId)
        .put("linkId", linkId)
        .put("text", text)
        .put("attachments", attachments)
        .object();
}

M::LinksDeliver::Reply M::LinksDeliver::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.required<bool>("delivered")};
}

QJsonObject M::LinksAck::Params::toJson() const
{
    return W().put("messageId", messageId).put("result", result).put("reason", reason).object();
}

M::LinksAck::Reply M::LinksAck::Reply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Reply{o.optional<QString>("status")};
}
