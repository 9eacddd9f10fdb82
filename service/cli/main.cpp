// vantle-service: the account service of Vantle, its push gateway, the relay between linked chats
// and its catalogues, run by the person on a host of their choosing.
//
//   vantle-service serve [--data DIR] [--address IP] [--port N] [--plain] [--certificate FILE --key FILE]
//                        [--sendmail PROGRAM] [--public-url URL] [--database postgresql://…] [--behind-proxy]
//   vantle-service show-pin [--data DIR]
//   vantle-service install-service [--user] [serve options]
//   vantle-service version
//
// The copy the app carries to install on a server is linked statically and keeps its accounts in
// SQLite only (VANTLE_SERVICE_SQLITE_ONLY): --database is refused there.

#include "service/account/AccountService.h"
#include "common/Account.h"
#include "common/Files.h"
#include "common/Log.h"
#include "common/Random.h"
#include "service/http/ConnectionLimits.h"
#include "service/http/EventLoop.h"
#include "service/http/HttpServer.h"
#include "service/http/TlsIdentity.h"
#include "service/push/PushGateway.h"
#include "service/relay/RelayService.h"
#include "service/routes/Router.h"
#ifndef VANTLE_SERVICE_SQLITE_ONLY
#include "service/storage/PgAccountStore.h"
#include "service/storage/PgPool.h"
#include "service/storage/PgRelayStore.h"
#endif
#include "service/storage/SqliteAccountStore.h"
#include "service/storage/SqlitePushStore.h"
#include "service/storage/SqliteRelayStore.h"

#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <climits>
#include <csignal>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Usage on standard error with status 2 after a wrong command line; asked for with --help, on
// standard output with status 0.
int usage(int status = 2)
{
    std::FILE *to = status ? stderr : stdout;
    std::fprintf(to,
                 "usage: vantle-service serve [--data DIR] [--address IP] [--port N] [--plain]\n"
                 "                            [--certificate FILE --key FILE] [--sendmail PROGRAM] [--public-url URL]\n"
                 "                            [--database postgresql://USER@HOST/DATABASE] [--behind-proxy]\n"
                 "       vantle-service show-pin [--data DIR]\n"
                 "       vantle-service install-service [--user] [serve options]\n"
                 "       vantle-service version\n");
#ifdef VANTLE_SERVICE_SQLITE_ONLY
    std::fprintf(to,
                 "This copy keeps its accounts in SQLite only; a build of the Vantle sources with libpq"
                 " takes --database.\n");
#endif
    return status;
}

bool asksForHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0
            || (i == 1 && std::strcmp(argv[i], "help") == 0))
            return true;
    return false;
}

// Read from $HOME and /etc/passwd directly: the carried copy is static and has no name services.
std::string homeFolder()
{
    const std::string home = Account::current().home;
    return home.empty() ? "/" : home;
}

std::string defaultDataFolder()
{
    if (const char *data = std::getenv("VANTLE_SERVICE_DATA"); data && *data)
        return data;
    if (getuid() == 0)
        return "/var/lib/vantle-service";
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/vantle-service";
    return homeFolder() + "/.local/share/vantle-service";
}

