#include "vantled/chats/NoAgentRuntime.h"

#include "vantled/chats/ChatHub.h"
#include "vantled/transport/EventLoop.h"

void NoAgentRuntime::startTurn(const std::string &chatId, const Prompt &)
{
    // Ended in the next turn of the loop, after the message and the status are out.
    m_hub.loop().post([this, chatId] {
        json::Value error = json::Value::object();
        error.set("type", "error");
        error.set("message", "This daemon cannot run agents yet.");
        m_hub.emit(chatId, std::move(error));
        m_hub.turns().endTurn(chatId, "error");
    });
}

void NoAgentRuntime::cancelTurn(const std::string &chatId)
{
    m_hub.loop().post([this, chatId] { m_hub.turns().endTurn(chatId, "cancelled"); });
}
