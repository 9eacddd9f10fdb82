// What the daemon keeps on disk: chats' events in order per chat, pages of them, removed chats'
// events swept away, and the API keys file.

#include "DaemonRunner.h"

#include "vantled/store/ChatStore.h"
#include "vantled/store/CredentialStore.h"
#include "common/Database.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using vantled_test::TempFolder;

// Gathers the sequence numbers in the order readEvents hands them to the callback, so a comparison
// with a literal vector checks both content and order. `after` is exclusive and `upto` inclusive:
// after 295 up to 300 yields 296 to 300.
std::vector<int64_t> seqs(ChatStore &store, int64_t key, int64_t after, int64_t upto, int64_t limit)
{
    std::vector<int64_t> out;
    store.readEvents(key, after, upto, limit,
                     [&](int64_t seq, int64_t, std::string_view, std::optional<std::string_view>) { out.push_back(seq); });
    return out;
}

TEST(ChatStoreOnDisk, ChatsKeepTheirOwnEventsInOrderAcrossAReopen)
{
    TempFolder folder;
    // The keys are kept outside the block because the reopened store is asked for the same chats
    // by them.
    int64_t a = 0, b = 0;
    {
        std::string error;
        auto db = Database::open(folder.file("chats.db"), &error);
        ASSERT_TRUE(db) << error;
        // The store works on the database it is given, so it is declared after it and destroyed
        // before it when the block ends.
        ChatStore store(*db);
        a = store.addChat("s-a", 1000, "{}");
        b = store.addChat("s-b", 2000, "{\"agent\":\"x\"}");
        // Interleaved, as two busy chats write them.
        for (int64_t seq = 1; seq <= 300; ++seq) {
            // Each event's time is 5000 plus its number, so the last one, 300, carries the 5300
            // that lastAt must show after the reopen.
            store.appendEvent(a, seq, 5000 + seq, "{\"n\":" + std::to_string(seq) + "}", std::nullopt);
            if (seq <= 10)
                store.appendEvent(b, seq, 9000 + seq, "{}",
                                  seq == 3 ? std::optional<std::string>("{\"light\":1}") : std::nullopt);
        }
        db->commit();
        struct stat info {};
        ASSERT_EQ(::stat(folder.file("chats.db").c_str(), &info), 0);
        // The mask drops the file type bits from st_mode, leaving the permissions: read and write
        // for the owner, nothing for others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    std::string error;
    auto db = Database::open(folder.file("chats.db"), &error);
    ChatStore store(*db);
    const auto chats = store.loadChats();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].id, "s-a");
    EXPECT_EQ(chats[0].lastSeq, 300);
    EXPECT_EQ(chats[0].lastAt, 5300);
    EXPECT_EQ(chats[1].lastSeq, 10);
    EXPECT_EQ(chats[1].kept, "{\"agent\":\"x\"}");

    EXPECT_EQ(seqs(store, a, 295, 300, 100), (std::vector<int64_t>{296, 297, 298, 299, 300}));
    // A limit smaller than the range keeps the oldest events, not the newest.
    EXPECT_EQ(seqs(store, a, 0, 300, 3), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(seqs(store, b, 8, 1000, 100), (std::vector<int64_t>{9, 10}));
    // Paging backwards is the opposite: the bound 101 is exclusive and the limit keeps the newest
    // 50 below it, still returned in ascending order, so the page runs from 51 to 100.
    const auto page = store.readBefore(a, 101, 50);
    ASSERT_EQ(page.size(), 50u);
    EXPECT_EQ(page.front().seq, 51);
    EXPECT_EQ(page.back().seq, 100);
    EXPECT_EQ(page.back().body, "{\"n\":100}");
    // The bound is exclusive here too: events 1 to 50 lie before 51, while nothing lies before 1.
    EXPECT_TRUE(store.hasBefore(a, 51));
    EXPECT_FALSE(store.hasBefore(a, 1));
    EXPECT_EQ(store.readEvent(b, 3)->light.value_or(""), "{\"light\":1}");
    EXPECT_FALSE(store.readEvent(b, 11));
    EXPECT_EQ(store.countEvents(a, 0, 300), 300);
}

