// The chat connection store: connections.json read whole or not at all, optional keys left out
// again, saving stamped in whole seconds and kept newest first, removal reported (or not) and
// handed on paused for publishing, and the look-ups by chat.

#include "chat/connections/ChatConnectionLibrary.h"

#include "core/Clock.h"
#include "core/Json.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The first id has no letters, so its text is the same in either case, while the second is the
// lower-case spelling of the id in the JSON below.
const QUuid serverA = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid serverB = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));

// Builds a connection between chats on two different servers unless a test passes its own ends.
// createdAt counts seconds from the reference date of Date, not from the Unix epoch, and updatedAt
// starts out equal to it, so a later stamp by save() shows up as a difference.
ChatConnection connection(const QString &id, double createdAt, ChatConnection::End a = {serverA, "c1", "One", std::nullopt},
                          ChatConnection::End b = {serverB, "c2", "Two", std::nullopt})
{
    ChatConnection c;
    c.id = id;
    c.a = std::move(a);
    c.b = std::move(b);
    c.aSends = true;
    c.createdAt = Date::fromReference(createdAt);
    c.updatedAt = c.createdAt;
    return c;
}

// GoogleTest builds a new fixture for every test, so each one starts with an empty folder, no
// connections.json and a clock that the test sets by hand.
class LibraryTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("connections.json")); }
    // Opening for writing truncates, so a second call replaces the file. The QFile closes at the
    // end of the scope, which flushes the data before a store is built on the path.
    void write(const QByteArray &data) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A missing file reads as empty bytes, which keeps it distinct from a written empty list,
    // "[]".
    QByteArray read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const char *validEnd = R"({"serverId":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","sessionId":"c1","title":"One"})";

// The changes are spliced in before the closing brace, so they must start with a comma or be
// empty. "paused" is left out of the base record to let a test omit it or give it a wrong type.
// Both ends are the same chat.
QByteArray record(const QByteArray &changes)
{
    return QByteArray(R"({"id":"x","a":)") + validEnd + R"(,"b":)" + validEnd
        + R"(,"aSends":true,"bSends":false,"images":false,"files":true,"ask":false,"createdAt":10,"updatedAt":11)" + changes
        + "}";
}

} // namespace

TEST_F(LibraryTest, AFileLoadsWholeOrNotAtAll)
{
    const struct {
        const char *what;
        QByteArray file;
        qsizetype loaded;
    } cases[] = {
        {"complete", "[" + record(R"(,"paused":false)") + "]", 1},
        {"without paused", "[" + record("") + "]", 0},
        {"a text for a flag", "[" + record(R"(,"paused":"no")") + "]", 0},
        {"one bad of two", "[" + record(R"(,"paused":false)") + "," + record("") + "]", 0},
        {"lower-case server id", QByteArray("[" + record(R"(,"paused":false)") + "]").replace("AAAAAAAA-BBBB", "aaaaaaaa-bbbb"),
         1},
        {"not JSON", "[{", 0},
    };
    // The store reads its file when constructed, so the file is written first and a new store is
    // built for each case. In "one bad of two" the valid record is dropped along with the bad one,
    // giving 0 rather than 1.
    for (const auto &c : cases) {
        write(c.file);
        ChatConnectionLibrary store(path());
        EXPECT_EQ(store.connections().size(), c.loaded) << c.what;
    }
}

