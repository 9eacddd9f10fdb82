/*
 * Runs one short ACP conversation with a freshly started agent and hands a single result to a
 * callback. The constructor starts the process, puts a JSON-RPC peer on its descriptor, arms a
 * timeout and sends initialize; the answer then leads to either authenticate or session/new.
 * Answers, a closed connection, the timeout and a failed start all fill the same result and end in
 * finish(), where the first to arrive wins.
 */
#include "vantled/agents/AgentProbe.h"

#include "vantled/agents/AcpMapping.h"
#include "vantled/transport/EventLoop.h"

AgentProbe::AgentProbe(EventLoop &loop, AgentProcess::Launch launch, std::string authMethod, int64_t timeoutMs, Done done)
    : m_loop(loop), m_authMethod(std::move(authMethod)), m_done(std::move(done)), m_timeout(loop.timers())
{
    const std::string folder = launch.cwd;
    m_process = std::make_unique<AgentProcess>(loop);
    std::string error;
    const int fd = m_process->start(launch, &error);
    // Posted calls and answers may come after the probe is gone. Their copy of this shared flag
    // outlives it, so they test the flag before touching a member.
    const auto alive = m_alive;
    if (fd < 0) {
        m_result.error = error;
        // Posted rather than called, so that the callback does not run while the caller is still
        // constructing the probe.
        loop.post([this, alive] {
            if (*alive)
                finish();
        });
        return;
    }
    m_result.started = true;
    JsonRpcPeer::Handlers h;
    h.request = [this](const json::Value &id, const std::string &method, const json::Value &) {
        m_peer->respondError(id, -32601, "Not offered while the agent is looked at.");
    };
    h.closed = [this, alive] {
        // A reason already recorded is kept. Otherwise the text is built up, for example "The
        // agent stopped (it exited with status 3). It said: no such file".
        if (m_result.error.empty()) {
            int status = 0;
            m_result.error = "The agent stopped";
            if (m_process && m_process->reap(&status))
                m_result.error += " (it " + AgentProcess::describe(status) + ")";
            m_result.error += ".";
            // What it said last names what stopped it (a program its sandbox does not show).
            std::string said = m_process ? m_process->errorTailNow() : std::string();
            // Trailing line ends go first, or the search for the last line would find an empty
            // one: "a\nb\n" gives "b".
            while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
                said.pop_back();
            if (const size_t line = said.rfind('\n'); line != std::string::npos)
                said.erase(0, line + 1);
            if (!said.empty())
                m_result.error += " It said: " + said.substr(0, 300);
        }
        m_loop.post([this, alive] {
            if (*alive)
                finish();
        });
    };
    m_peer = std::make_unique<JsonRpcPeer>(loop, fd, std::move(h));
    // Started once, so the limit covers initialize and the request after it together.
    m_timeout.start(timeoutMs, [this] {
        m_result.error = "The agent did not answer in time.";
        finish();
    });

    json::Value capabilities = json::Value::object();
    capabilities.set("terminal", false);
    // Sign-ins that run in a terminal are offered: the daemon runs them in one of its terminals.
    json::Value meta = json::Value::object();
    meta.set("terminal-auth", true);
    capabilities.set("_meta", std::move(meta));
    json::Value params = json::Value::object();
    params.set("protocolVersion", acp::protocolVersion);
    params.set("clientCapabilities", std::move(capabilities));
    m_peer->request(
        "initialize", std::move(params), [this, alive, folder](const json::Value *result, const JsonRpcPeer::Error *error) {
            if (!*alive || m_finished)
                return;
            // On an error the result is not read, and a reason noted when the connection closed is
            // not overwritten.
            if (error) {
                if (m_result.error.empty())
                    m_result.error = "The agent did not start: " + error->message;
                finish();
                return;
            }
            if ((*result)["authMethods"].isArray())
                m_result.authMethods = (*result)["authMethods"];
            m_result.agentInfo = (*result)["agentInfo"];
            if (!m_authMethod.empty()) {
                json::Value auth = json::Value::object();
                auth.set("methodId", m_authMethod);
                m_peer->request("authenticate", std::move(auth),
                                [this, alive](const json::Value *, const JsonRpcPeer::Error *error) {
                                    if (!*alive || m_finished)
                                        return;
                                    m_result.signedIn = !error;
                                    if (error)
                                        m_result.error = error->message;
                                    finish();
                                });
                // With a sign-in method given, no session is opened.
                return;
            }
            json::Value open = json::Value::object();
            open.set("cwd", folder);
            open.set("mcpServers", json::Value::array());
            m_peer->request("session/new", std::move(open),
                            [this, alive](const json::Value *result, const JsonRpcPeer::Error *error) {
                                if (!*alive || m_finished)
                                    return;
                                if (error) {
                                    // Only this code counts as a missing sign-in; another error
                                    // keeps the agent's own message.
                                    m_result.signInNeeded = error->code == -32000;
                                    m_result.error = m_result.signInNeeded ? std::string("Sign-in needed.") : error->message;
                                } else {
                                    m_result.signedIn = true;
                                    m_result.config = acp::configOptions((*result)["configOptions"], (*result)["models"]);
                                }
                                finish();
                            });
        });
}

AgentProbe::~AgentProbe()
{
    *m_alive = false;
}

void AgentProbe::finish()
{
    if (m_finished)
        return;
    // Set before the peer closes, so an answer callback run from then on returns early.
    m_finished = true;
    m_timeout.stop();
    if (m_peer)
        m_peer->close();
    if (m_process)
        m_process->stop();
    // Moved to a local, so the function being called is not destroyed along with the probe.
    Done done = std::move(m_done);
    done(m_result); // may drop this probe
}
