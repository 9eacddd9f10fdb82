#include "agents/ToolClientChats.h"

#include "protocol/Call.h"
#include "protocol/Client.h"
#include "protocol/ClientHub.h"
#include "protocol/RpcError.h"

#include <sys/socket.h>
#include <unistd.h>

ToolClientChats::ToolClientChats(ChatOfProcess chatOfProcess) : m_chatOfProcess(std::move(chatOfProcess)) {}

void ToolClientChats::accepted(Client &client, int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // A peer in a process namespace this daemon does not see has pid 0: it acts for no chat.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid() || peer.pid <= 0)
        return;
    if (auto chat = m_chatOfProcess(peer.pid))
        m_chats[client.number()] = std::move(*chat);
}

void ToolClientChats::serve(ClientHub &tools)
{
    tools.onClientClosed([this](Client &client) { m_chats.erase(client.number()); });
}

void ToolClientChats::forgetChat(const std::string &chatId)
{
    for (auto it = m_chats.begin(); it != m_chats.end();)
        it = it->second == chatId ? m_chats.erase(it) : std::next(it);
}

std::string ToolClientChats::chatOf(const Call &call, const std::string &tools) const
{
    const auto client = call.client();
    const auto tied = client ? m_chats.find(client->number()) : m_chats.end();
    if (tied == m_chats.end())
        throw RpcFailure(rpc::notFound, "These " + tools + " serve no chat of this daemon: no chat's agent started them.");
    if (const auto named = call.optionalText("session_id"); named && *named != tied->second)
        throw RpcFailure(rpc::notFound, "These " + tools + " serve another chat.");
    return tied->second;
}
