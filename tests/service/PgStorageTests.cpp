// The PostgreSQL pieces the service's stores share, against the test program's throwaway cluster:
// versioned migrations, the pool, connection strings kept out of logs, and the account store's turns
// (also several out at once).

#include "PgCluster.h"

#include "service/base/Scheduler.h"
#include "service/base/ServiceError.h"
#include "service/storage/PgAccountStore.h"
#include "service/storage/PgMigrations.h"
#include "service/storage/PgPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

using namespace service_test;

namespace {

// Each test gets a database of its own in the test program's cluster, and skips only where
// PostgreSQL is not installed.
class PgStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        cluster = PgCluster::shared(&why);
        if (!cluster && !PgCluster::installed())
            GTEST_SKIP() << "no PostgreSQL for this test: " << why;
        ASSERT_TRUE(cluster) << why;
        database = cluster->newDatabase();
    }

    // A pool of `size` connections to the test's database; none (with `error` set) when it
    // cannot connect.
    std::unique_ptr<svc::PgPool> openPool(size_t size) { return svc::PgPool::open(database, size, &error); }

    // Ends, from `other`, the connections whose transactions are open (a turn's, as if the
    // database lost it).
    static void dropOpenTurns(svc::PgConnection &other)
    {
        other.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()"
                   " AND pid <> pg_backend_pid() AND state = 'idle in transaction'");
    }

    // Makes an account (its email "me@example.org") with the given devices (each named "name of"
    // its id) and commits it through `store`; call through ASSERT_NO_FATAL_FAILURE.
    static void addAccount(svc::PgAccountStore &store, std::initializer_list<const char *> devices, svc::AccountRecord *account)
    {
        account->email = "me@example.org";
        account->id = store.insertAccount(*account);
        for (const char *id : devices) {
            svc::DeviceRecord device;
            device.id = id;
            device.name = std::string("name of ") + id;
            device.account = account->id;
            store.insertDevice(device);
        }
        ASSERT_TRUE(store.commit());
    }

    // A store on a pool of `size` connections with an account of `devices` (as addAccount makes
    // it), and a pool of one for another connection; call through ASSERT_NO_FATAL_FAILURE.
    void openWithDevices(size_t size, std::initializer_list<const char *> devices)
    {
        pool = openPool(size);
        otherPool = openPool(1);
        ASSERT_TRUE(pool && otherPool) << error;
        store = svc::PgAccountStore::open(*pool, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_NO_FATAL_FAILURE(addAccount(*store, devices, &account));
    }

    PgCluster *cluster = nullptr;
    std::string database;
    std::string error;
    std::unique_ptr<svc::PgPool> pool, otherPool;
    std::unique_ptr<svc::PgAccountStore> store;
    svc::AccountRecord account;
};

} // namespace

