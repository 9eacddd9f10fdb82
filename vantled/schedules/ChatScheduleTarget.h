#pragma once

// A schedule's run in the daemon: its prompt goes to its chat, or to the chat of its last run,
// or (for a schedule that starts a new chat each run, or whose chat is gone) to a new chat with
// the schedule's agent, folder and settings.

#include "vantled/schedules/ScheduleTarget.h"

class ChatHub;
class Settings;

class ChatScheduleTarget : public ScheduleTarget {
public:
    ChatScheduleTarget(ChatHub &chats, Settings &settings, std::string home)
        : m_chats(chats), m_settings(settings), m_home(std::move(home))
    {}
    Outcome run(const json::Value &schedule, const std::string &clientId, bool now) override;

private:
    ChatHub &m_chats;
    Settings &m_settings;
    std::string m_home;
};
