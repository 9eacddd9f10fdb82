#include "vantled/daemon/Daemon.h"

#include "vantled/agents/AcpRuntime.h"
#include "vantled/agents/AgentProcess.h"
#include "vantled/agents/ToolClientChats.h"
#include "vantled/base/Clock.h"
#include "common/Files.h"
#include "vantled/base/HostInfo.h"
#include "vantled/base/ChildDefaults.h"
#include "common/Log.h"
#include "vantled/browser/BrowserBroker.h"
#include "vantled/browser/BrowserTools.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/daemon/AccountServiceStart.h"
#include "vantled/daemon/PidLock.h"
#include "vantled/store/ChatStore.h"
#include "vantled/store/CredentialStore.h"
#include "common/Database.h"
#include "vantled/store/DeviceStore.h"
#include "vantled/store/Settings.h"
#include "vantled/store/UsageStore.h"
#include "vantled/links/LinkBook.h"
#include "vantled/links/LinkToolService.h"
#include "vantled/links/LinkTools.h"
#include "vantled/push/PushNotifier.h"
#include "vantled/relay/RelayCarrier.h"
#include "vantled/openings/OpeningStore.h"
#include "vantled/schedules/ChatScheduleTarget.h"
#include "vantled/schedules/Scheduler.h"
#include "vantled/terminals/TerminalBook.h"
#include "vantled/testhooks/AgentTestHooks.h"
#include "vantled/testhooks/EchoRuntime.h"
#include "vantled/testhooks/LinkTestHooks.h"
#include "vantled/testhooks/TestHookMethods.h"
#include "vantled/transport/EventLoop.h"
#include "vantled/transport/UnixListener.h"

#include <cerrno>
#include <csignal>
#include <set>
#include <cstdio>
#include <cstdlib>

#include <openssl/crypto.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VANTLED_VERSION
#define VANTLED_VERSION "0.0.0"
#endif

namespace {

// Why the data folder cannot be trusted with the daemon's keys and chats, or nothing: it, and each
// folder between it and the home, must be a real folder of this account that no other may write
// to (the data folder itself is made private below, so only its owner counts).
std::string unsafeDataFolder(const std::string &folder, const std::string &home)
{
    for (std::string path = folder; !path.empty() && path != "/";) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return "The folder " + path + " cannot be read: " + systemError(errno) + ".";
        if (S_ISLNK(info.st_mode))
            return "The folder " + path + " is a symbolic link; vantled keeps its data only in real folders.";
        if (info.st_uid != ::geteuid())
            return "The folder " + path + " belongs to another account; vantled keeps its data only in folders of its own.";
        if (path != folder && (info.st_mode & (S_IWGRP | S_IWOTH)))
            return "Other accounts may write to the folder " + path + "; make it private (chmod 700).";
        const std::string parent = parentFolder(path);
        const bool underHome = !home.empty() && home != "/" && parent.size() > home.size()
            && parent.compare(0, home.size() + 1, home + "/") == 0;
        if (!underHome)
            break;
        path = parent;
    }
    return {};
}

// This program's own path, for the helpers agents start with it (the browser's MCP server).
std::string ownProgram()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string program(path, size_t(n));
    // Replaced by an update while it runs: the new program is at the same path.
    const std::string deleted = " (deleted)";
    if (program.size() > deleted.size() && program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0)
        program.resize(program.size() - deleted.size());
    return program;
}

} // namespace

std::string Daemon::version()
{
    return VANTLED_VERSION;
}

void Daemon::ready(const std::string &status)
{
    if (m_options.readyFd < 0)
        return;
    const std::string line = status + "\n";
    (void)!::write(m_options.readyFd, line.data(), line.size());
    ::close(m_options.readyFd);
    m_options.readyFd = -1;
}