TEST_F(PgStorage, MigrationsRunOnceInOrderAndRefuseANewerSchema)
{
    auto pool = openPool(2);
    ASSERT_TRUE(pool) << error;
    auto connection = pool->acquire();

    const std::vector<const char *> two = {"CREATE TABLE notes (id BIGINT PRIMARY KEY)",
                                           "ALTER TABLE notes ADD COLUMN body TEXT"};
    ASSERT_TRUE(svc::runPgMigrations(*connection, "notes", two, &error)) << error;
    // Again, as a second instance starting on the same database: nothing runs twice.
    ASSERT_TRUE(svc::runPgMigrations(*connection, "notes", two, &error)) << error;
    EXPECT_EQ(svc::pgSchemaVersion(*connection, "notes"), 2);
    EXPECT_EQ(svc::pgSchemaVersion(*connection, "other"), 0);

    // A failing migration leaves the schema as it was.
    std::vector<const char *> broken = two;
    broken.push_back("CREATE TABLE extra (id BIGINT); ALTER TABLE missing ADD COLUMN x TEXT");
    EXPECT_FALSE(svc::runPgMigrations(*connection, "notes", broken, &error));
    EXPECT_EQ(svc::pgSchemaVersion(*connection, "notes"), 2);
    EXPECT_EQ(connection->exec("SELECT 1 FROM pg_tables WHERE tablename = 'extra'").rows(), 0);

    // An older program meets a newer schema: it says so rather than run on it.
    EXPECT_FALSE(svc::runPgMigrations(*connection, "notes", {two[0]}, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_F(PgStorage, APoolHandsOutAtMostItsSizeAndRollsBackWhatIsGivenBack)
{
    auto pool = openPool(2);
    ASSERT_TRUE(pool) << error;
    {
        auto one = pool->acquire();
        one->script("CREATE TABLE t (n BIGINT)");
        one->script("BEGIN");
        one->exec("INSERT INTO t VALUES ($1)", {int64_t(1)});
        auto two = pool->acquire();
        EXPECT_NE(&*one, &*two);
        EXPECT_EQ(two->exec("SELECT count(*) FROM t").integer(0, 0), 0) << "not committed yet";
    }
    // Given back with its transaction open: rolled back, and the connection serves again.
    auto again = pool->acquire();
    EXPECT_FALSE(again->inTransaction());
    EXPECT_EQ(again->exec("SELECT count(*) FROM t").integer(0, 0), 0);
    EXPECT_THROW(again->exec("SELECT * FROM nowhere"), svc::PgError);

    EXPECT_FALSE(svc::PgPool::open(cluster->address("missing"), 2, &error));
    EXPECT_FALSE(error.empty());
}

TEST(PgAddress, PasswordsNeverReachTheLog)
{
    const struct {
        const char *given, *shown;
    } cases[] = {
        {"postgresql://svc:s3cret@db.example.org:5432/vantle", "postgresql://svc:***@db.example.org:5432/vantle"},
        {"postgres://svc@db/vantle?password=s3cret&sslmode=require", "postgres://svc@db/vantle?password=***&sslmode=require"},
        {"host=db user=svc password=s3cret dbname=vantle", "host=db user=svc password=*** dbname=vantle"},
        {"host=db password = 'it\\'s secret' dbname=vantle", "host=db password = *** dbname=vantle"},
        {"postgresql://vantle@/test1?host=%2Ftmp%2Fx", "postgresql://vantle@/test1?host=%2Ftmp%2Fx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(svc::pgRedacted(c.given), c.shown) << c.given;
}

TEST_F(PgStorage, ATurnsPutsAreNumberedInOrderReadBackWithinItAndKeptWithItsCommit)
{
    auto pool = openPool(2);
    auto otherPool = openPool(1);
    ASSERT_TRUE(pool && otherPool) << error;
    auto store = svc::PgAccountStore::open(*pool, &error);
    auto other = svc::PgAccountStore::open(*otherPool, &error); // another instance
    ASSERT_TRUE(store && other) << error;
    svc::AccountRecord account;
    ASSERT_NO_FATAL_FAILURE(addAccount(*store, {"d1", "d2"}, &account));

    // One turn: both devices read at once, then puts from each (one item twice, one deletion,
    // bodies that need quoting in an array).
    store->prefetchDevices({"d1", "d2", "unknown"});
    std::optional<svc::AccountRecord> seen;
    ASSERT_TRUE(store->deviceForRequest("d1", &seen));
    EXPECT_EQ(seen->cursor, 0);
    const std::string awkward = "a \"quoted\" \\ body, {with} braces";
    EXPECT_EQ(store->putItem(account.id, "server", "S1", std::string("first")), 1);
    EXPECT_EQ(store->putItem(account.id, "server", "S2", awkward), 2);
    EXPECT_EQ(store->putItem(account.id, "server", "S1", std::string("second")), 3);
    ASSERT_TRUE(store->deviceForRequest("d2", &seen));
    EXPECT_EQ(seen->cursor, 3) << "the turn's own puts count";
    EXPECT_FALSE(store->deviceForRequest("unknown", &seen));
    EXPECT_EQ(other->itemsSince(account.id, 0, 10).size(), 0u) << "nothing is seen elsewhere before the commit";
    // A read within the turn sees its puts.
    const auto s2 = store->item(account.id, "server", "S2");
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->body, awkward);
    EXPECT_EQ(store->putItem(account.id, "server", "S2", std::nullopt), 4);
    EXPECT_EQ(store->putItem(account.id, "snippet", "N1", std::string("x")), 5);
    ASSERT_TRUE(store->commit());

    const auto items = other->itemsSince(account.id, 0, 10);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "S1");
    EXPECT_EQ(items[0].body, std::string("second"));
    EXPECT_EQ(items[0].seq, 3);
    EXPECT_EQ(items[1].id, "S2");
    EXPECT_EQ(items[1].body, std::nullopt);
    EXPECT_EQ(items[1].seq, 4);
    EXPECT_EQ(items[2].seq, 5);
    EXPECT_EQ(other->account(account.id)->cursor, 5);

    // The next turn numbers on from there, also in the other instance.
    EXPECT_EQ(other->putItem(account.id, "server", "S3", std::string("y")), 6);
    ASSERT_TRUE(other->commit());
    store->prefetchDevices({"d1", "d2"});
    ASSERT_TRUE(store->deviceForRequest("d1", &seen));
    EXPECT_EQ(seen->cursor, 6);
    EXPECT_EQ(store->putItem(account.id, "server", "S3", std::string("z")), 7);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(other->item(account.id, "server", "S3")->body, std::string("z"));
}

TEST_F(PgStorage, ATurnsDevicesReadAtOnceAreNotAskedForAgain)
{
    ASSERT_NO_FATAL_FAILURE(openWithDevices(1, {"d1", "d2", "d3"}));

    store->prefetchDevices({"d1", "d2", "d3"});
    // The turn's connection goes away: what the turn read at once still answers, with no
    // statement more.
    auto other = otherPool->acquire();
    dropOpenTurns(*other);
    for (const char *id : {"d3", "d1", "d2"}) {
        std::optional<svc::AccountRecord> seen;
        std::optional<svc::DeviceRecord> device;
        ASSERT_NO_THROW(device = store->deviceForRequest(id, &seen)) << id;
        ASSERT_TRUE(device && seen) << id;
        EXPECT_EQ(device->id, id);
        EXPECT_EQ(device->name, std::string("name of ") + id);
        EXPECT_EQ(seen->id, account.id);
    }
    std::optional<svc::AccountRecord> none;
    EXPECT_THROW(store->deviceForRequest("", &none), svc::ServiceError) << "nothing read at once has no id";
    EXPECT_FALSE(store->commit()) << "the turn's connection is gone";
}

namespace {

// A loop for a store's commits: posted work waits until the test runs it.
class PostedWork : public svc::Scheduler {
public:
    std::shared_ptr<svc::Timer> after(std::chrono::milliseconds, std::function<void()>) override { return nullptr; }
    void post(std::function<void()> work) override
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
        m_posted.notify_all();
    }
    int64_t nowMillis() const override { return 0; }
    // Waits for `count` pieces of work to be posted, then runs them.
    void runOnce(size_t count = 1)
    {
        std::vector<std::function<void()>> work;
        {
            std::unique_lock lock(m_mutex);
            m_posted.wait_for(lock, std::chrono::seconds(20), [&] { return m_work.size() >= count; });
            work.swap(m_work);
        }
        for (auto &w : work)
            w();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<std::function<void()>> m_work;
};

} // namespace

TEST_F(PgStorage, TurnsOutAtOnceNumberOnFromEachOtherUnlessAnotherInstanceMovedTheCursorMeanwhile)
{
    auto pool = openPool(4);
    auto otherPool = openPool(1);
    ASSERT_TRUE(pool && otherPool) << error;
    auto store = svc::PgAccountStore::open(*pool, &error);
    auto other = svc::PgAccountStore::open(*otherPool, &error); // another instance
    ASSERT_TRUE(store && other) << error;
    svc::AccountRecord account;
    ASSERT_NO_FATAL_FAILURE(addAccount(*store, {}, &account));
    PostedWork loop;
    std::vector<bool> kept;
    auto done = [&](bool k) { kept.push_back(k); };

    // Three turns out at once, each numbering on from the one before; they commit in order.
    EXPECT_EQ(store->putItem(account.id, "server", "A", std::string("1")), 1);
    store->commitThen(loop, done);
    ASSERT_TRUE(store->mayOverlap(1));
    EXPECT_EQ(store->account(account.id)->cursor, 1) << "a turn out's cursor counts";
    EXPECT_EQ(store->putItem(account.id, "server", "B", std::string("2")), 2);
    EXPECT_EQ(store->putItem(account.id, "server", "A", std::string("3")), 3);
    store->commitThen(loop, done);
    ASSERT_TRUE(store->mayOverlap(2));
    EXPECT_EQ(store->putItem(account.id, "server", "C", std::string("4")), 4);
    store->commitThen(loop, done);
    EXPECT_FALSE(store->mayOverlap(3)) << "at most three out with four connections";
    loop.runOnce(3);
    EXPECT_EQ(kept, (std::vector<bool>{true, true, true}));
    auto items = other->itemsSince(account.id, 0, 10);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "B");
    EXPECT_EQ(items[1].id, "A");
    EXPECT_EQ(items[1].body, std::string("3"));
    EXPECT_EQ(items[2].seq, 4);
    EXPECT_EQ(other->account(account.id)->cursor, 4);

    // Another instance moves the cursor between a turn's commit and the commit of the turn that
    // numbered on from it: that turn fails and writes nothing, and the next numbers on from the
    // cursor as kept.
    kept.clear();
    EXPECT_EQ(store->putItem(account.id, "server", "D", std::string("5")), 5);
    store->commitThen(loop, done);
    for (int i = 0; i < 200 && other->account(account.id)->cursor != 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(other->putItem(account.id, "server", "E", std::string("elsewhere")), 6);
    ASSERT_TRUE(other->commit());
    ASSERT_TRUE(store->mayOverlap(1)) << "the first commit's answer is not back yet";
    EXPECT_EQ(store->putItem(account.id, "server", "F", std::string("lost")), 6);
    store->commitThen(loop, done);
    loop.runOnce(2);
    EXPECT_EQ(kept, (std::vector<bool>{true, false}));
    EXPECT_FALSE(other->item(account.id, "server", "F"));
    EXPECT_EQ(other->item(account.id, "server", "E")->seq, 6);
    EXPECT_EQ(store->putItem(account.id, "server", "F", std::string("again")), 7);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(other->item(account.id, "server", "F")->seq, 7);
}

TEST_F(PgStorage, TheAccountsOfATurnsPutsAreLockedWithItsDevicesAndNumberedWithoutAskingAgain)
{
    auto pool = openPool(2);
    auto otherPool = openPool(1);
    ASSERT_TRUE(pool && otherPool) << error;
    auto store = svc::PgAccountStore::open(*pool, &error);
    ASSERT_TRUE(store) << error;
    svc::AccountRecord first, second;
    ASSERT_NO_FATAL_FAILURE(addAccount(*store, {"d1", "d2"}, &first));
    second.email = "other@example.org";
    second.id = store->insertAccount(second);
    svc::DeviceRecord d3;
    d3.id = "d3";
    d3.account = second.id;
    store->insertDevice(d3);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(store->putItem(second.id, "server", "S0", std::string("0")), 1);
    ASSERT_TRUE(store->commit());

    // d1 and d3 put, d2 only reads: the accounts of d1 and d3 are locked at once.
    store->prefetchDevices({"d1", "d2", "d3"}, {"d1", "d3"});
    auto other = otherPool->acquire();
    const auto locked = [&](int64_t account) {
        try {
            other->exec("SELECT id FROM accounts WHERE id = $1 FOR UPDATE NOWAIT", {account});
            other->script("ROLLBACK");
            return false;
        } catch (const svc::PgError &) {
            return true;
        }
    };
    EXPECT_TRUE(locked(first.id));
    EXPECT_TRUE(locked(second.id));
    std::optional<svc::AccountRecord> seen;
    ASSERT_TRUE(store->deviceForRequest("d3", &seen));
    EXPECT_EQ(seen->cursor, 1);
    // The puts need no statement of their own: the turn's connection going now does not fail them
    // (its commit does).
    dropOpenTurns(*other);
    EXPECT_EQ(store->putItem(first.id, "server", "A", std::string("a")), 1);
    EXPECT_EQ(store->putItem(second.id, "server", "B", std::string("b")), 2);
    EXPECT_EQ(store->putItem(first.id, "server", "C", std::string("c")), 2);
    EXPECT_FALSE(store->commit());
    EXPECT_FALSE(locked(first.id)) << "the failed turn let its rows go";
    EXPECT_EQ(store->itemsSince(first.id, 0, 10).size(), 0u);

    // Again, kept this time.
    store->prefetchDevices({"d1"}, {"d1"});
    EXPECT_EQ(store->putItem(first.id, "server", "A", std::string("a")), 1);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(store->account(first.id)->cursor, 1);
    EXPECT_EQ(store->item(first.id, "server", "A")->seq, 1);
}

TEST_F(PgStorage, AWakeReadsTheAccountWithItsDevicesAtOnce)
{
    auto pool = openPool(1);
    ASSERT_TRUE(pool) << error;
    auto store = svc::PgAccountStore::open(*pool, &error);
    ASSERT_TRUE(store) << error;
    svc::AccountRecord account, lone;
    ASSERT_NO_FATAL_FAILURE(addAccount(*store, {"d1", "d2"}, &account));
    lone.email = "lone@example.org";
    lone.id = store->insertAccount(lone);
    auto d2 = *store->device("d2");
    d2.status = "removed";
    store->updateDevice(d2);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(store->putItem(account.id, "server", "S", std::string("s")), 1);

    std::vector<svc::DeviceRecord> devices;
    const auto read = store->accountWithDevices(account.id, &devices);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->email, "me@example.org");
    EXPECT_EQ(read->cursor, 1) << "the turn's own put counts";
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "d1");
    EXPECT_EQ(devices[1].status, "removed");
    ASSERT_TRUE(store->accountWithDevices(lone.id, &devices));
    EXPECT_TRUE(devices.empty());
    EXPECT_FALSE(store->accountWithDevices(lone.id + 100, &devices));
    ASSERT_TRUE(store->commit());
}

TEST_F(PgStorage, ATurnsDevicesReadOffTheLoopCountATurnOutsCursorAndAreWaitedForByACallMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(openWithDevices(3, {"d1", "d2", "d3"}));
    PostedWork loop;
    std::vector<bool> kept;

    // A put's turn is out; the next turn's devices are read on the store's thread meanwhile.
    EXPECT_EQ(store->putItem(account.id, "server", "A", std::string("1")), 1);
    store->commitThen(loop, [&](bool k) { kept.push_back(k); });
    int read = 0;
    store->prefetchDevicesThen(loop, {"d1", "d2"}, {"d2"}, [&] { ++read; });
    // A device waiting again in that turn, asked for before the read came back to the loop, waits
    // for it and holds the cursor of the put out: it does not wait for a change it missed.
    std::optional<svc::AccountRecord> seen;
    auto device = store->deviceForRequest("d1", &seen);
    ASSERT_TRUE(device && seen);
    EXPECT_EQ(device->name, "name of d1");
    EXPECT_EQ(seen->cursor, 1);
    loop.runOnce(2);
    EXPECT_EQ(read, 1) << "the read's own return to the loop still serves the turn, once";
    EXPECT_EQ(kept, (std::vector<bool>{true}));

    // The turn's connection goes: what the read gave still answers, with no statement more.
    auto other = otherPool->acquire();
    dropOpenTurns(*other);
    seen.reset();
    device = store->deviceForRequest("d2", &seen);
    ASSERT_TRUE(device && seen);
    EXPECT_EQ(device->name, "name of d2");
    EXPECT_FALSE(store->commit()) << "the turn's connection is gone";

    // A read that fails (its connection went while idle) fails its turn: the requests hear so,
    // and the next turn is fine.
    other->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()"
                " AND pid <> pg_backend_pid()");
    store->prefetchDevicesThen(loop, {"d1", "d3"}, {}, [&] { ++read; });
    loop.runOnce(1);
    EXPECT_EQ(read, 2);
    EXPECT_THROW(store->deviceForRequest("d4", &seen), svc::ServiceError);
    EXPECT_FALSE(store->commit());
    store->prefetchDevicesThen(loop, {"d1", "d3"}, {}, [&] { ++read; });
    loop.runOnce(1);
    EXPECT_EQ(read, 3);
    ASSERT_TRUE(store->deviceForRequest("d3", &seen));
    EXPECT_TRUE(store->commit());
}