// The bytes the relay keeps free on its disk, when VANTLE_SERVICE_RELAY_LEAST_FREE says (an
// empty inner value: the relay's own margin); none when it says something else than a number.
std::optional<std::optional<uint64_t>> relayLeastFree()
{
    const char *given = std::getenv("VANTLE_SERVICE_RELAY_LEAST_FREE");
    if (!given || !*given)
        return std::optional<uint64_t>();
    const std::string text = given;
    if (text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::optional<uint64_t>(std::stoull(text));
}

struct Options {
    std::map<std::string, std::string> values;
    bool plain = false;
    bool behindProxy = false;       // the limits per address read X-Forwarded-For
    bool userUnit = false;          // install-service --user: a user unit, also as root
    std::vector<std::string> given; // as typed, for install-service
};

bool parseOptions(int argc, char **argv, int from, Options &out)
{
    static const char *valued[] = {"--data", "--address",  "--port",       "--certificate",
                                   "--key",  "--sendmail", "--public-url", "--database"};
    for (int i = from; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--user") {
            out.userUnit = true;
            continue;
        }
        out.given.push_back(arg);
        if (arg == "--plain") {
            out.plain = true;
            continue;
        }
        if (arg == "--behind-proxy") {
            out.behindProxy = true;
            continue;
        }
        bool known = false;
        for (const char *name : valued)
            if (arg == name) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "%s needs a value\n", name);
                    return false;
                }
                out.values[arg] = argv[++i];
                out.given.push_back(argv[i]);
                known = true;
            }
        if (!known) {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

std::string value(const Options &o, const char *name, std::string fallback)
{
    auto found = o.values.find(name);
    return found == o.values.end() ? fallback : found->second;
}

// The random secret that keeps answers for unknown addresses steady across restarts.
std::optional<std::string> loadSecret(const std::string &folder, std::string *error)
{
    const std::string path = folder + "/secret";
    if (auto text = readFile(path); text && text->size() == 64)
        return text;
    std::string made = randomHex(32);
    if (!writeFileAtomically(path, made, 0600, error))
        return std::nullopt;
    return made;
}

int serve(const Options &o)
{
    const std::string data = value(o, "--data", defaultDataFolder());
    if (!makeFolder(data, 0700)) {
        std::fprintf(stderr, "cannot make the data folder %s\n", data.c_str());
        return 1;
    }
    std::string error;
    svc::ServerOptions server;
    server.tls = !o.plain;
    server.address = value(o, "--address", o.plain ? "127.0.0.1" : "0.0.0.0");
    const std::string portText = value(o, "--port", "8443");
    char *end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    if (*end || port < 0 || port > 65535) {
        std::fprintf(stderr, "--port must be a number from 0 to 65535\n");
        return 2;
    }
    server.port = uint16_t(port);
    std::string pin;
    if (server.tls) {
        const std::string cert = value(o, "--certificate", ""), key = value(o, "--key", "");
        if (cert.empty() != key.empty()) {
            std::fprintf(stderr, "--certificate and --key go together\n");
            return 2;
        }
        auto identity = cert.empty() ? svc::TlsIdentity::loadOrCreate(data, &error) : svc::TlsIdentity::load(cert, key, &error);
        if (!identity) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        server.certificatePem = identity->certificatePem;
        server.privateKeyPem = identity->privateKeyPem;
        pin = identity->pin;
    }
    auto secret = loadSecret(data, &error);
    if (!secret) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Each request frees what it used at the top of the heap; by default the C library then hands
    // those pages back to the system and takes them again for the next request, a system call and
    // page faults each time. Keep up to 64 MB free in the heap, and map only blocks of 32 MB and
    // more on their own.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    // Made before the store, which may hand it work from its own threads until it ends.
    svc::EventLoop loop;
    // The accounts live in SQLite in the data folder, or in the PostgreSQL database named, which
    // several instances may share.
    const std::string database = value(o, "--database", "");
    const bool postgres = database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
    if (!database.empty() && !postgres) {
        std::fprintf(stderr,
                     "--database takes a PostgreSQL address (postgresql://…); without it the accounts live"
                     " in SQLite in the data folder\n");
        return 2;
    }
    std::unique_ptr<svc::AccountStore> store;
    std::string where = data + "/accounts.db";
#ifdef VANTLE_SERVICE_SQLITE_ONLY
    if (postgres) {
        std::fprintf(stderr,
                     "this copy of vantle-service keeps its accounts in SQLite only; --database needs a build"
                     " with PostgreSQL\n");
        return 2;
    }
    {
#else
    std::unique_ptr<svc::PgPool> pool;
    if (postgres) {
        pool = svc::PgPool::open(database, 4, &error);
        if (pool)
            store = svc::PgAccountStore::open(*pool, &error);
        where = svc::pgRedacted(database);
    } else {
#endif
        store = svc::SqliteAccountStore::open(where, &error);
    }
    if (!store) {
        std::fprintf(stderr, "cannot open the account database %s: %s\n", where.c_str(), error.c_str());
        return 1;
    }
    auto pushStore = svc::SqlitePushStore::open(data + "/pushes.db", &error);
    if (!pushStore) {
        std::fprintf(stderr, "cannot open the push database: %s\n", error.c_str());
        return 1;
    }
    // The relay's messages live beside the accounts: in the shared database, every instance
    // hands over what any of them took.
    // (On a pool of its own: a relay request never waits for the account turns' connections.)
    std::unique_ptr<svc::RelayStore> relayStore;
#ifndef VANTLE_SERVICE_SQLITE_ONLY
    std::unique_ptr<svc::PgPool> relayPool;
    if (pool) {
        relayPool = svc::PgPool::open(database, 2, &error);
        if (relayPool)
            relayStore = svc::PgRelayStore::open(*relayPool, &error);
    } else
#endif
        relayStore = svc::SqliteRelayStore::open(data + "/relay.db", &error);
    if (!relayStore) {
        std::fprintf(stderr, "cannot open the relay database: %s\n", error.c_str());
        return 1;
    }
    // Every waiting device holds a connection: take all the descriptors the system allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    svc::AccountOptions accountOptions;
    accountOptions.sendmail = value(o, "--sendmail", "");
    accountOptions.secret = *secret;
    const std::string scheme = server.tls ? "https" : "http";
    svc::AccountService accounts(*store, loop, accountOptions);
    svc::PushGateway push(*pushStore, loop);
    svc::Router router(accounts, data);
    router.setPushGateway(&push);
    router.setBehindProxy(o.behindProxy);
    const auto relayMargin = relayLeastFree();
    if (!relayMargin) {
        std::fprintf(stderr, "VANTLE_SERVICE_RELAY_LEAST_FREE must be a number of bytes\n");
        return 1;
    }
    svc::RelayLimits relayLimits(data, {}, *relayMargin);
    svc::RelayService relay(*relayStore, loop, relayLimits);
    router.setRelay(&relay);
    svc::HttpServer http(loop, server, router);
    if (!http.listen(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string host = server.address.find(':') != std::string::npos ? "[" + server.address + "]" : server.address;
    const std::string url = scheme + "://" + host + ":" + std::to_string(http.port());
    accounts.setPublicUrl(value(o, "--public-url", url));
    // The line tests and operators read: the address, and the pin the apps keep.
    std::printf("vantle-service listening on %s%s%s\n", url.c_str(), pin.empty() ? "" : " pin ", pin.c_str());
    std::fflush(stdout);
    VLOG_INFO("serving accounts from %s on %s", where.c_str(), url.c_str());
    loop.run();
    VLOG_INFO("stopped");
    return 0;
}

int showPin(const Options &o)
{
    std::string error;
    const std::string data = value(o, "--data", defaultDataFolder());
    if (!makeFolder(data, 0700)) {
        std::fprintf(stderr, "cannot make the data folder %s\n", data.c_str());
        return 1;
    }
    auto identity = svc::TlsIdentity::loadOrCreate(data, &error);
    if (!identity) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", identity->pin.c_str());
    return 0;
}

int installService(const Options &o)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "cannot find this program's path\n");
        return 1;
    }
    self[n] = 0;
#ifndef VANTLE_SERVICE_SQLITE_ONLY
    // The unit is world-readable: a database password in it would be shown to every user.
    if (const std::string database = value(o, "--database", ""); svc::pgRedacted(database) != database) {
        std::fprintf(stderr,
                     "the database address holds a password; put it in ~/.pgpass of the service's user"
                     " instead (libpq reads it from there)\n");
        return 2;
    }
#endif
    std::string line = std::string(self) + " serve";
    for (const std::string &arg : o.given) {
        // systemd splits ExecStart at white space and reads quotes and variables: keep to plain
        // words. Its specifiers start with "%", which "%%" keeps literal (a database address's
        // "%2F").
        if (arg.find_first_of(" \t\n\"'\\$;") != std::string::npos) {
            std::fprintf(stderr, "option values for the service may not hold spaces, quotes, $ or ;: %s\n", arg.c_str());
            return 2;
        }
        line += " ";
        for (char c : arg)
            line += c == '%' ? std::string("%%") : std::string(1, c);
    }
    // As root the unit is the system's, unless --user asks for root's own user manager.
    const bool system = getuid() == 0 && !o.userUnit;
    const std::string folder = system ? "/etc/systemd/system" : homeFolder() + "/.config/systemd/user";
    const std::string unit = "[Unit]\nDescription=Vantle account service\nAfter=network-online.target\n"
                             "Wants=network-online.target\n\n[Service]\nExecStart="
        + line
        + "\nRestart=on-failure\nNoNewPrivileges=yes\nPrivateTmp=yes\n"
        // Every waiting device holds a connection; systemd's default of 1024 would cap them far
        // below what the service takes.
        + "LimitNOFILE=" + std::to_string(svc::ConnectionLimits::filesWanted)
        + "\n\n[Install]\nWantedBy=" + (system ? "multi-user.target" : "default.target") + "\n";
    std::string error;
    if (!makeFolder(folder, 0755) || !writeFileAtomically(folder + "/vantle-service.service", unit, 0644, &error)) {
        std::fprintf(stderr, "cannot write the unit in %s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    std::printf("wrote %s/vantle-service.service\nstart it with: systemctl%s daemon-reload && systemctl%s enable --now "
                "vantle-service\n",
                folder.c_str(), system ? "" : " --user", system ? "" : " --user");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    setLogName("vantle-service");
    // A peer that went away (a client, or the database's end of a connection) is an error to
    // handle where it is written to, never a reason to end the service.
    std::signal(SIGPIPE, SIG_IGN);
    if (sodium_init() < 0) {
        std::fprintf(stderr, "libsodium cannot start\n");
        return 1;
    }
    if (asksForHelp(argc, argv))
        return usage(0);
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "version" || command == "--version") {
        std::printf("vantle-service %s\n", VANTLE_VERSION);
        return 0;
    }
    Options options;
    if (!parseOptions(argc, argv, 2, options) || (options.userUnit && command != "install-service"))
        return usage();
    if (command == "serve")
        return serve(options);
    if (command == "show-pin")
        return showPin(options);
    if (command == "install-service")
        return installService(options);
    return usage();
}
