/*
 * Picks the chat for a schedule's run, or creates one, and hands it the prompt as a turn. An
 * outcome without a chat id means nothing was sent, and its text says why. Scheduler stores a
 * returned id as "last_session_id", which the next run reads here to carry on in the same chat.
 */
#include "vantled/schedules/ChatScheduleTarget.h"

#include "vantled/chats/ChatHub.h"
#include "vantled/store/Settings.h"

#include <sys/stat.h>

namespace {

constexpr int64_t scheduledGoalMinutes = 120;

bool isFolder(const std::string &path)
{
    // A relative path is refused, as it would depend on the daemon's working directory.
    struct stat info {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

ScheduleTarget::Outcome ChatScheduleTarget::run(const json::Value &schedule, const std::string &clientId, bool now)
{
    if (!m_settings.aiEnabled())
        return {std::nullopt, "Not sent: AI is turned off on this server."};
    Chat *chat = nullptr;
    // A schedule tied to a chat never moves to another: when that chat is gone the run ends.
    if (schedule["chat_id"].isString()) {
        chat = m_chats.find(schedule["chat_id"].asString());
        if (!chat)
            return {std::nullopt, "Not sent: the chat is gone."};
    } else if (!schedule["fresh_session"].asBool(true) && schedule["last_session_id"].isString()) {
        // Reached only when "fresh_session" is false, since a missing value counts as true. A last
        // chat that is gone or archived leads to a new one.
        chat = m_chats.find(schedule["last_session_id"].asString());
        if (chat && chat->info.archivedAt)
            chat = nullptr;
    }
    // A run the person asked for goes ahead even while the chat works.
    if (chat && chat->working() && !now)
        return {std::nullopt, "Skipped: the chat was working."};
    if (!chat) {
        ChatInfo info;
        info.agent = schedule["agent"].asString();
        const std::string &cwd = schedule["cwd"].asString();
        // Checked at each new chat, because the folder may have vanished since the schedule was
        // made.
        info.cwd = isFolder(cwd) ? cwd : m_home;
        if (schedule["permissions"].isString() && validPermissions(schedule["permissions"].asString()))
            info.permissions = schedule["permissions"].asString();
        if (schedule["config"].isObject())
            info.wantedConfig = schedule["config"];
        if (schedule["keys"].isObject())
            info.keys = schedule["keys"];
        if (!schedule["name"].asString().empty())
            info.title = schedule["name"].asString();
        info.scheduleId = schedule["id"].asString();
        chat = &m_chats.create(std::move(info));
    }
    Prompt prompt;
    prompt.clientId = clientId;
    prompt.source = "schedule";
    json::Value part = json::Value::object();
    part.set("type", "text");
    part.set("text", schedule["prompt"].asString());
    prompt.content.push(std::move(part));
    // A schedule that runs as a goal keeps its agent going for the composer's usual limit.
    if (schedule["goal"].asBool(false))
        prompt.goalMinutes = scheduledGoalMinutes;
    const std::string id = chat->id();
    m_chats.turns().prompt(*chat, std::move(prompt), false);
    return {id, "Sent."};
}