TEST_F(PgStorage, ATurnThatOnlyMovesCountersIsKeptAsATurnThatWritesRows)
{
    ASSERT_NO_FATAL_FAILURE(openWithDevices(3, {"d1", "d2"}));
    PostedWork loop;
    std::vector<bool> kept;
    auto done = [&](bool k) { kept.push_back(k); };
    auto counterOf = [&](const char *id) {
        auto other = otherPool->acquire();
        return other->exec("SELECT counter FROM devices WHERE id = $1", {std::string(id)}).integer(0, 0);
    };

    // A read's turn: only its device's counter moves (its commit need not wait for the disk).
    store->prefetchDevices({"d1"});
    std::optional<svc::AccountRecord> seen;
    auto device = store->deviceForRequest("d1", &seen);
    ASSERT_TRUE(device);
    device->counter = 7;
    store->updateDeviceCounter(*device);
    store->commitThen(loop, done);
    loop.runOnce();
    EXPECT_EQ(counterOf("d1"), 7);

    // A turn that also changes a device's row, and one that puts an item: kept as before.
    store->prefetchDevices({"d2"});
    device = store->deviceForRequest("d2", &seen);
    ASSERT_TRUE(device);
    device->counter = 3;
    device->name = "renamed";
    store->updateDevice(*device);
    store->updateDeviceCounter(*device);
    store->commitThen(loop, done);
    loop.runOnce();
    EXPECT_EQ(counterOf("d2"), 3);
    EXPECT_EQ(store->device("d2")->name, "renamed");
    EXPECT_EQ(store->putItem(account.id, "server", "A", std::string("1")), 1);
    store->commitThen(loop, done);
    loop.runOnce();
    EXPECT_EQ(store->itemsSince(account.id, 0, 10).size(), 1u);
    EXPECT_EQ(kept, (std::vector<bool>{true, true, true}));
}

