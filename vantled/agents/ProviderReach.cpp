/*
 * Works out which host an agent's requests go to first and tests whether a TCP connection to it
 * opens. providerEndpoint picks the provider from the agent's kind and environment, then lets a
 * configured proxy take its place. ReachCheck takes such an endpoint, resolves the name with a
 * getent child unless it is already a numeric address, and connects without blocking. Timeout,
 * lookup and connection all end in ReachCheck::finish, where the first result wins. Separately,
 * unreachableReport finds the same kind of failure in an agent's own text.
 */
#include "vantled/agents/ProviderReach.h"

#include "vantled/agents/AgentTable.h"
#include "vantled/agents/ProgramRun.h"
#include "vantled/transport/EventLoop.h"
#include "vantled/transport/TimerService.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string envValue(const std::map<std::string, std::string> &env, const char *name)
{
    const auto found = env.find(name);
    return found == env.end() ? std::string() : found->second;
}

// Host and port of "scheme://[user@]host[:port][/...]"; none when it names no host.
std::optional<ProviderEndpoint> endpointOf(const std::string &address)
{
    std::string rest = address;
    int port = 443;
    if (const size_t scheme = rest.find("://"); scheme != std::string::npos) {
        if (rest.compare(0, scheme, "http") == 0)
            port = 80;
        rest = rest.substr(scheme + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last "@" ends the user part, so one inside a password does not split the host.
    if (const size_t at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    std::string host = rest;
    // An IPv6 host is bracketed because it has colons of its own: "[::1]:8080" gives host "::1"
    // and port 8080.
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':')
            port = std::atoi(rest.c_str() + close + 2);
    } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = std::atoi(rest.c_str() + colon + 1);
    }
    // atoi gives 0 for a port that is not a number, so such an address is refused here along with
    // one out of range.
    if (host.empty() || port <= 0 || port > 65535)
        return std::nullopt;
    return ProviderEndpoint{host, port, host};
}

// The first address `getent ahosts` printed ("<address> STREAM <name>" lines).
std::string firstAddress(const std::string &output)
{
    const size_t end = output.find_first_of(" \t\n");
    return output.substr(0, end);
}

