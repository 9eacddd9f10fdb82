// The recent chats: recording, the cap, reading the file entry by entry, and the rows of chats
// that need the user and of chats looked at lately.

#include "AppModelFixture.h"

#include "app/model/RecentChats.h"
#include "core/AppPaths.h"

#include <QDir>
#include <QSignalSpy>

namespace app_model_test {
namespace {

// Drives RecentChats both directly on a JSON file in the fixture's folder and through the running
// app model. The direct tests write the file by hand or let record() write it, then compare the
// entries in memory with what is parsed back from disk. The row tests set the sessions of two
// servers and record chats through the app, because rows are worked out from the stored entries
// together with each server's current list.
class RecentChatsTest : public AppModelTest {
protected:
    QString file() const { return path("recent-chats.json"); }
    void writeFile(const QByteArray &data)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Parses the file anew at each call, so it shows what reached the disk and not what the object
    // holds. A missing file and one without an array both give an empty array.
    QJsonArray saved() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).array() : QJsonArray();
    }
    static QJsonObject entry(const QUuid &server, const QString &chat, double at)
    {
        return {{"serverID", uuidText(server)}, {"sessionID", chat}, {"at", at}};
    }
    int keptAside() const { return QDir(folder.path()).entryList({QStringLiteral("recent-chats.json.unreadable-*")}).size(); }
};

TEST_F(RecentChatsTest, RecordingPutsTheChatFirstOnceKeepsTwentyAndSavesOnlyChanges)
{
    RecentChats recent(file());
    QSignalSpy changed(&recent, &RecentChats::entriesChanged);
    const QUuid server = QUuid::createUuid();
    const Date t0 = time.clock.now();
    // Twenty-one records at t0 to t0+20 s against a cap of twenty: c0 falls out, c20 leads and c1
    // ends the list.
    for (int i = 0; i < 21; ++i)
        recent.record({server, QStringLiteral("c%1").arg(i)}, t0.addingSeconds(i));
    ASSERT_EQ(recent.entries().size(), 20);
    EXPECT_EQ(recent.entries().first().sessionID, QStringLiteral("c20"));
    EXPECT_EQ(recent.entries().last().sessionID, QStringLiteral("c1")); // the oldest went
    EXPECT_EQ(saved().size(), 20);

    // A chat already listed moves to the front with its new time, never twice.
    recent.record({server, QStringLiteral("c5")}, t0.addingSeconds(100));
    EXPECT_EQ(recent.entries().first().sessionID, QStringLiteral("c5"));
    EXPECT_EQ(recent.entries().first().at, t0.addingSeconds(100));
    EXPECT_EQ(std::count_if(recent.entries().begin(), recent.entries().end(),
                            [](const RecentChats::Entry &e) { return e.sessionID == QStringLiteral("c5"); }),
              1);
    // The same record again changes nothing and writes nothing.
    const int before = changed.count();
    // With the file gone, any write would bring it back, so its absence below shows that nothing
    // was saved.
    QFile::remove(file());
    recent.record({server, QStringLiteral("c5")}, t0.addingSeconds(100));
    EXPECT_EQ(changed.count(), before);
    EXPECT_FALSE(QFile::exists(file()));

    // The file's form: seconds since 2001 as numbers, upper-case ids.
    recent.record({server, QStringLiteral("c6")}, Date::fromReference(1.5));
    // The time 1.5 is far older than the others, yet c6 comes first: the order follows the calls
    // to record(), not the times given.
    const QJsonObject first = saved().first().toObject();
    EXPECT_EQ(first.value("at").toDouble(), 1.5);
    EXPECT_EQ(first.value("serverID").toString(), uuidText(server));
    EXPECT_EQ(first.keys(), (QStringList{"at", "serverID", "sessionID"}));
}

TEST_F(RecentChatsTest, AnEntryThatDoesNotReadCostsOnlyItselfAndTheFileIsKeptAsideBeforeTheFirstWrite)
{
    const QUuid server = QUuid::createUuid();
    QJsonArray stored;
    // Two good entries around two bad ones: one has its time as text instead of a number, the
    // other has no server. The good one after them must still load, in file order.
    stored << entry(server, QStringLiteral("a"), 10)
           << QJsonObject{{"serverID", uuidText(server)}, {"sessionID", "iso"}, {"at", "2024-05-01T10:00:00Z"}}
           << QJsonObject{{"sessionID", "no-server"}, {"at", 3}} << entry(server, QStringLiteral("b"), 5);
    writeFile(QJsonDocument(stored).toJson());
    {
        RecentChats recent(file());
        ASSERT_EQ(recent.entries().size(), 2);
        EXPECT_EQ(recent.entries()[0].sessionID, QStringLiteral("a"));
        EXPECT_EQ(recent.entries()[1].sessionID, QStringLiteral("b"));
        EXPECT_EQ(keptAside(), 0); // untouched until a write
        // This first write stores c, a and b. The two entries that did not read survive only in
        // the copy set aside.
        recent.record({server, QStringLiteral("c")}, time.clock.now());
        EXPECT_EQ(keptAside(), 1);
        EXPECT_EQ(saved().size(), 3);
    }
    // A file that is no array at all gives nothing and is kept aside the same way.
    writeFile(QByteArray(R"({"serverID":"x"})"));
    RecentChats recent(file());
    EXPECT_TRUE(recent.entries().isEmpty());
    recent.record({server, QStringLiteral("d")}, time.clock.now());
    EXPECT_EQ(keptAside(), 2);
}

