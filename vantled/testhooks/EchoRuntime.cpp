#include "vantled/testhooks/EchoRuntime.h"

#include "vantled/chats/ChatHub.h"
#include "vantled/transport/TimerService.h"

namespace {
std::string textOf(const json::Value &content)
{
    std::string text;
    for (const json::Value &part : content.asArray()) {
        if (part["type"].asString() != "text")
            continue;
        if (!text.empty())
            text += '\n';
        text += part["text"].asString();
    }
    return text;
}
} // namespace

void EchoRuntime::startTurn(const std::string &chatId, const Prompt &prompt)
{
    forget(chatId);
    const std::vector<std::string> pieces{"You said: ", textOf(prompt.content), "."};
    auto &timers = m_pending[chatId];
    // A turn started while turns are held stays open until it is stopped, whatever the hold is
    // when its last piece goes.
    const bool held = holdTurns;
    for (size_t i = 0; i <= pieces.size(); ++i) {
        const bool last = i == pieces.size();
        const std::string piece = last ? std::string() : pieces[i];
        timers.push_back(m_timers.after(pieceDelayMs * int64_t(i + 1), [this, chatId, piece, last, held] {
            if (!last) {
                json::Value message = json::Value::object();
                message.set("type", "agent_message");
                message.set("text", piece);
                m_hub.emit(chatId, std::move(message));
            } else if (!held) {
                m_pending.erase(chatId);
                m_hub.turns().endTurn(chatId, "end_turn");
            }
        }));
    }
}

void EchoRuntime::cancelTurn(const std::string &chatId)
{
    forget(chatId);
    m_hub.turns().endTurn(chatId, "cancelled");
}

void EchoRuntime::finish(const std::string &chatId)
{
    forget(chatId);
    m_hub.turns().endTurn(chatId, "end_turn");
}

void EchoRuntime::forget(const std::string &chatId)
{
    const auto found = m_pending.find(chatId);
    if (found == m_pending.end())
        return;
    for (uint64_t id : found->second)
        m_timers.cancel(id);
    m_pending.erase(found);
}
