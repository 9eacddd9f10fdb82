#pragma once

// Which chat each client of the daemon's tool socket acts for, as the agents' browser and link
// tools both ask: the chat whose running agent program started the connecting process (is it, or
// one of its ancestors, when it connected, by the peer's credentials the kernel keeps for the
// socket, and a descriptor of that very process, so that no process given its pid later counts).
// A client no chat's agent started, or whose connecting process is gone, acts for none. Nothing
// the client sends or holds changes which chat that is, so no other process of the account can act
// for a chat by what it reads of the chat's tool servers.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class Call;
class Client;
class ClientHub;

class ToolClientChats {
public:
    // The chat whose running agent started the process `pid`, if any (AcpRuntime::chatOfProcess).
    using ChatOfProcess = std::function<std::optional<std::string>(int pid)>;

    explicit ToolClientChats(ChatOfProcess chatOfProcess);

    // A tool client connected on `fd`: it is tied to the chat whose agent started the connecting
    // process, if any (only a process of this daemon's own account counts).
    void accepted(Client &client, int fd);
    // The hub of the tool socket: the ties of clients that go are dropped.
    void serve(ClientHub &tools);
    // The chat is gone: no client acts for it any more.
    void forgetChat(const std::string &chatId);

    // The chat the call's client acts for. A client that acts for none, or a call that names
    // another chat ("session_id"), is refused (RpcFailure, -32004) in a sentence that calls the
    // tools `tools` ("browser tools").
    std::string chatOf(const Call &call, const std::string &tools) const;

private:
    ChatOfProcess m_chatOfProcess;
    std::map<uint64_t, std::string> m_chats; // tool client number -> chat id
};