std::optional<std::string> findOnPath(const std::string &program, const std::string &path)
{
    size_t start = 0;
    // The bound includes path.size() and end is clamped to it, so the last entry, which no colon
    // follows, is tried too. For "/a:/b" the entries start at 0 and 3, then start becomes 6 and
    // the loop ends.
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/" + program;
        // A relative entry such as "bin" is passed over, so the result does not depend on the
        // daemon's working directory.
        if (!candidate.empty() && candidate[0] == '/' && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<ProviderEndpoint> providerEndpoint(const AgentKind &kind, const std::map<std::string, std::string> &env,
                                                 const std::string &model)
{
    if (kind.keys.empty())
        return std::nullopt;
    std::optional<ProviderEndpoint> provider;
    const std::string &variable = kind.keys.front();
    if (kind.id == "opencode") {
        // The providers opencode offers keys for, and its own.
        static const std::map<std::string, std::string> hosts = {
            {"anthropic", "api.anthropic.com"}, {"openai", "api.openai.com"},
            {"openrouter", "openrouter.ai"},    {"google", "generativelanguage.googleapis.com"},
            {"deepseek", "api.deepseek.com"},   {"xai", "api.x.ai"},
            {"groq", "api.groq.com"},           {"mistral", "api.mistral.ai"},
            {"opencode", "opencode.ai"},
        };
        std::string id = model.substr(0, model.find('/'));
        for (char &c : id)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The part before the slash names the provider, in any letter case: "OpenAI/some-model"
        // looks up "openai". A model without a slash names none, even if the whole text matches a
        // key of the table.
        const auto host = model.find('/') == std::string::npos ? hosts.end() : hosts.find(id);
        if (host == hosts.end())
            return std::nullopt;
        provider = endpointOf("https://" + host->second);
    } else if (variable == "ANTHROPIC_API_KEY") {
        const std::string base = envValue(env, "ANTHROPIC_BASE_URL");
        provider = endpointOf(base.empty() ? "https://api.anthropic.com" : base);
    } else if (variable == "OPENAI_API_KEY") {
        const std::string base = envValue(env, "OPENAI_BASE_URL");
        const bool key = !envValue(env, "OPENAI_API_KEY").empty() || !envValue(env, "CODEX_API_KEY").empty();
        // Signed in with a ChatGPT plan, Codex talks to ChatGPT's own service.
        provider = endpointOf(!base.empty()                   ? base
                                  : key || kind.id != "codex" ? "https://api.openai.com"
                                                              : "https://chatgpt.com");
    }
    // An unknown provider ends it before the proxies are read, so a proxy alone never makes an
    // endpoint.
    if (!provider)
        return std::nullopt;
    // Order is precedence: the first variable that is set and parses wins. One that does not parse
    // is skipped, and the next is tried.
    for (const char *name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        const std::string proxy = envValue(env, name);
        if (proxy.empty())
            continue;
        if (auto through = endpointOf(proxy)) {
            through->name = "the proxy " + through->host + ":" + std::to_string(through->port);
            return through;
        }
    }
    return provider;
}

std::string chosenModel(const json::Value &config)
{
    // A category decides when there is one; the id "model" counts only for an option without a
    // category. The first match is returned, even when its value is empty.
    for (const json::Value &option : config.asArray())
        if (option["category"].asString() == "model" || (option["category"].isNull() && option["id"].asString() == "model"))
            return option["current_value"].asString();
    return {};
}

std::string unreachableSentence(const std::string &agentName, const std::string &where, const std::string &problem)
{
    return agentName + " can't reach " + where + " (" + problem
        + "). Check this server's network or proxy, then send your message again.";
}

std::optional<std::string> unreachableReport(const std::string &agentName, const std::string &text)
{
    // Node's error codes of a lookup or a connection, and the words the daemon's own check uses.
    static const std::pair<const char *, const char *> reports[] = {
        {"getaddrinfo ENOTFOUND ", "its name could not be looked up"},
        {"getaddrinfo EAI_AGAIN ", "its name could not be looked up"},
        {"connect ECONNREFUSED ", "Connection refused"},
        {"connect ETIMEDOUT ", "Connection timed out"},
        {"connect ENETUNREACH ", "Network is unreachable"},
        {"connect EHOSTUNREACH ", "No route to host"},
    };
    // Table order decides, not the position in the text: a lookup failure is reported before a
    // refused connection that stands earlier.
    for (const auto &[words, problem] : reports) {
        const size_t at = text.find(words);
        if (at == std::string::npos)
            continue;
        // The host (or address and port) runs to the next space or quote.
        const size_t start = at + std::strlen(words);
        const size_t end = text.find_first_of(" \t\n\"',;)]}", start);
        std::string where = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A full stop that closes the agent's sentence is not part of the host.
        while (!where.empty() && where.back() == '.')
            where.pop_back();
        if (where.empty() || where.size() > 255)
            continue;
        return unreachableSentence(agentName, where, problem);
    }
    return std::nullopt;
}

ReachCheck::ReachCheck(EventLoop &loop, ProviderEndpoint endpoint, int timeoutMs, std::string path,
                       std::function<void(const std::string &problem)> done)
    : m_loop(loop), m_endpoint(std::move(endpoint)), m_timeoutMs(timeoutMs), m_done(std::move(done))
{
    m_timer = std::make_unique<Timer>(loop.timers());
    // Started before the lookup, so the one limit covers lookup and connection together.
    m_timer->start(timeoutMs, [this] { finish("no answer in " + std::to_string(m_timeoutMs / 1000) + " s"); });
    in6_addr any6;
    in_addr any4;
    // inet_pton accepts only numeric addresses, so this tells them from names. The parsed values
    // are not kept, as connectTo parses the text again.
    if (::inet_pton(AF_INET, m_endpoint.host.c_str(), &any4) == 1 || ::inet_pton(AF_INET6, m_endpoint.host.c_str(), &any6) == 1) {
        const auto alive = m_alive;
        loop.post([this, alive] {
            if (*alive)
                connectTo(m_endpoint.host);
        });
        return;
    }
    const auto getent = findOnPath("getent", path + ":/usr/bin:/bin");
    if (!getent) {
        const auto alive = m_alive;
        loop.post([this, alive] {
            if (*alive)
                finish({});
        });
        return;
    }
    std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}};
    // The run belongs to the check, so destroying the check also ends a getent still at work; that
    // is why the callback can use this without testing m_alive.
    m_lookup = std::make_unique<ProgramRun>(loop, std::vector<std::string>{*getent, "ahosts", m_endpoint.host}, env, "/",
                                            [this](int status, const std::string &output) {
                                                // The output holds standard error as well, so its
                                                // first word is taken for an address only after a
                                                // clean exit with code 0. A status of -1 means
                                                // getent did not start.
                                                const bool found = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
                                                const std::string address = found ? firstAddress(output) : std::string();
                                                if (address.empty())
                                                    finish("its name could not be looked up");
                                                else
                                                    connectTo(address);
                                            });
}

ReachCheck::~ReachCheck()
{
    *m_alive = false;
    // The watch goes before the descriptor is closed, so the loop does not keep watching a number
    // the system may hand out again.
    m_watch.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void ReachCheck::connectTo(const std::string &address)
{
    sockaddr_storage where{};
    socklen_t size = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&where);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&where);
    // Both pointers view the same storage, and the family that parses fills it in and sets the
    // size. Text that is neither kind of address counts as a failed lookup.
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(m_endpoint.port));
        size = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(m_endpoint.port));
        size = sizeof *v6;
    } else {
        finish("its name could not be looked up");
        return;
    }
    m_fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        finish(std::strerror(errno));
        return;
    }
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&where), size) == 0) {
        finish({});
        return;
    }
    // A non-blocking connect normally stops here with EINPROGRESS; any other error is already the
    // final answer.
    if (errno != EINPROGRESS) {
        finish(std::strerror(errno));
        return;
    }
    // The socket turns writable when the attempt ends, whether it succeeded or failed. SO_ERROR
    // tells which: 0 is a connection, ECONNREFUSED becomes "Connection refused".
    m_watch = m_loop.watch(m_fd, EPOLLOUT, [this](uint32_t) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
        finish(error == 0 ? std::string() : std::string(std::strerror(error)));
    });
}

void ReachCheck::finish(const std::string &problem)
{
    // Taking m_done out makes the first result the only one: a lookup that answers after the
    // timeout gets here again, finds it empty and reports nothing. The socket stays open until the
    // destructor closes it.
    auto done = std::exchange(m_done, nullptr);
    m_timer->stop();
    m_watch.reset();
    if (!done)
        return;
    // The flag is copied because the check may be destroyed before the posted call runs, and the
    // call must not read a member then.
    const auto alive = m_alive;
    // Told in the loop's next turn: the receiver may drop the check.
    m_loop.post([done, problem, alive] {
        if (*alive)
            done(problem);
    });
}
