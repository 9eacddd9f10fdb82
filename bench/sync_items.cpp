// Account sync of the synced stores against vantle-service (plain HTTP, SQLite): the first sync of
// a full profile into an empty one (servers, SSH keys and snippets, every body sealed and opened),
// a sync run with nothing changed, with the store writes it made, and one snippet saved on one
// device until the other holds it (its send, then the other's sync run; the watcher's wake that
// starts that run in the app is not in it), in rounds.
//
//   bench_sync_items [servers, default 500] [ssh keys, default 200] [snippets, default 1000]
//                    [--rounds N, default 20] [--rtt MS [--loss PERCENT]]
//
// With --rtt the service runs on the far side of bench/latency-rig's link (needs root), over TLS
// with its pinned certificate (it serves plain HTTP on loopback only).

#include "GuardedTask.h"
#include "ItemsProfile.h"
#include "LatencyRig.h"
#include "ProcessTimes.h"
#include "ServiceProcess.h"

#include "core/vault/SecretStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <cstdlib>
#include <vector>

namespace {

// Runs the task to its end (filling the account one put at a time takes a while).
template <typename T>
T await(ItemsProfile &profile, QCoro::Task<T> task)
{
    ScopedSecretStore scoped(profile.keyring);
    testing_support::Pending<T> pending(std::move(task));
    QElapsedTimer guard;
    guard.start();
    // Waits as the app's loop does, woken by what comes (a poll that sleeps between looks would
    // add its sleep to every answer), and now and then for the guard.
    QTimer tick;
    tick.start(100);
    while (!pending.done()) {
        if (guard.elapsed() > 30 * 60 * 1000)
            throw std::runtime_error("the task did not end within half an hour");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return pending.result();
}

void run(ItemsProfile &profile)
{
    await(profile, profile.sync->drainOutbox());
    await(profile, profile.sync->syncNow());
}

QDateTime modified(const ItemsProfile &profile, const char *name)
{
    return QFileInfo(profile.path(name)).lastModified();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The service on this side of the link (loopback), or on the rig's far side at its address.
void startService(std::optional<ServiceProcess> &service)
{
    if (!bench_rig::inside()) {
        service.emplace();
        return;
    }
    bench_rig::ServerSide serverSide;
    // The service serves plain HTTP only on loopback: across the link it speaks TLS, pinned.
    service.emplace(QStringList{QStringLiteral("--address"), qEnvironmentVariable("VANTLE_RIG_SERVER_ADDRESS")});
}

} // namespace

int main(int argc, char **argv)
{
    bench_rig::enter(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = bench_rig::withoutRigOptions(app.arguments().mid(1));
    int rounds = 20;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0 && at + 1 < args.size()) {
        rounds = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    const int servers = args.size() > 0 ? args[0].toInt() : 500;
    const int keys = args.size() > 1 ? args[1].toInt() : 200;
    const int snippets = args.size() > 2 ? args[2].toInt() : 1000;
    const double rttMs = qEnvironmentVariable("VANTLE_RIG_RTT").toDouble();

    std::optional<ServiceProcess> started;
    startService(started);
    ServiceProcess &service = *started;
    if (!service.listening()) {
        std::fprintf(stderr, "vantle-service did not start\n");
        return 1;
    }
    ItemsProfile desk(QStringLiteral("Desk"), service.address());
    ItemsProfile empty(QStringLiteral("Empty"), service.address());
    const QString email = QStringLiteral("bench@example.org");
    const QString password = QStringLiteral("correct horse battery staple");
    if (!await(desk, desk.sync->createAccount(email, password)))
        return 1;

    // The full profile, made while it was offline: its first run sends everything.
    desk.offline([&] {
        for (int i = 0; i < servers; ++i) {
            Server s;
            s.id = QUuid::createUuid();
            s.name = QStringLiteral("server %1").arg(i);
            s.host = QStringLiteral("host%1.example.org").arg(i);
            s.user = QStringLiteral("dev");
            s.addedAt = Date::fromUnix(1767225600 + i);
            desk.servers->add(s);
        }
        ScopedSecretStore scoped(desk.keyring);
        for (int i = 0; i < keys; ++i)
            desk.sshLibrary->generate(QStringLiteral("key %1").arg(i), false);
        for (int i = 0; i < snippets; ++i) {
            Snippet s = Snippet::blank();
            s.name = QStringLiteral("snippet %1").arg(i);
            s.command = QStringLiteral("echo %1 {{name}}").arg(i);
            desk.snippets->saveSnippet(s);
        }
    });
    QElapsedTimer timer;
    timer.start();
    run(desk);
    const double sendMs = double(timer.nsecsElapsed()) / 1e6;

    // Signing in runs the first sync; the run after it finds the profile in step.
    timer.restart();
    if (!await(empty, empty.sync->signIn(email, password)))
        return 1;
    run(empty);
    const double firstMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("first run of the full profile (sends %d servers, %d keys, %d snippets): %.0f ms\n", servers, keys, snippets,
                sendMs);
    std::printf(
        "signing in and the first sync into an empty profile: %.0f ms (target < 5000 ms: %s); holds %lld servers, %lld keys, "
        "%lld snippets; over %s, load %s\n",
        firstMs, bench_times::verdict(firstMs < 5000), qlonglong(empty.servers->servers().size()),
        qlonglong(empty.sshLibrary->keys().size()), qlonglong(empty.snippets->snippets().size()), bench_rig::link().constData(),
        bench_times::machineLoad().constData());

    run(empty); // dates the account wrote in whole seconds are taken in once
    const qint64 serverWrites = empty.servers->writes();
    const QList<QDateTime> before{modified(empty, "snippets.json"), modified(empty, "ssh-keys.json")};
    timer.restart();
    run(empty);
    const double idleMs = double(timer.nsecsElapsed()) / 1e6;
    const QList<QDateTime> after{modified(empty, "snippets.json"), modified(empty, "ssh-keys.json")};
    std::printf("a run with nothing changed: %.1f ms, server writes %lld, other store files rewritten: %s\n", idleMs,
                qlonglong(empty.servers->writes() - serverWrites), before == after ? "none" : "some");

    // One snippet from the full profile's device to the other: saved (its report queues the send),
    // sent, then the other device's sync run takes it in.
    std::vector<double> itemMs;
    for (int round = 0; round < rounds; ++round) {
        Snippet s = Snippet::blank();
        s.name = QStringLiteral("travelling %1").arg(round);
        s.command = QStringLiteral("echo %1").arg(round);
        timer.restart();
        {
            ScopedSecretStore scoped(desk.keyring);
            desk.snippets->saveSnippet(s);
        }
        await(desk, desk.sync->drainOutbox());
        await(empty, empty.sync->syncNow());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const auto &held = empty.snippets->snippets();
        if (std::none_of(held.begin(), held.end(), [&](const Snippet &h) { return h.id == s.id && h.command == s.command; })) {
            std::fprintf(stderr, "round %d: the other device does not hold the snippet after its sync run\n", round + 1);
            return 1;
        }
        itemMs.push_back(ms);
    }
    const double itemMedian = median(itemMs);
    const double itemTarget = 500 + 10 * rttMs;
    std::printf("a snippet saved on one device until the other holds it (its send, the other's sync run): median %.1f ms, "
                "best %.1f ms of %d",
                itemMedian, *std::min_element(itemMs.begin(), itemMs.end()), rounds);
    if (rttMs > 0)
        std::printf(" (%.1f round trips of the link)", itemMedian / rttMs);
    std::printf("; target < 500 ms + 10 round trips = %.0f ms: %s; over %s, load %s\n", itemTarget,
                bench_times::verdict(itemMedian < itemTarget), bench_rig::link().constData(),
                bench_times::machineLoad().constData());
    return firstMs < 5000 && itemMedian < itemTarget ? 0 : 2;
}