TEST_F(LibraryTest, AbsentOptionalKeysStayAbsentWhenWrittenBack)
{
    write("[" + record(R"(,"paused":false)") + "]");
    ChatConnectionLibrary store(path());
    ASSERT_EQ(store.connections().size(), 1);
    const ChatConnection &c = store.connections().first();
    EXPECT_FALSE(c.expiresAt);
    EXPECT_FALSE(c.relayOff);
    EXPECT_FALSE(c.a.relayKeys);
    // Nothing was changed since loading, so what lands in the file comes from the loaded values
    // alone.
    store.write();
    const QByteArray written = read();
    // The search covers the whole file, so a key written with a null value would fail here too.
    for (const char *key : {"expiresAt", "relayOff", "relayKeys"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_TRUE(written.contains(R"("serverId":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE")"));
}

TEST_F(LibraryTest, SavingStampsWholeSecondsReplacesInPlaceAndReports)
{
    // The fractions tell truncation from rounding: .9 here must become 1'700'000'000, where
    // rounding would give 1'700'000'001.
    time.clock.setNow(Date::fromUnix(1'700'000'000.9));
    ChatConnectionLibrary store(path());
    QList<ChatConnectionChange> changes;
    QList<std::optional<ChatConnection>> updates;
    store.onChange = [&](const ChatConnectionChange &change) { changes << change; };
    store.onUpdate = [&](const std::optional<ChatConnection> &c) { updates << c; };

    ChatConnection older = connection("old", 100);
    ChatConnection newer = connection("new", 0);
    newer.createdAt = Date::fromUnix(1'600'000'012.7);
    newer.expiresAt = Date::fromUnix(1'600'003'612.2);
    store.save(older);
    store.save(newer);
    ASSERT_EQ(store.connections().size(), 2);
    // Order follows createdAt, not the order of saving: "old" lies 100 seconds after the reference
    // date, well before 1'600'000'012.
    EXPECT_EQ(store.connections().first().id, "new");
    EXPECT_EQ(store.connections().first().createdAt, Date::fromUnix(1'600'000'012));
    EXPECT_EQ(store.connections().first().expiresAt, Date::fromUnix(1'600'003'612));
    EXPECT_EQ(store.connections().first().updatedAt, Date::fromUnix(1'700'000'000));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last().kind, ChatConnectionChange::Kind::saved);
    // The report carries the connection as stored, with its stamped times, not the one passed in.
    EXPECT_EQ(changes.last().connection, store.connections().first());
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates.last(), store.connections().first());

    // The same id again: replaced, re-sorted, not added.
    older.createdAt = Date::fromUnix(1'650'000'000);
    older.paused = true;
    store.save(older);
    ASSERT_EQ(store.connections().size(), 2);
    // 1'650'000'000 is later than the 1'600'000'012 of "new", so the replaced entry moves to the
    // front.
    EXPECT_EQ(store.connections().first().id, "old");
    EXPECT_TRUE(store.connections().first().paused);

    // A second store on the same path sees just what reached the disk. Whole seconds let the times
    // compare equal after the round trip through JSON.
    ChatConnectionLibrary reread(path());
    EXPECT_EQ(reread.connections(), store.connections());
}

TEST_F(LibraryTest, ApplyWritesAndNotifiesButReportsNothing)
{
    ChatConnectionLibrary store(path());
    int reported = 0;
    store.onChange = [&](const ChatConnectionChange &) { ++reported; };
    store.onUpdate = [&](const std::optional<ChatConnection> &) { ++reported; };
    const ChatConnection c = connection("x", 5);
    store.apply(c);
    // With the file gone, its return proves that the second apply() writes even though nothing
    // differs. The spy is attached after the first apply(), so it counts the second one's signal
    // alone.
    QFile::remove(path());
    QSignalSpy changed(&store, &ChatConnectionLibrary::connectionsChanged);
    store.apply(c); // equal to the stored one
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(reported, 0);
}

TEST_F(LibraryTest, RemovalHandsTheConnectionOnPausedAndOnlyLocalRemovalIsReported)
{
    // Two entries with one id, as a file written elsewhere may hold.
    const QByteArray one = record(R"(,"paused":false)");
    QByteArray two = record(R"(,"paused":false)");
    two.replace(R"("createdAt":10)", R"("createdAt":5)");
    // The file holds "x" created at 10, "x" created at 5 and "y" created at 10.
    write("[" + one + "," + two + R"(,)" + QByteArray(record(R"(,"paused":false)")).replace(R"("id":"x")", R"("id":"y")") + "]");
    ChatConnectionLibrary store(path());
    ASSERT_EQ(store.connections().size(), 3);
    EXPECT_EQ(store.connection("x")->createdAt, Date::fromReference(10));

    QList<ChatConnectionChange> changes;
    QList<std::optional<ChatConnection>> updates;
    store.onChange = [&](const ChatConnectionChange &change) { changes << change; };
    store.onUpdate = [&](const std::optional<ChatConnection> &c) { updates << c; };

    // One call drops both entries named "x", yet yields a single change and a single update. The
    // update carries the entry created at 10, the one the look-up by id returns, with paused
    // turned on although the file said false.
    store.remove("x");
    ASSERT_EQ(store.connections().size(), 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().kind, ChatConnectionChange::Kind::removed);
    EXPECT_EQ(changes.first().id, "x");
    ASSERT_EQ(updates.size(), 1);
    EXPECT_TRUE(updates.first()->paused);
    EXPECT_EQ(updates.first()->createdAt, Date::fromReference(10));

    // A removal that came from syncing still hands the connection on paused, so updates grows to
    // 2, but it adds no change.
    store.removeSynced("y");
    EXPECT_TRUE(store.connections().isEmpty());
    EXPECT_EQ(changes.size(), 1);
    ASSERT_EQ(updates.size(), 2);
    EXPECT_TRUE(updates.last()->paused);

    // An id that is not stored hands nothing on.
    store.remove("unknown");
    EXPECT_EQ(updates.size(), 2);
    EXPECT_EQ(read(), "[]");
}

TEST_F(LibraryTest, LookUpsByChatAndEnds)
{
    ChatConnectionLibrary store(path());
    // The same chat is end b of one connection and end a of another, so the look-up has to check
    // both ends.
    const ChatConnection::End chat{serverA, "shared", "Shared", std::nullopt};
    store.apply(connection("as-b", 1, {serverB, "x", "X", std::nullopt}, chat));
    store.apply(connection("as-a", 2, chat, {serverB, "y", "Y", std::nullopt}));
    // Its default end a is also on serverA but in session "c1", so matching the server alone would
    // wrongly find it.
    store.apply(connection("other", 3));

    const auto found = store.connections(serverA, "shared");
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).id, "as-a");
    EXPECT_EQ(found.at(1).id, "as-b");

    // The pair starts with the chat asked about. In "as-b" that chat is end b, so the ends come
    // back swapped, with "x" second.
    EXPECT_EQ(found.at(1).ends(serverA, "shared")->first.sessionID, "shared");
    EXPECT_EQ(found.at(1).ends(serverA, "shared")->second.sessionID, "x");
    EXPECT_FALSE(found.at(1).ends(serverA, "elsewhere"));
    // A chat connected with itself is end a first.
    const ChatConnection self = connection("self", 4, chat, chat);
    EXPECT_EQ(self.ends(serverA, "shared")->first, self.a);
}
