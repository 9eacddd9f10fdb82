// The chat look store: reading its file whole or not at all, keys in canonical form, local
// changes written and reported, synced changes written silently, an unreadable file kept, and
// picking a look the other chats do not wear.

#include "chat/looks/ChatLookStore.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace {

// Runs the look store against a real JSON file in a temporary folder, and its seed arithmetic
// without any file. The file tests change the store through its local or synced calls, then
// compare three things: the looks in memory, the bytes on disk and the changes reported through
// onChange. One server id in two spellings shows that keys are brought to one form. Picking is
// made predictable by replacing the store's draw function with scripted seeds.
const QUuid server = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
// The canonical spelling: upper case without braces. Keys given in lower case must end up under
// this one.
const QString upper = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
const QString lower = upper.toLower();
const ChatLook hat{{QStringLiteral("hat"), QStringLiteral("cap")}};
const ChatLook crown{{QStringLiteral("hat"), QStringLiteral("crown")}};

// Each test gets its own empty folder, so the looks file does not exist until the test or the
// store writes it.
class ChatLookStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("chat-looks.json")); }
    // The file is closed when this returns, so a store made afterwards reads all the data. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void write(const QByteArray &data) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A missing file reads as empty bytes, just like an empty one, so tests that care about the
    // difference ask QFile::exists.
    QByteArray read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Finds the copies set aside by their name, the looks file's name followed by ".unreadable-"
    // and any ending.
    QStringList kept() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("chat-looks.json.unreadable-*")}, QDir::Files);
    }
};

} // namespace

TEST_F(ChatLookStoreTest, LoadingTakesTheWholeFileInCanonicalKeys)
{
    // Four entries go in: the same chat "a" under both spellings, a key without a colon, and a
    // chat id that holds a colon itself. The first two fold into one, which leaves three.
    write("{\"" + lower.toUtf8() + ":a\":{\"hat\":\"cap\"},\"" + upper.toUtf8()
          + ":a\":{\"hat\":\"crown\"},\"nocolon\":{\"hat\":\"cap\"},\"" + upper.toUtf8() + ":b:c\":{}}");
    ChatLookStore store(path());
    EXPECT_EQ(store.looks().size(), 3) << "two spellings of one key leave one entry";
    EXPECT_TRUE(store.looks().contains(upper + QStringLiteral(":a")));
    EXPECT_TRUE(store.looks().contains(QStringLiteral("nocolon"))) << "a key that does not parse stays as it is";
    // Only the first colon separates server from chat, so "b:c" stays whole as the chat id.
    EXPECT_EQ(ChatLookStore::parseKey(upper + QStringLiteral(":b:c"))->second, QStringLiteral("b:c"));

    // The three refusals are a key with no colon, one with an empty chat id and one whose server
    // part is not a UUID.
    for (const QString &bad : {QStringLiteral("nocolon"), upper + QStringLiteral(":"), QStringLiteral("nope:chat")})
        EXPECT_FALSE(ChatLookStore::parseKey(bad)) << bad.toStdString();
}

TEST_F(ChatLookStoreTest, LocalChangesAreWrittenAndReportedOnlyWhenTheyChangeSomething)
{
    ChatLookStore store(path());
    QList<ChatLookChange> changes;
    store.onChange = [&changes](const ChatLookChange &change) { changes << change; };

    store.setLook(hat, server, QStringLiteral("a"));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], (ChatLookChange{ChatLookChange::Kind::saved, upper + QStringLiteral(":a"), hat}));
    const QByteArray written = read();
    EXPECT_TRUE(written.contains(upper.toUtf8())) << written.toStdString();

    // With the file gone, any write would bring it back, so its absence afterwards proves that
    // setting an equal look and removing a missing one wrote nothing.
    QFile::remove(path());
    store.setLook(hat, server, QStringLiteral("a"));
    store.removeLook(server, QStringLiteral("missing"));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(QFile::exists(path())) << "nothing written for no change";

    store.removeLook(server, QStringLiteral("a"));
    EXPECT_EQ(changes.size(), 2);
    // Removing the last look leaves an empty object on disk rather than deleting the file.
    EXPECT_EQ(read(), QByteArray("{}"));
}

