#pragma once

// Whether an agent program can reach its model provider: the provider's address as the agent's
// environment names it (a base address of its own, through the proxy it is given), and a check
// on the event loop that looks the name up (with the system's `getent`, as the agent's own lookups
// go through the system's resolver) and opens a TCP connection to it.

#include "common/Json.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class EventLoop;
class FdWatch;
class ProgramRun;
class Timer;
struct AgentKind;

struct ProviderEndpoint {
    std::string host;
    int port = 443;
    std::string name; // as a sentence names it: "api.anthropic.com", "the proxy proxy.lan:3128"
};

// The address the agent's provider requests go to first; none for an agent whose provider is not
// known. opencode's is the provider of the chat's model (`model`, "provider/model"), when it is
// one whose address is known.
std::optional<ProviderEndpoint> providerEndpoint(const AgentKind &kind, const std::map<std::string, std::string> &env,
                                                 const std::string &model = {});
// The value of the model a chat's settings (its config options) have chosen; empty for none.
std::string chosenModel(const json::Value &config);

// What the person is told when the agent cannot reach its provider: "<agent> can't reach <where>
// (<problem>). Check this server's network or proxy, then send your message again."
std::string unreachableSentence(const std::string &agentName, const std::string &where, const std::string &problem);
// The same sentence for an agent's own report of a failed connection in Node's words
// ("getaddrinfo ENOTFOUND api.example.com", "connect ECONNREFUSED 10.0.0.1:443"), anywhere in
// `text`; none when it reports none.
std::optional<std::string> unreachableReport(const std::string &agentName, const std::string &text);

class ReachCheck {
public:
    // Calls `done` on the loop with the problem ("Connection refused", "no answer in 5 s", ...),
    // empty when the endpoint took a connection within `timeoutMs` (or the name could not be
    // looked up for want of `getent`: nothing is claimed then). Not called once the check is gone.
    ReachCheck(EventLoop &loop, ProviderEndpoint endpoint, int timeoutMs, std::string path,
               std::function<void(const std::string &problem)> done);
    ~ReachCheck();
    ReachCheck(const ReachCheck &) = delete;
    ReachCheck &operator=(const ReachCheck &) = delete;

private:
    void connectTo(const std::string &address);
    void finish(const std::string &problem);

    EventLoop &m_loop;
    ProviderEndpoint m_endpoint;
    int m_timeoutMs;
    std::function<void(const std::string &)> m_done;
    std::unique_ptr<ProgramRun> m_lookup;
    int m_fd = -1;
    std::unique_ptr<FdWatch> m_watch;
    std::unique_ptr<Timer> m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