TEST_F(PgStorage, ATurnServesTheDevicesItKnowsAtOnceAndFailsWhenTheirRowsChangedElsewhere)
{
    ASSERT_NO_FATAL_FAILURE(openWithDevices(3, {"d1"}));
    PostedWork loop;
    std::vector<int64_t> heard;
    store->watchChanges(loop, [&](int64_t changed) { heard.push_back(changed); });
    auto elsewhere = [&](const char *sql) { otherPool->acquire()->exec(sql); };
    std::optional<bool> kept;
    int64_t counter = 0;
    // A turn of one put from d1: whether its device was served at once (known, no read), and
    // whether it was kept.
    auto putTurn = [&](const char *item, bool *atOnce) {
        bool served = false;
        store->prefetchDevicesThen(loop, {"d1"}, {"d1"}, [&] { served = true; });
        *atOnce = served;
        if (!served)
            loop.runOnce();
        std::optional<svc::AccountRecord> seen;
        auto device = store->deviceForRequest("d1", &seen);
        EXPECT_TRUE(device && seen);
        if (!device || !seen)
            return false;
        device->counter = ++counter;
        store->updateDeviceCounter(*device);
        store->putItem(seen->id, "server", item, std::string(item));
        kept.reset();
        store->commitThen(loop, [&](bool k) { kept = k; });
        if (!kept)
            loop.runOnce();
        return kept.value_or(false);
    };
    auto row = [&](const char *sql) { return otherPool->acquire()->exec(sql).integer(0, 0); };

    bool atOnce = true;
    EXPECT_TRUE(putTurn("A", &atOnce));
    EXPECT_FALSE(atOnce) << "read the first time";
    EXPECT_TRUE(putTurn("B", &atOnce));
    EXPECT_TRUE(atOnce) << "known from the turn before, as its commit left it";
    EXPECT_EQ(row("SELECT seq FROM items WHERE id = 'B'"), 2);
    EXPECT_EQ(row("SELECT counter FROM devices WHERE id = 'd1'"), 2);

    const int64_t epoch = row("SELECT epoch FROM accounts");
    // Another instance changes the device's row, or the account's, and its notice is not heard
    // yet: the turn that built on the row as known fails and writes nothing; the next reads it.
    for (const char *change :
         {"UPDATE devices SET name = 'renamed elsewhere' WHERE id = 'd1'", "UPDATE accounts SET epoch = epoch + 1"}) {
        elsewhere(change);
        EXPECT_FALSE(putTurn("lost", &atOnce)) << change;
        EXPECT_TRUE(atOnce) << change;
        EXPECT_EQ(row("SELECT count(*) FROM items WHERE id = 'lost'"), 0) << change;
        --counter;
        EXPECT_TRUE(putTurn("again", &atOnce)) << change;
        EXPECT_FALSE(atOnce) << change;
    }
    EXPECT_EQ(row("SELECT cursor FROM accounts"), 4);
    EXPECT_EQ(row("SELECT epoch FROM accounts"), epoch + 1);

    // A statement that needs the rows as they are checks them first.
    bool served = false;
    store->prefetchDevicesThen(loop, {"d1"}, {}, [&] { served = true; });
    ASSERT_TRUE(served);
    elsewhere("UPDATE devices SET status = 'removed' WHERE id = 'd1'");
    EXPECT_THROW(store->itemsSince(account.id, 0, 10), svc::ServiceError);
    EXPECT_FALSE(store->commit());
    elsewhere("UPDATE devices SET status = 'active' WHERE id = 'd1'");

    // Another instance's change heard: the account's rows are read anew for a while.
    EXPECT_TRUE(putTurn("C", &atOnce));
    EXPECT_FALSE(atOnce) << "read after the failed turn";
    auto other = svc::PgAccountStore::open(*otherPool, &error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(other->putItem(account.id, "server", "D", std::string("elsewhere")), 6);
    other->announceChange(account.id);
    ASSERT_TRUE(other->commit());
    loop.runOnce();
    EXPECT_EQ(heard, (std::vector<int64_t>{account.id}));
    EXPECT_TRUE(putTurn("E", &atOnce));
    EXPECT_FALSE(atOnce);
    EXPECT_EQ(row("SELECT seq FROM items WHERE id = 'E'"), 7);
}