TEST_F(ChatLookStoreTest, SyncedChangesAreWrittenButNeverReported)
{
    ChatLookStore store(path());
    int reports = 0;
    store.onChange = [&reports](const ChatLookChange &) { ++reports; };
    store.applySynced(lower + QStringLiteral(":a"), crown);
    EXPECT_EQ(store.look(server, QStringLiteral("a")), crown) << "the key is normalised";
    EXPECT_TRUE(read().contains(upper.toUtf8()));

    // Deleting the file makes a needless write visible. The look is then applied under the other
    // spelling, so it counts as equal only because both keys are normalised.
    QFile::remove(path());
    store.applySynced(upper + QStringLiteral(":a"), crown);
    EXPECT_FALSE(QFile::exists(path())) << "an equal look writes nothing";

    store.removeSynced(lower + QStringLiteral(":a"));
    EXPECT_TRUE(store.looks().isEmpty());
    EXPECT_EQ(read(), QByteArray("{}"));
    // Covers the whole test: adding, repeating and removing through the synced calls never reached
    // onChange.
    EXPECT_EQ(reports, 0);
}

TEST_F(ChatLookStoreTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    // Valid JSON, but the look is a number instead of an object, which is enough to refuse the
    // file.
    const QByteArray bad = "{\"" + upper.toUtf8() + ":a\":3}";
    write(bad);
    ChatLookStore store(path());
    EXPECT_TRUE(store.looks().isEmpty()) << "the whole file or nothing";
    EXPECT_EQ(read(), bad) << "untouched until something is saved";
    EXPECT_TRUE(kept().isEmpty());

    // The first save is what sets the old file aside; the new file then holds only looks from
    // memory.
    store.setLook(hat, server, QStringLiteral("b"));
    ASSERT_EQ(kept().size(), 1);
    QFile aside(folder.filePath(kept().first()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), bad);
    EXPECT_TRUE(read().contains(":b"));

    // A store whose file read well keeps nothing aside.
    ChatLookStore again(path());
    again.setLook(crown, server, QStringLiteral("c"));
    // Still the one copy from the first store. The second store read a good file, so its save
    // added none.
    EXPECT_EQ(kept().size(), 1);
}

TEST_F(ChatLookStoreTest, NewChatsGetALookTheOthersDoNotWear)
{
    ChatLookStore store(path());
    store.catalogue = {{QStringLiteral("hat"), {QStringLiteral("cap"), QStringLiteral("crown"), QStringLiteral("bow")}}};
    store.setLook(hat, server, QStringLiteral("a"));
    store.setLook(crown, server, QStringLiteral("b"));
    // Draws land on the looks of "a" (seed 1) and "b" (seed 2), then on a free one (bow).
    QList<quint64> draws{1, 2, 3};
    // Seeds count through the single group: 0 is no hat, 1 cap, 2 crown, 3 bow. The list holds
    // just enough draws for two misses and a hit, and the store must not ask for a fourth.
    store.draw = [&draws](quint64 bound) {
        EXPECT_EQ(bound, 4u) << "no item and three items";
        return draws.takeFirst();
    };
    // The list of chats to differ from may include the chat itself.
    const auto given = store.fillMissingLooks(server, QStringLiteral("new"), {"a", "b", "new"});
    EXPECT_EQ(given, (ChatLook{{QStringLiteral("hat"), QStringLiteral("bow")}}));
    EXPECT_EQ(store.look(server, QStringLiteral("new")), *given);
    // Its own current look does not count as taken.
    draws = {3};
    // The chat already wears bow and the only draw gives bow again. Were its own look counted as
    // taken, the store would need another draw and the list would be empty.
    EXPECT_EQ(store.fillMissingLooks(server, QStringLiteral("new"), {"a", "b", "new"}), given);

    // Chat "x" has no saved look, so the store works one out; it must be the same on each call,
    // and asking must not add an entry.
    EXPECT_EQ(store.look(server, QStringLiteral("x")), store.look(server, QStringLiteral("x"))) << "derived, stable";
    EXPECT_FALSE(store.looks().contains(ChatLookStore::key(server, QStringLiteral("x")))) << "and not saved";
}