TEST_F(RecentChatsTest, ThirtyStoredEntriesAllLoadAndTheNextRecordKeepsTwenty)
{
    const QUuid server = QUuid::createUuid();
    QJsonArray stored;
    for (int i = 0; i < 30; ++i)
        stored << entry(server, QStringLiteral("c%1").arg(i), 100 - i);
    writeFile(QJsonDocument(stored).toJson());
    RecentChats recent(file());
    EXPECT_EQ(recent.entries().size(), 30);
    // The cap acts on recording and not on loading: 31 entries are cut to 20 here.
    recent.record({server, QStringLiteral("new")}, time.clock.now());
    EXPECT_EQ(recent.entries().size(), 20);
    EXPECT_EQ(saved().size(), 20);
    EXPECT_EQ(keptAside(), 0); // everything had read
}

class RecentRowsTest : public RecentChatsTest {
protected:
    Server alpha, beta;
    void SetUp() override
    {
        RecentChatsTest::SetUp();
        start();
        alpha = add(QStringLiteral("Alpha"));
        beta = add(QStringLiteral("Beta"));
    }
    static SessionInfo waiting(const QString &id) { return chat(id, SessionStatus::needsApproval); }
    // Records from the back, so the argument reads newest first: of four chats, the last gets
    // now+1 s and the first now+4 s. The signed index lets an empty list end the loop at once.
    void recordInOrder(const QList<SessionSelection> &newestFirst)
    {
        for (qsizetype i = newestFirst.size() - 1; i >= 0; --i)
            app->recentChats().record(newestFirst[i], time.clock.now().addingSeconds(double(newestFirst.size() - i)));
    }
    // Turns each row into its chat id, with ! for one that needs the user. The server isn't shown,
    // so the ids in a test must differ across servers.
    QStringList rows(int limit)
    {
        QStringList out;
        for (const auto &row : app->recentChats().rows(*app, limit))
            out << row.session.id + (row.needsYou ? QStringLiteral("!") : QString());
        return out;
    }
};

TEST_F(RecentRowsTest, ChatsThatNeedTheUserComeFirstInRecentOrderAndAreNeverCutByTheLimit)
{
    app->connection(alpha.id).setSessions({waiting("w1"), waiting("w2"), waiting("w3"), chat("r1"), chat("r2")});
    app->connection(beta.id).setSessions({waiting("w4"), waiting("w5")});
    // w4 was looked at most recently, then w2; the others keep inbox order after them.
    recordInOrder({{beta.id, "w4"}, {alpha.id, "r1"}, {alpha.id, "w2"}, {alpha.id, "r2"}});
    // Five waiting chats exceed the limit of 4 and leave no place for r1 and r2, though both were
    // looked at.
    EXPECT_EQ(rows(4), (QStringList{"w4!", "w2!", "w1!", "w3!", "w5!"}));
}

TEST_F(RecentRowsTest, ANeedingChatThatIsAlsoRecentShowsOnceThenTheRecentChatsThatStillExist)
{
    app->connection(alpha.id).setSessions({waiting("w1"), chat("r1"), chat("r2"), chat("r4")});
    SessionInfo archived = chat("r3");
    app->connection(alpha.id).setArchived({archived});
    const Server gone = add(QStringLiteral("Gone"));
    app->connection(gone.id).setSessions({chat("g1")});
    recordInOrder({{alpha.id, "w1"},
                   {gone.id, "g1"},
                   {alpha.id, "r1"},
                   {alpha.id, "r3"},
                   {beta.id, "unlisted"},
                   {alpha.id, "r2"},
                   {alpha.id, "r4"}});
    app->store().remove(gone.id);
    // g1, the archived r3 and the unlisted chat give no row and use up none of the limit: r2 and
    // r4, sixth and seventh in the list, still fit.
    EXPECT_EQ(rows(4), (QStringList{"w1!", "r1", "r2", "r4"}));
    // Entries that yield no row stay: the removed server's chat is still listed.
    EXPECT_EQ(app->recentChats().entries().size(), 7);
    // A chat that comes back into its server's list shows again.
    app->connection(beta.id).setSessions({chat("unlisted")});
    // Fifth in the list, the chat now stands before r2 and takes the last of the three places; w1,
    // which needs the user, counts towards the limit.
    EXPECT_EQ(rows(3), (QStringList{"w1!", "r1", "unlisted"}));
    EXPECT_EQ(rows(1), (QStringList{"w1!"}));
}

} // namespace
} // namespace app_model_test
