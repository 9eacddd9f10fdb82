#pragma once

// An agent program started on its own, outside any chat, to learn what it offers: it completes
// ACP's initialize, opens a session in a folder and reports its options (models, efforts) or that
// it needs a sign-in, and its ways to sign in; or, with a method id, it runs ACP's authenticate
// (the agent's own sign-in) and reports whether that worked. The program stops when the probe
// ends or goes.

#include "vantled/agents/AgentProcess.h"
#include "vantled/agents/JsonRpcPeer.h"
#include "common/Json.h"
#include "vantled/transport/TimerService.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EventLoop;

class AgentProbe {
public:
    struct Result {
        bool started = false;
        std::string error;         // why it did not start, or failed
        bool signInNeeded = false; // the agent asked for a sign-in (ACP's -32000)
        bool signedIn = false;     // after authenticate
        json::Value authMethods = json::Value::array();
        json::Value config = json::Value::array();
        json::Value agentInfo;
    };
    using Done = std::function<void(const Result &)>;

    // `authMethod` empty: initialize and open a session; else initialize and authenticate.
    AgentProbe(EventLoop &loop, AgentProcess::Launch launch, std::string authMethod, int64_t timeoutMs, Done done);
    ~AgentProbe();

private:
    void finish();
    void openSession();

    EventLoop &m_loop;
    std::string m_authMethod;
    Done m_done;
    Result m_result;
    std::unique_ptr<AgentProcess> m_process;
    std::unique_ptr<JsonRpcPeer> m_peer;
    Timer m_timeout;
    bool m_finished = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