TEST(ChatLookPicking, SeedsGiveEveryLookOnceWithNoItemFirst)
{
    const LookCatalogue groups{
        {QStringLiteral("hat"), {QStringLiteral("cap"), QStringLiteral("crown")}},
        {QStringLiteral("scarf"), {QStringLiteral("red"), QStringLiteral("blue"), QStringLiteral("green")}}};
    // Each group offers its items plus "none", and the choices multiply: (2 + 1) * (3 + 1) = 12.
    // With no groups the one look left is the empty one.
    EXPECT_EQ(ChatLookStore::lookCount(groups), 12u);
    EXPECT_EQ(ChatLookStore::lookCount({}), 1u);
    EXPECT_EQ(ChatLookStore::lookForSeed(0, groups), ChatLook{}) << "seed 0 wears no item";
    // Seed 5: choice 5 mod 3 = 2 of the hats, choice 5 div 3 = 1 of the scarves.
    EXPECT_EQ(ChatLookStore::lookForSeed(5, groups),
              (ChatLook{{QStringLiteral("hat"), QStringLiteral("crown")}, {QStringLiteral("scarf"), QStringLiteral("red")}}));
    QSet<QString> seen;
    for (quint64 seed = 0; seed < 12; ++seed) {
        const ChatLook look = ChatLookStore::lookForSeed(seed, groups);
        // A group without an item adds an empty string, so "cap/" and "/red" stay distinct and the
        // set's size counts different looks.
        seen.insert(QStringList{look.value(QStringLiteral("hat")), look.value(QStringLiteral("scarf"))}.join(u'/'));
    }
    EXPECT_EQ(seen.size(), 12);
    // Seeds wrap at the count: 12 mod 3 = 0 for the hat, and 12 div 3 = 4, 4 mod 4 = 0 for the
    // scarf, which is seed 0 again.
    EXPECT_EQ(ChatLookStore::lookForSeed(12, groups), ChatLookStore::lookForSeed(0, groups));
    // A catalogue too large to count saturates.
    LookCatalogue huge;
    // Seventy groups of one item make 2^70 looks, more than 64 bits hold. Wrapped multiplication
    // would end at 0 instead of the maximum.
    for (int g = 0; g < 70; ++g)
        huge.append({QString::number(g), {QStringLiteral("a")}});
    EXPECT_EQ(ChatLookStore::lookCount(huge), std::numeric_limits<quint64>::max());
}

TEST_F(ChatLookStoreTest, PickingWalksFromARandomStartOnceDrawsKeepHittingTakenLooks)
{
    ChatLookStore store(path());
    store.catalogue = {{QStringLiteral("hat"), {QStringLiteral("cap"), QStringLiteral("crown")}}};
    int calls = 0;
    // 64 draws of the taken "cap" (seed 1), then the start seed 1: the walk goes on to crown.
    store.draw = [&calls](quint64) {
        ++calls;
        return quint64(1);
    };
    EXPECT_EQ(store.pickLook({hat}), crown);
    // The 64 tries plus one more draw for the start of the walk; the walk itself draws nothing.
    EXPECT_EQ(calls, 65);
    // Every look taken: the start seed's look.
    calls = 0;
    // The first 64 draws give seed 0, the empty look, which is taken. The 65th gives 2, and since
    // the walk finds no free look, crown, the look of seed 2, is returned.
    store.draw = [&calls](quint64) { return quint64(calls++ < 64 ? 0 : 2); };
    EXPECT_EQ(store.pickLook({ChatLook{}, hat, crown}), crown);
    // The real random source never returns a taken look while one is free.
    store.draw = nullptr;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(store.pickLook({ChatLook{}, hat}), crown);
}

TEST_F(ChatLookStoreTest, LooksKeepOnlyTheChoicesTheWrenInUseKnows)
{
    // An item of a newer catalogue, and a group this wren has not: read without them.
    write("{\"" + upper.toUtf8() + ":a\":{\"hat\":\"cap\",\"hat2\":\"x\"},\"" + upper.toUtf8()
          + ":b\":{\"hat\":\"from-a-newer-catalogue\"}}");
    // The catalogue is left at its default here, so the test relies on that one having the hats
    // cap and crown but no "cape" group.
    ChatLookStore store(path());
    EXPECT_EQ(store.looks().value(upper + QStringLiteral(":a")), hat);
    EXPECT_EQ(store.looks().value(upper + QStringLiteral(":b")), ChatLook{});
    // Written, a look holds only what the wren knows.
    store.setLook({{QStringLiteral("hat"), QStringLiteral("crown")}, {QStringLiteral("cape"), QStringLiteral("red")}}, server,
                  QStringLiteral("c"));
    // Checked in the file's bytes, because what matters here is what gets written, not just what
    // the store returns.
    EXPECT_TRUE(read().contains("\"crown\""));
    EXPECT_FALSE(read().contains("cape"));
}
