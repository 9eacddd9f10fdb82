// vantled: the Vantle daemon on a server.
//
//   vantled --foreground [--socket PATH] [--home DIR] [--test-hooks]
//   vantled start | stop | status [--socket PATH] [--home DIR]
//   vantled install-service [--no-enable]
//   vantled version
//   vantled mcp browser --chat ID --socket PATH   (started by agents: a chat's browser tools)
//   vantled mcp links --chat ID --socket PATH     (started by agents: a chat's link tools)
//
// It listens on PATH, else $VANTLED_SOCKET, else ~/.vantled/vantled.sock, and keeps its data in
// DIR, else $VANTLED_HOME, else ~/.vantled. Serving in the foreground it prints "listening PATH"
// once it accepts clients.

#include "common/Log.h"
#include "browser/BrowserMcpServer.h"
#include "links/LinkMcpServer.h"
#include "daemon/Daemon.h"
#include "daemon/ServiceCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage(int status)
{
    std::fprintf(status ? stderr : stdout,
                 "usage: vantled --foreground [--socket PATH] [--home DIR] [--test-hooks]\n"
                 "       vantled start | stop | status [--socket PATH] [--home DIR]\n"
                 "       vantled install-service [--no-enable] [--socket PATH] [--home DIR]\n"
                 "       vantled version\n"
                 "       vantled mcp browser --chat ID --socket PATH\n"
                 "       vantled mcp links --chat ID --socket PATH\n");
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *level = std::getenv("VANTLED_LOG"); level && std::strcmp(level, "debug") == 0)
        setLogLevel(LogLevel::debug);
    if (argc >= 3 && std::strcmp(argv[1], "mcp") == 0
        && (std::strcmp(argv[2], "browser") == 0 || std::strcmp(argv[2], "links") == 0)) {
        std::string chat, socket;
        for (int i = 3; i < argc; i += 2) {
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
                return usage(0);
            if (i + 1 < argc && std::strcmp(argv[i], "--chat") == 0)
                chat = argv[i + 1];
            else if (i + 1 < argc && std::strcmp(argv[i], "--socket") == 0)
                socket = argv[i + 1];
            else
                return usage(2);
        }
        if (std::strcmp(argv[2], "links") == 0)
            return link_mcp::run(chat, socket, Daemon::version());
        return browser_mcp::run(chat, socket, Daemon::version());
    }
    std::string command;
    DaemonOptions options;
    bool foreground = false, enable = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--foreground")
            foreground = true;
        else if (arg == "--test-hooks")
            options.testHooks = true;
        else if (arg == "--test-agent" && i + 1 < argc)
            options.testAgents.push_back(argv[++i]);
        else if (arg == "--no-enable")
            enable = false;
        else if ((arg == "--socket" || arg == "--home") && i + 1 < argc)
            (arg == "--socket" ? options.socket : options.dataFolder) = argv[++i];
        else if (arg == "--help" || arg == "-h")
            return usage(0);
        else if (arg == "--version")
            command = "version";
        else if (command.empty() && arg[0] != '-')
            command = arg;
        else
            return usage(2);
    }
    if (command == "version") {
        std::printf("vantled %s\n", Daemon::version().c_str());
        return 0;
    }
    if (foreground && command.empty())
        return Daemon(options).run();
    if (command == "start")
        return service::start(options);
    if (command == "stop")
        return service::stop(options);
    if (command == "status")
        return service::status(options);
    if (command == "install-service")
        return service::installService(options, enable);
    return usage(2);
}