int Daemon::run()
{
    m_options.resolve();
    const auto failed = [this](const std::string &message) {
        std::fprintf(stderr, "vantled: %s\n", message.c_str());
        ready(message);
        return 1;
    };
    // No OpenSSL configuration is read: it could name modules to load, and the daemon needs
    // nothing but the built-in algorithms.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    // Everything the daemon makes is its owner's alone, and it may hold as many clients as its
    // account may open files; what it starts gets the person's usual mask and limit.
    adoptDaemonDefaults();
    for (const std::string &folder : {m_options.dataFolder, m_options.configFolder(), m_options.historyFolder()})
        if (!makeFolder(folder, 0700))
            return failed("Cannot make the folder " + folder + ".");
    if (std::string unsafe = unsafeDataFolder(m_options.dataFolder, m_options.home); !unsafe.empty())
        return failed(unsafe);
    ::chmod(m_options.dataFolder.c_str(), 0700);
    // The default socket lives in ~/.vantled, which may not be the data folder.
    if (m_options.socket == m_options.home + "/.vantled/vantled.sock" && !makeFolder(m_options.home + "/.vantled", 0700))
        return failed("Cannot make the folder " + m_options.home + "/.vantled.");

    PidLock lock;
    std::string error;
    if (!lock.acquire(m_options.pidFile(), &error))
        return failed(error);
    // An account service Set Up started as a process of its own comes back with the daemon.
    std::string why;
    switch (account_service::startIfStopped(m_options.home, &why)) {
    case account_service::Outcome::started:
        VLOG_INFO("started the account service again, as Set Up last started it%s%s", why.empty() ? "" : ": ", why.c_str());
        break;
    case account_service::Outcome::refused:
    case account_service::Outcome::failed:
        VLOG_WARN("the account service was not started again: %s", why.c_str());
        break;
    case account_service::Outcome::none:
    case account_service::Outcome::running:
        break;
    }

    auto db = Database::open(m_options.historyFolder() + "/chats.db", &error);
    if (!db)
        return failed("Cannot open the chat history: " + error);
    ChatStore chatStore(*db);
    UsageStore usage(*db);
    db->commit();
    Settings settings(m_options.configFolder());
    DeviceStore devices(m_options.configFolder());
    CredentialStore credentials(m_options.configFolder());
    HostInfo host = HostInfo::current(m_options.home);

    SystemClock clock;
    EventLoop loop(clock);
    MethodTable methods;
    Services *services = nullptr;
    ClientHub clients(loop, methods, [&services] {
        refreshSandboxProgram(*services);
        return helloRecord(*services);
    });
    ChatHub chats(loop, chatStore, clients, devices);
    const char *searchPath = std::getenv("PATH");
    AcpRuntime agents(chats, loop, credentials, usage, m_options.dataFolder, version(),
                      searchPath ? searchPath : "/usr/bin:/bin");
    chats.setRuntime(&agents);
    chats.goals().setAllowed([&settings] { return settings.aiEnabled(); });
    agents.context().settings = &settings;
    agents.context().bubblewrap = host.bubblewrap;
    agents.context().home = host.home;
    agents.context().dataFolder = m_options.dataFolder;
    agents.context().daemonSocket = m_options.socket;
    agents.context().root = ::geteuid() == 0;
    Services wired{loop, clients, chats, settings, devices, credentials, usage, host, version(), &agents};
    services = &wired;
    TerminalBook terminals(loop, clients, TerminalBook::loginShell());
    wired.terminals = &terminals;
    OpeningStore openings(*db);
    wired.openings = &openings;
    LinkBook links(*db, chats, clients, m_options.dataFolder + "/links");
    wired.links = &links;
    std::unique_ptr<RelayCarrier> relay;
    if (auto keys = RelayKeys::loadOrCreate(m_options.dataFolder + "/relay-keys.json", &error))
        relay = std::make_unique<RelayCarrier>(loop, links, std::move(keys), m_options.dataFolder + "/relay-parts");
    else
        VLOG_WARN("linked chats' messages travel only while a device is open: %s", error.c_str());
    wired.relay = relay.get();
    ChatScheduleTarget scheduleTarget(chats, settings, host.home);
    Scheduler schedules(loop.timers(), clock, *db, scheduleTarget, &clients);
    wired.schedules = &schedules;
    // What is kept beside a chat goes with it.
    const auto removeBeside = [&](const std::string &chatId) {
        openings.removeChat(chatId);
        links.removeChat(chatId);
        schedules.removeChat(chatId);
    };
    chats.onRemoved(removeBeside);
    // The agents' browser and link tools: their MCP servers reach the daemon on a socket of their
    // own, which serves nothing but the tool calls. Each of its clients acts for the chat whose
    // agent started it, as the kernel tells of the process that connects; no secret of the chat's
    // is handed to the servers, so none can be read from them.
    MethodTable toolMethods;
    ClientHub toolClients(loop, toolMethods, [] {
        json::Value hello = json::Value::object();
        hello.set("protocol_version", 1);
        return hello;
    });
    ToolClientChats toolChats([&agents](int pid) { return agents.chatOfProcess(pid); });
    toolChats.serve(toolClients);
    chats.onRemoved([&toolChats](const std::string &chatId) { toolChats.forgetChat(chatId); });
    BrowserBroker browser(loop, toolChats, m_options.configFolder() + "/browser-requests.json");
    wired.browser = &browser;
    chats.onRemoved([&browser](const std::string &chatId) { browser.forgetChat(chatId); });
    browser.serveDevices(clients);
    browser.serveTools(toolClients, toolMethods);
    LinkToolService linkTools(links, agents, toolChats);
    linkTools.serveTools(toolMethods);
    // Devices with none of their clients here hear of what needs them through their push gateway.
    PushSender pushSender(loop.timers(), clock);
    PushNotifier pushes(clients, devices, host.hostname, pushSender);
    chats.onEmitted([&pushes](const Chat &chat, const json::Value &event) { pushes.observe(chat, event); });
    registerAllMethods(methods, wired);
    std::unique_ptr<EchoRuntime> echo;
    if (m_options.testHooks) {
        // Chats of agents a test did not add run on the echo runtime.
        echo = std::make_unique<EchoRuntime>(chats, loop.timers());
        agents.setFallback(echo.get());
        registerTestHookMethods(methods, wired, *echo);
        registerLinkTestHooks(methods, wired);
        registerAgentTestHooks(methods, wired, agents);
        for (const std::string &line : m_options.testAgents)
            if (!addTestAgentLine(agents, line))
                return failed("Not a test agent: " + line);
        VLOG_WARN("test hooks are on: this daemon is for tests only");
    }
    chats.load();
    chats.start();
    schedules.load();
    // What an older daemon left beside chats it removed goes now.
    std::set<std::string> besideChats = openings.chatIds();
    besideChats.merge(links.chatIds());
    besideChats.merge(schedules.chatIds());
    for (const std::string &chatId : besideChats)
        if (!chats.find(chatId))
            removeBeside(chatId);

    // The turn's writes are stored before anything of the turn reaches a client. Removed chats'
    // events go a batch per turn.
    loop.addIdleStep([&] { chats.flushListChanges(); });
    loop.addIdleStep([&] { chats.replays().pump(); });
    loop.addIdleStep([&] { chats.sweep(); });
    loop.addIdleStep([&] {
        if (wired.commitStall.turns > 0) {
            --wired.commitStall.turns;
            wired.commitStall.thisTurn = true;
            ::usleep(useconds_t(wired.commitStall.ms * 1000));
        }
        db->commit();
    });
    loop.addIdleStep([&] {
        clients.flushAll();
        toolClients.flushAll();
        if (wired.commitStall.thisTurn) {
            wired.commitStall.thisTurn = false;
            ::usleep(useconds_t(wired.commitStall.ms * 1000));
        }
    });
    loop.addIdleStep([&] { terminals.pump(); });
    // Pushes leave once what they tell of is stored.
    loop.addIdleStep([&] { pushes.flush(); });
    loop.addBusyCheck([&] { return chats.replays().runnable() || chats.sweeping(); });

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    auto signalWatch = loop.watch(signalFd, EPOLLIN, [&](uint32_t) {
        signalfd_siginfo info{};
        while (::read(signalFd, &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGHUP)
                continue;
            VLOG_INFO("stopping on signal %u", info.ssi_signo);
            loop.stop();
        }
    });

    UnixListener::Problem problem;
    auto listener = UnixListener::open(
        loop, m_options.socket, [&](int fd) { clients.accept(fd); }, &problem, &error);
    if (!listener)
        return failed(error);
    const std::string toolSocket = m_options.dataFolder + "/browser.sock";
    auto toolListener = UnixListener::open(
        loop, toolSocket, [&](int fd) { toolChats.accepted(toolClients.accept(fd), fd); }, &problem, &error);
    if (const std::string program = ownProgram(); toolListener && !program.empty()) {
        agents.context().mcpServers = [program, toolSocket](const std::string &chatId) {
            json::Value servers = json::Value::array();
            servers.push(browser_tools::mcpServerEntry(program, toolSocket, chatId));
            servers.push(link_tools::mcpServerEntry(program, toolSocket, chatId));
            return servers;
        };
        agents.context().sandboxVisible = {program, toolSocket};
    } else {
        VLOG_WARN("the agents get no browser or link tools: %s", toolListener ? "this program's path is unknown" : error.c_str());
    }
    db->commit();

    VLOG_INFO("vantled %s listening on %s", version().c_str(), m_options.socket.c_str());
    std::printf("listening %s\n", m_options.socket.c_str());
    std::fflush(stdout);
    ready("ok");

    const bool ran = loop.run();
    listener->close();
    if (toolListener)
        toolListener->close();
    // No agent outlives the daemon: the loop that would see them end after their SIGTERM is done.
    AgentProcess::endAll(2000);
    db->commit();
    clients.flushAll();
    signalWatch.reset();
    ::close(signalFd);
    return ran ? 0 : 1;
}
