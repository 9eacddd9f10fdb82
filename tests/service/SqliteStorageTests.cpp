// The SQLite stores' files: what the account store's log holds reaches the file itself while the
// service keeps running, with no commit of the loop's doing it; a relay file of the first schema
// keeps its messages when it is brought up to date, and takes each mailbox's collections in order;
// the devices and accounts the account store keeps in memory read as the file holds them, after a
// turn kept and after one the database refused.

#include "ServiceRunner.h"

#include "service/base/ServiceError.h"
#include "service/storage/SqliteAccountStore.h"
#include "service/storage/SqliteRelayStore.h"
#include "common/Database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace service_test;

TEST(SqliteStorage, TheLogIsCopiedIntoTheFileWhileTheStoreStaysOpen)
{
    TempFolder folder;
    const std::string path = folder.path() + "/accounts.db";
    std::string error;
    auto store = svc::SqliteAccountStore::open(path, &error);
    ASSERT_TRUE(store) << error;
    svc::AccountRecord account;
    account.email = "me@example.org";
    account.id = store->insertAccount(account);
    ASSERT_TRUE(store->commit());
    // About 8 MB of item bodies, a commit each time, as turns commit.
    const std::string body(64 * 1024, 'x');
    for (int i = 0; i < 128; ++i) {
        store->putItem(account.id, "snippet", "item-" + std::to_string(i), body);
        ASSERT_TRUE(store->commit());
    }
    // Nothing more is committed: the file grows all the same.
    int64_t size = 0;
    for (int i = 0; i < 200 && size < 6 * 1024 * 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        size = int64_t(std::filesystem::file_size(path));
    }
    EXPECT_GE(size, 6 * 1024 * 1024);
    EXPECT_EQ(store->itemsSince(account.id, 0, 1000).size(), 128u);
}

TEST(SqliteStorage, KeptDevicesAndAccountsReadAsTheFileHoldsThem)
{
    TempFolder folder;
    const std::string path = folder.path() + "/accounts.db";
    std::string error;
    auto store = svc::SqliteAccountStore::open(path, &error);
    ASSERT_TRUE(store) << error;
    svc::AccountRecord account;
    account.email = "me@example.org";
    account.id = store->insertAccount(account);
    svc::DeviceRecord device;
    device.id = "laptop";
    device.account = account.id;
    device.counter = 3;
    store->insertDevice(device);
    ASSERT_TRUE(store->commit());

    struct Seen {
        int64_t counter, cursor;
        std::string status;
        bool deleted;
    };
    auto read = [](svc::SqliteAccountStore &s) {
        std::optional<svc::AccountRecord> a;
        const auto d = s.deviceForRequest("laptop", &a);
        EXPECT_TRUE(d && a);
        EXPECT_EQ(s.device("laptop")->counter, d->counter);
        EXPECT_EQ(s.account(d->account)->cursor, a->cursor);
        return Seen{d->counter, a->cursor, d->status, a->deleted};
    };
    auto fromFile = [&] {
        auto fresh = svc::SqliteAccountStore::open(path, &error);
        EXPECT_TRUE(fresh) << error;
        return read(*fresh);
    };
    read(*store); // now kept in memory

    // A turn the database refuses a statement of keeps none of its writes, and reads say so: a
    // counter that went with it must not stay accepted (the request could be replayed).
    svc::DeviceRecord ahead = *store->device("laptop");
    ahead.counter = 9;
    store->updateDeviceCounter(ahead);
    store->putItem(account.id, "snippet", "a", std::string("x"));
    const Seen during = read(*store);
    EXPECT_EQ(during.counter, 9);
    EXPECT_EQ(during.cursor, 1);
    EXPECT_THROW(store->insertDevice(device), svc::ServiceError) << "the same id twice";
    EXPECT_FALSE(store->commit());
    const Seen after = read(*store);
    EXPECT_EQ(after.counter, 3);
    EXPECT_EQ(after.cursor, 0);

    // Kept turns: each kind of write reads back as the file holds it.
    const std::function<void()> writes[] = {
        [&] { store->updateDeviceCounter(ahead); },
        [&] { store->putItem(account.id, "snippet", "b", std::string("y")); },
        [&] {
            svc::DeviceRecord removed = *store->device("laptop");
            removed.status = "removed";
            store->updateDevice(removed);
        },
        [&] {
            svc::AccountRecord changed = *store->account(account.id);
            changed.epoch = 4;
            store->updateAccount(changed);
        },
        [&] { store->deleteAccount(account.id); },
    };
    for (size_t i = 0; i < std::size(writes); ++i) {
        writes[i]();
        ASSERT_TRUE(store->commit());
        const Seen kept = read(*store), file = fromFile();
        EXPECT_EQ(kept.counter, file.counter) << "write " << i;
        EXPECT_EQ(kept.cursor, file.cursor) << "write " << i;
        EXPECT_EQ(kept.status, file.status) << "write " << i;
        EXPECT_EQ(kept.deleted, file.deleted) << "write " << i;
    }
    EXPECT_EQ(read(*store).status, "account_deleted");
}

TEST(SqliteStorage, ARelayFileOfTheFirstSchemaKeepsItsMessagesAndTakesCollectionsInOrder)
{
    TempFolder folder;
    const std::string path = folder.path() + "/relay.db";
    std::string error;
    {
        // As the first release of the relay left it: one message handed over, one waiting.
        auto db = Database::open(path, &error);
        ASSERT_TRUE(db) << error;
        db->exec("CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);"
                 "CREATE TABLE messages ("
                 " seq INTEGER PRIMARY KEY AUTOINCREMENT, mailbox TEXT NOT NULL, id TEXT NOT NULL, sender TEXT NOT NULL,"
                 " sealed TEXT NOT NULL, signature TEXT NOT NULL, created INTEGER NOT NULL, expires INTEGER NOT NULL,"
                 " size INTEGER NOT NULL, delivered INTEGER NOT NULL DEFAULT 0, UNIQUE (mailbox, id));"
                 "CREATE INDEX messages_mailbox ON messages(mailbox, seq);"
                 "CREATE INDEX messages_expires ON messages(expires);"
                 "INSERT INTO messages (mailbox, id, sender, sealed, signature, created, expires, size, delivered)"
                 " VALUES ('box', 'taken', 'k', '', '', 1, 9000000000000, 0, 1),"
                 " ('box', 'waiting', 'k', 'c2VhbGVk', 'sig', 2, 9000000000000, 8, 0);");
    }
    auto store = svc::SqliteRelayStore::open(path, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(store->message("box", "taken")) << "a handed-over id is still known";
    const auto waiting = store->messages("box", 0, 1000, 10, 1024);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].id, "waiting");
    EXPECT_EQ(waiting[0].sealed, "c2VhbGVk");

    struct Case {
        const char *what;
        const char *mailbox;
        int64_t at;
        bool taken;
    };
    const Case cases[] = {
        {"the first", "box", 100, true},   {"the same again", "box", 100, false},    {"an older one", "box", 99, false},
        {"a newer one", "box", 101, true}, {"another mailbox's", "other", 50, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(store->takeCollection(c.mailbox, c.at), c.taken) << c.what;
    store->commit();
    store.reset();
    // Kept across opening the file again, until they are forgotten as too old.
    store = svc::SqliteRelayStore::open(path, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_FALSE(store->takeCollection("box", 101)) << "after opening again";
    store->forgetCollectionsBefore(200);
    EXPECT_TRUE(store->takeCollection("box", 150)) << "after the old times were forgotten";
}