TEST(ChatStoreOnDisk, ARemovedChatGoesAtOnceAndItsEventsAreSweptInBatches)
{
    TempFolder folder;
    std::string error;
    auto db = Database::open(folder.file("chats.db"), &error);
    ChatStore store(*db);
    const int64_t gone = store.addChat("s-gone", 1, "{}");
    const int64_t kept = store.addChat("s-kept", 1, "{}");
    // Both chats get the same numbers and times, so only the chat's key tells their events apart
    // and a sweep that ignored it would show in the kept chat's count.
    for (int64_t seq = 1; seq <= 250; ++seq) {
        store.appendEvent(gone, seq, seq, "{}", std::nullopt);
        store.appendEvent(kept, seq, seq, "{}", std::nullopt);
    }
    // Gives the chat a queue first, so that the empty one read after the removal is the removal's
    // doing.
    store.saveQueue(gone, {{"c1", "{}"}});
    store.removeChat(gone);
    db->commit();
    EXPECT_EQ(store.loadChats().size(), 1u);
    EXPECT_TRUE(store.loadQueue(gone).empty());
    int rounds = 0;
    // At 100 a round the 250 events take three rounds (100, 100, 50). The call that returns false
    // ends the loop and is not counted.
    while (store.sweep(100))
        ++rounds;
    db->commit();
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(store.countEvents(gone, 0, 1000), 0);
    EXPECT_EQ(store.countEvents(kept, 0, 1000), 250);
    // The new key follows the highest one given out; the removed chat's lower key is not filled
    // again.
    EXPECT_EQ(store.addChat("s-new", 1, "{}"), kept + 1) << "keys are never given twice";
}

TEST(ApiKeys, KeysAreKnownByFingerprintWithOneDefaultPerNameAndTheFileIsPrivate)
{
    TempFolder folder;
    CredentialStore keys(folder.path());
    keys.set({{"ANTHROPIC_API_KEY", " sk-one\n"}, {"OPENAI_API_KEY", "sk-open"}}, false);
    // A different value under a name already present is added beside the first, which makes three
    // keys under two names.
    keys.set({{"ANTHROPIC_API_KEY", "sk-two"}}, false);
    const std::string one = CredentialStore::fingerprintOf("sk-one");
    const std::string two = CredentialStore::fingerprintOf("sk-two");
    // The white space around a value is not part of the key.
    EXPECT_EQ(one, "sha256:456f1612bd25c6c8455039437bf441f43aa3b7d1c0b0047c712d5036dfebef0d");
    auto listing = keys.listing();
    EXPECT_EQ(json::write(listing["names"]), R"(["ANTHROPIC_API_KEY","OPENAI_API_KEY"])");
    ASSERT_EQ(listing["keys"].size(), 3u);
    for (const auto &key : listing["keys"].asArray()) {
        EXPECT_FALSE(key.find("value")) << "values never leave the store";
        if (key["fingerprint"].asString() == two) {
            EXPECT_FALSE(key["default"].asBool()) << "a name's first key stays its default";
        }
    }
    // The chat's choice wins; the other names the agent's provider reads get their default, and
    // no other key goes in; a plan choice takes no key.
    const std::vector<std::string> claude{"ANTHROPIC_API_KEY"}, codex{"OPENAI_API_KEY", "CODEX_API_KEY"};
    // The choice maps a name to a fingerprint. ANTHROPIC_API_KEY is not among the names in
    // `codex`, so it gets in through the choice alone, and the non-default key is the one used.
    auto env = keys.environmentFor(*json::parse("{\"ANTHROPIC_API_KEY\":\"" + two + "\"}"), codex);
    EXPECT_EQ(env["ANTHROPIC_API_KEY"], "sk-two") << "the chat's own choice";
    EXPECT_EQ(env["OPENAI_API_KEY"], "sk-open");
    env = keys.environmentFor(json::Value::object(), claude);
    EXPECT_EQ(env.size(), 1u);
    EXPECT_EQ(env["ANTHROPIC_API_KEY"], "sk-one");
    EXPECT_EQ(env.count("OPENAI_API_KEY"), 0u) << "another provider's key stays out";
    // The name has a default key at this point, so its absence shows that a plan choice also holds
    // back the default.
    env = keys.environmentFor(*json::parse(R"({"ANTHROPIC_API_KEY":"plan:claude"})"), claude);
    EXPECT_EQ(env.count("ANTHROPIC_API_KEY"), 0u);

    // Deleting the default by name and fingerprint leaves the other key as the default.
    keys.remove(std::vector<std::string>{"ANTHROPIC_API_KEY"}, std::vector<std::string>{one});
    // A second store on the same folder has only the file to go by, so what it lists was written
    // by the removal and not just changed in memory.
    CredentialStore reread(folder.path());
    listing = reread.listing();
    ASSERT_EQ(listing["keys"].size(), 2u);
    EXPECT_EQ(listing["keys"].asArray()[0]["name"].asString(), "OPENAI_API_KEY");
    EXPECT_EQ(listing["keys"].asArray()[1]["fingerprint"].asString(), two);
    EXPECT_TRUE(listing["keys"].asArray()[1]["default"].asBool());
    // Without names, the fingerprint alone picks the key to delete. Only the OPENAI_API_KEY entry
    // is left.
    reread.remove(std::nullopt, std::vector<std::string>{two});
    EXPECT_EQ(reread.listing()["keys"].size(), 1u);
    struct stat info {};
    // Checked last, after the file has been through both additions and removals.
    ASSERT_EQ(::stat(folder.file("credentials.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
