// The SQLite account store's file: what its log holds reaches the file itself while the service
// keeps running, with no commit of the loop's doing it.

#include "ServiceRunner.h"

#include "storage/SqliteAccountStore.h"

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
