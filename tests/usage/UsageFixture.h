/*
 * Runs a UsageStore against servers that exist only in memory. The test object is itself the
 * UsageServers handed to the store, so the store finds each connection through usageConnection().
 * A request ends in the daemon's onCall, which waits for the box's hold if there is one and then
 * replies from its answer. Tests script a box, move the clock, run a store task and compare the
 * store's state with what sent() shows was asked.
 */
#pragma once

// Saved servers whose connections talk to scripted daemons (one each), on the manual clock and
// private defaults, as the usage store sees them through UsageServers.

#include "OperationsFixture.h"

#include "usage/UsageServers.h"
#include "usage/UsageStore.h"

#include <QDateTime>

#include <map>
#include <memory>

namespace usage_test {

class UsageTest : public ::testing::Test, public UsageServers {
protected:
    struct Box {
        Server record;
        std::shared_ptr<FakeSsh> ssh = std::make_shared<FakeSsh>();
        std::unique_ptr<ServerConnection> conn;
        // The daemon's answer to a request; the fake's defaults when unset.
        std::function<QString(const QString &method, const QString &params)> answer;
        // A request held until the test fulfils it.
        std::optional<Promise<void>> hold;

        // Calls are recorded as the method, a space and the parameters. Matching with the space
        // keeps out methods whose names merely begin the same way, and only the parameters are
        // returned.
        QStringList sent(const QString &method) const
        {
            QStringList out;
            for (const QString &call : ssh->daemon->calls)
                if (call.startsWith(method + QLatin1Char(' ')))
                    out << call.mid(method.size() + 1);
            return out;
        }
    };

    ScopedManualClock time;
    QTemporaryDir folder;
    // Must stay below folder: members are initialised in the order they are declared, and this
    // path comes from it.
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    FakeApp app;
    QList<Server> list;
    std::map<QUuid, std::unique_ptr<Box>> boxes;
    std::unique_ptr<UsageStore> store;

    void SetUp() override
    {
        Defaults::setShared(&defaults);
        at("2025-03-15T12:00:00Z");
        store = std::make_unique<UsageStore>(defaults);
    }
    void TearDown() override
    {
        // The store goes before the connections it was given, and the shared pointer is cleared
        // while defaults, a member of this object, still exists.
        store.reset();
        boxes.clear();
        Defaults::setShared(nullptr);
    }

    void at(const char *utc)
    {
        time.clock.setNow(Date::fromQDateTime(QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate)));
    }

    // A saved server, connected to a daemon of `version` unless `version` is empty.
    Box &add(const QString &name, const QString &uuid = {}, const QString &version = QStringLiteral("0.9.0"))
    {
        Server s;
        if (!uuid.isEmpty())
            s.id = QUuid::fromString(uuid);
        s.name = name;
        s.host = QStringLiteral("example.com");
        s.user = QStringLiteral("ann");
        app.servers.insert(s.id, s);
        list.append(s);
        auto box = std::make_unique<Box>();
        Box *raw = box.get();
        raw->record = s;
        raw->conn = std::make_unique<ServerConnection>(s.id, &app);
        // The parameters are taken by value because the coroutine may be suspended at the hold.
        // The answer is looked up after the hold, so one set in the meantime is used.
        raw->ssh->daemon->onCall = [raw](QString method, QString params) -> QCoro::Task<QString> {
            if (raw->hold)
                co_await *raw->hold;
            co_return raw->answer ? raw->answer(method, params) : FakeDaemon::defaultReply(method);
        };
        boxes.emplace(s.id, std::move(box));
        if (!version.isEmpty())
            link(*raw, version);
        return *raw;
    }
    // Also brings a resting box back. The state is set last, so that SSH, daemon and hello are in
    // place once the connection reads as connected.
    void link(Box &box, const QString &version = QStringLiteral("0.9.0"))
    {
        box.conn->setSsh(box.ssh);
        box.conn->setDaemon(box.ssh->daemon);
        box.conn->setHello(ops_test::hello(version));
        box.conn->setState(ServerConnection::State::connected());
    }
    // Takes the server only out of the list the store sees. The box and its connection live on, so
    // references from add() stay valid.
    void remove(const Box &box)
    {
        list.removeIf([&](const Server &s) { return s.id == box.record.id; });
    }

    const QList<Server> &usageServers() const override { return list; }
    ServerConnection &usageConnection(const QUuid &serverID) override { return *boxes.at(serverID)->conn; }
};

} // namespace usage_test
