// Account sync of the synced stores against vantle-service on loopback (plain HTTP, SQLite): the
// first sync of a full profile into an empty one (servers, SSH keys and snippets, every body
// sealed and opened), and a sync run with nothing changed, with the store writes it made.
//
//   bench_sync_items [servers, default 500] [ssh keys, default 200] [snippets, default 1000]

#include "GuardedTask.h"
#include "ItemsProfile.h"
#include "ServiceProcess.h"

#include "core/vault/SecretStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>
#include <cstdlib>

namespace {

// Runs the task to its end (filling the account one put at a time takes a while).
template <typename T>
T await(ItemsProfile &profile, QCoro::Task<T> task)
{
    ScopedSecretStore scoped(profile.keyring);
    testing_support::Pending<T> pending(std::move(task));
    QElapsedTimer guard;
    guard.start();
    while (!pending.done()) {
        if (guard.elapsed() > 30 * 60 * 1000)
            throw std::runtime_error("the task did not end within half an hour");
        QTest::qWait(1);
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int servers = argc > 1 ? std::atoi(argv[1]) : 500;
    const int keys = argc > 2 ? std::atoi(argv[2]) : 200;
    const int snippets = argc > 3 ? std::atoi(argv[3]) : 1000;

    ServiceProcess service;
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
    std::printf("signing in and the first sync into an empty profile: %.0f ms (target < 5000 ms); holds %lld servers, %lld keys, %lld snippets\n",
                firstMs, qlonglong(empty.servers->servers().size()), qlonglong(empty.sshLibrary->keys().size()),
                qlonglong(empty.snippets->snippets().size()));

    run(empty); // dates the account wrote in whole seconds are taken in once
    const qint64 serverWrites = empty.servers->writes();
    const QList<QDateTime> before{modified(empty, "snippets.json"), modified(empty, "ssh-keys.json")};
    timer.restart();
    run(empty);
    const double idleMs = double(timer.nsecsElapsed()) / 1e6;
    const QList<QDateTime> after{modified(empty, "snippets.json"), modified(empty, "ssh-keys.json")};
    std::printf("a run with nothing changed: %.1f ms, server writes %lld, other store files rewritten: %s\n", idleMs,
                qlonglong(empty.servers->writes() - serverWrites), before == after ? "none" : "some");
    return firstMs < 5000 ? 0 : 2;
}
