// An emulated link between two network namespaces, for the benchmarks and the tests that want a
// link that behaves like one (bench/latency-rig, tests/support/TunnelRig):
//
//   emulated-link run --server-ns PATH --server-tap NAME --client-ns PATH --client-tap NAME
//                     --counters FILE [--rtt MS] [--rate BYTES_PER_S] [--queue BYTES] [--loss PERCENT]
//     makes a tap in each namespace and carries frames between them: a bottleneck of that rate
//     with a drop-tail queue of that many bytes, then half the round trip each way, and that share
//     of the frames lost at random each way. Its counters go to FILE (made once both taps are
//     there: the sign that it runs). It ends at SIGTERM or SIGINT.
//   emulated-link check --server-ns PATH --server-tap NAME --client-ns PATH --client-tap NAME
//                       --counters FILE --server-address ADDRESS [--rtt MS] [--rate BYTES_PER_S] [--loss PERCENT]
//     measures the running link (see LinkCheck.h) and prints one line; exits 1 when it is not the
//     link that was set, the line saying why.
#include "LinkCheck.h"
#include "LinkCounters.h"
#include "TapLink.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {
volatile std::sig_atomic_t g_stop = 0;

void stop(int)
{
    g_stop = 1;
}

int usage(const char *why)
{
    std::fprintf(stderr,
                 "emulated-link: %s\nusage: emulated-link run|check --server-ns PATH --server-tap NAME --client-ns PATH "
                 "--client-tap NAME --counters FILE [--rtt MS] [--rate BYTES_PER_S] [--queue BYTES] [--loss PERCENT] "
                 "[--server-address ADDRESS]\n",
                 why);
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage("no command");
    const std::string command = argv[1];
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; i += 2) {
        if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc)
            return usage((std::string("a value is missing or this is no option: ") + argv[i]).c_str());
        options[argv[i] + 2] = argv[i + 1];
    }
    for (const char *needed : {"server-ns", "server-tap", "client-ns", "client-tap", "counters"})
        if (!options.count(needed))
            return usage((std::string("--") + needed + " is needed").c_str());
    const auto number = [&](const char *name) { return options.count(name) ? std::strtod(options[name].c_str(), nullptr) : 0.0; };
    const double rtt = number("rtt"), rate = number("rate"), queue = number("queue"), loss = number("loss");
    if (rtt < 0 || rate < 0 || queue < 0 || loss < 0 || loss > 100)
        return usage("--rtt, --rate and --queue take numbers of 0 or more, --loss a percentage");

    if (command == "run") {
        LinkDirection::Settings settings{rate, std::int64_t(rtt * 1e6 / 2), std::int64_t(queue), loss / 100, 1};
        LinkDirection::Settings up = settings;
        up.seed = 2;
        TapLink link({options["server-ns"], options["server-tap"]}, {options["client-ns"], options["client-tap"]}, settings, up);
        std::string why;
        if (!link.open(&why)) {
            std::fprintf(stderr, "emulated-link: %s\n", why.c_str());
            return 1;
        }
        struct sigaction action {};
        action.sa_handler = stop;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal, &action, nullptr);
        MappedCounters counters(options["counters"], true);
        if (!counters.ok()) {
            std::fprintf(stderr, "emulated-link: its counters file could not be made\n");
            return 1;
        }
        link.run(counters, g_stop);
        return 0;
    }
    if (command == "check") {
        if (!options.count("server-address"))
            return usage("--server-address is needed");
        LinkCheck check({options["server-ns"], options["client-ns"], options["server-tap"], options["client-tap"],
                         options["server-address"], options["counters"], rtt, rate, loss});
        const LinkCheck::Result result = check.run();
        std::printf("%s\n", check.describe(result).c_str());
        return result.passed ? 0 : 1;
    }
    return usage(("no command " + command).c_str());
}
