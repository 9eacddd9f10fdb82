#include "vantled/agents/ToolClientChats.h"

#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/RpcError.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace {

// A descriptor of the process that connected on `fd`, which no later process with its pid can
// stand for: the kernel's own for the peer (Linux 6.5 on), else one taken now of the pid it
// recorded (the time since the connection made is then the one left open). -1 when the process
// is gone already or the kernel offers neither.
int toolPeerProcess(int fd, pid_t pid, bool *gone)
{
    int pidfd = -1;
    socklen_t size = sizeof pidfd;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &size) == 0)
        return pidfd;
    if (errno == ESRCH) {
        *gone = true;
        return -1;
    }
#ifdef SYS_pidfd_open
    pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    *gone = pidfd < 0 && errno == ESRCH;
#endif
    return pidfd;
}

} // namespace

ToolClientChats::ToolClientChats(ChatOfProcess chatOfProcess) : m_chatOfProcess(std::move(chatOfProcess)) {}

void ToolClientChats::accepted(Client &client, int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // A peer in a process namespace this daemon does not see has pid 0: it acts for no chat.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid() || peer.pid <= 0)
        return;
    // The process the walk starts from must be the one that connected: one gone since may have
    // left its pid to another (an agent's) process, whose ancestry is then read. The descriptor
    // taken before the walk still shows the connecting process alive after it, or the client acts
    // for no chat.
    bool gone = false;
    const int process = toolPeerProcess(fd, peer.pid, &gone);
    if (gone)
        return;
    auto chat = m_chatOfProcess(peer.pid);
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        const bool exited = ::poll(&ended, 1, 0) != 0;
        ::close(process);
        if (exited)
            return;
    }
    if (chat)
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
