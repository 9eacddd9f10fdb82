/*
 * Drives ServerStore through its load, add, update, merge, replace and remove paths and checks
 * three things after each: the list in memory, the bytes on disk and the counters for writes and
 * change signals. The fixture gives a test its own folder and reads the file independently of the
 * store, so a wrong save can't hide behind correct memory. Deferred saves run only when a test
 * drains the event loop, which lets it look at the state before and after the write. Later tests
 * cover unreadable files, which the first write moves aside, and writes that fail.
 */
#include "TestSupport.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "servers/ServerStore.h"

#include "HostileStoreFiles.h"
#include "Printers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Collects the lines logged in the "servers" category while it lives.
class LogCapture {
public:
    // Qt's message handler is a plain function pointer and carries no object, so the capture
    // reaches its list through the static pointer. That allows one live capture at a time: a
    // second one takes over the pointer, and its destructor clears it for both.
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    // A message may come without a category, hence the null check before the comparison. Messages
    // that don't match are dropped, not passed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (s_lines && context.category && QByteArray(context.category) == "vantle.servers")
            s_lines->append(message);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Sets no id. Two calls give servers that add() accepts side by side, while a copy of a server
// keeps its id; tests use copies to stand for an edited or duplicate entry.
Server makeServer(const QString &name)
{
    Server s;
    s.name = name;
    s.host = name + u".example"_s;
    s.user = u"root"_s;
    s.group = u"Servers"_s;
    s.hostKey = u"ssh-ed25519 AAAA"_s;
    s.hostKeyFingerprint = u"SHA256:x"_s;
    return s;
}

class ServerStoreTest : public ::testing::Test {
protected:
    // Clears what an earlier run left behind but creates nothing, so a test starts with neither
    // file nor folder unless it calls writeFile(). The folder is named after the test, which keeps
    // tests from seeing each other's files.
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = testing_support::home() + u"/stores/"_s + QString::fromLatin1(info->name());
        QDir(m_folder).removeRecursively();
        m_url = m_folder + u"/Vantle/servers.json"_s;
    }

    QString url() const { return m_url; }

    // The assertion returns from this helper only; the calling test carries on after a failed
    // open.
    void writeFile(const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(m_url).absolutePath());
        QFile file(m_url);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // A file that can't be opened reads as empty, just like an empty file. Tests that care about
    // the difference ask QFile::exists instead.
    QByteArray readFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray fileData() const { return readFile(m_url); }

    QList<Server> fileServers() const { return json::readList<Server>(json::parse(fileData())); }

    QStringList asideFiles() const
    {
        return QDir(QFileInfo(m_url).absolutePath()).entryList({u"servers.json.unreadable-*"_s}, QDir::Files);
    }

private:
    QString m_folder;
    QString m_url;
};

TEST_F(ServerStoreTest, DefaultLocationIsUnderAppSupport)
{
    EXPECT_EQ(ServerStore::defaultUrl(), AppPaths::appSupport() + u"/servers.json"_s);
    EXPECT_TRUE(ServerStore::defaultUrl().startsWith(testing_support::home()));
}

// Opening a store must not create its file; a missing file is a normal start, unlike an empty one,
// which counts as unreadable.
TEST_F(ServerStoreTest, MissingFileStartsEmptyAndWritesNothing)
{
    ServerStore store(url());
    EXPECT_TRUE(store.servers().isEmpty());
    EXPECT_EQ(store.writes(), 0);
    EXPECT_FALSE(QFile::exists(url()));
}

// The inner block destroys the first store before the second opens the same path, so the final
// checks see only what reached the disk.
TEST_F(ServerStoreTest, AddWritesCompactFileInOrder)
{
    {
        ServerStore store(url());
        QSignalSpy changed(&store, &ServerStore::serversChanged);
        const Server a = makeServer(u"a"_s), b = makeServer(u"b"_s);
        store.add(a);
        store.add(b);
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(store.writes(), 2);
        EXPECT_EQ(fileServers(), (QList<Server>{a, b}));
        EXPECT_FALSE(fileData().contains('\n'));
        EXPECT_TRUE(fileData().startsWith("[{"));

        // A known id is refused: no change, no write, no error.
        LogCapture log;
        Server again = a;
        again.name = u"renamed"_s;
        store.add(again);
        EXPECT_EQ(store.servers(), (QList<Server>{a, b}));
        EXPECT_EQ(store.writes(), 2);
        EXPECT_EQ(changed.count(), 2);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().contains(uuidText(a.id)));
    }
    ServerStore reopened(url());
    ASSERT_EQ(reopened.servers().size(), 2);
    EXPECT_EQ(reopened.servers().at(0).name, u"a"_s);
}

TEST_F(ServerStoreTest, LookupByOptionalId)
{
    ServerStore store(url());
    const Server a = makeServer(u"a"_s);
    store.add(a);
    EXPECT_FALSE(store.server(std::nullopt).has_value());
    EXPECT_FALSE(store.server(QUuid::createUuid()).has_value());
    EXPECT_EQ(store.server(a.id), a);
}

// Follows the write counter through both ways of saving: add writes at once (1), three updates
// share one deferred write (2), an update flushed by saveNow makes 3, and replace makes 4 while
// also covering the update before it. The signal is not coalesced: it fires for each of the three
// updates.
TEST_F(ServerStoreTest, DeferredSavesCoalesce)
{
    ServerStore store(url());
    Server a = makeServer(u"a"_s);
    store.add(a);
    QSignalSpy changed(&store, &ServerStore::serversChanged);

    for (const char *name : {"one", "two", "three"}) {
        a.name = QString::fromLatin1(name);
        store.update(a);
    }
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(store.unsaved());
    EXPECT_TRUE(store.savePending());
    EXPECT_EQ(store.writes(), 1);
    testing_support::drainEvents();
    EXPECT_EQ(store.writes(), 2);
    EXPECT_FALSE(store.unsaved());
    EXPECT_FALSE(store.savePending());
    EXPECT_EQ(fileServers().value(0).name, u"three"_s);

    // A flush before the task runs writes once; the task then finds nothing to do.
    a.name = u"four"_s;
    store.update(a);
    store.saveNow();
    EXPECT_EQ(store.writes(), 3);
    testing_support::drainEvents();
    EXPECT_EQ(store.writes(), 3);
    EXPECT_EQ(fileServers().value(0).name, u"four"_s);

    // An immediate write clears the pending change; the task then has nothing to write.
    a.name = u"five"_s;
    store.update(a);
    store.replace(a);
    EXPECT_EQ(store.writes(), 4);
    testing_support::drainEvents();
    EXPECT_EQ(store.writes(), 4);

    // saveNow with nothing unsaved writes nothing.
    store.saveNow();
    EXPECT_EQ(store.writes(), 4);
}

// Unknown ids are ignored by update and replace, without an error or a signal. Remove differs: it
// writes and signals whether or not the id was found, so the counter goes from 1 to 2 here.
TEST_F(ServerStoreTest, UnknownIdsChangeNothing)
{
    ServerStore store(url());
    const Server a = makeServer(u"a"_s);
    store.add(a);
    QSignalSpy changed(&store, &ServerStore::serversChanged);
    const Server stranger = makeServer(u"b"_s);
    store.update(stranger);
    EXPECT_NO_THROW(store.replace(stranger));
    testing_support::drainEvents();
    EXPECT_EQ(store.servers(), QList<Server>{a});
    EXPECT_EQ(store.writes(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(store.unsaved());

    // Removing an unknown id still writes.
    store.remove(stranger.id);
    EXPECT_EQ(store.writes(), 2);
    EXPECT_EQ(changed.count(), 1);
    store.remove(a.id);
    EXPECT_TRUE(store.servers().isEmpty());
    EXPECT_EQ(fileData(), QByteArray("[]"));
}

// Merging adds an unknown server, updates a known one in place and returns whether anything
// changed. An equal server returns false and schedules nothing. The two real changes here are
// saved by one deferred write, taking the counter from 1 to 2, and the order stays a, b.
TEST_F(ServerStoreTest, MergeReportsChanges)
{
    ServerStore store(url());
    Server a = makeServer(u"a"_s);
    store.add(a);
    QSignalSpy changed(&store, &ServerStore::serversChanged);

    EXPECT_FALSE(store.merge(a));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(store.savePending());

    const Server b = makeServer(u"b"_s);
    EXPECT_TRUE(store.merge(b));
    a.color = u"green"_s;
    EXPECT_TRUE(store.merge(a));
    EXPECT_EQ(store.servers(), (QList<Server>{a, b}));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(store.savePending());
    testing_support::drainEvents();
    EXPECT_EQ(store.writes(), 2);
    EXPECT_EQ(fileServers(), (QList<Server>{a, b}));
}

// Setting the list does not mark it unsaved, so draining the loop creates no file. The second call
// passes an equal list and sends no signal, which is why the count stays at 1.
TEST_F(ServerStoreTest, AssigningTheListWritesNothing)
{
    ServerStore store(url());
    QSignalSpy changed(&store, &ServerStore::serversChanged);
    const QList<Server> list{makeServer(u"a"_s), makeServer(u"b"_s)};
    store.setServers(list);
    store.setServers(list);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(store.unsaved());
    testing_support::drainEvents();
    EXPECT_EQ(store.writes(), 0);
    EXPECT_FALSE(QFile::exists(url()));
}

// The file holds first, other, second, where second shares first's id; the loaded list is first,
// other. Dropping a duplicate is logged once and does not make the file unreadable, so nothing is
// moved aside.
TEST_F(ServerStoreTest, DuplicateIdsKeepTheFirst)
{
    Server first = makeServer(u"first"_s);
    Server second = first;
    second.name = u"second"_s;
    const Server other = makeServer(u"other"_s);
    writeFile(QJsonDocument(QJsonArray{first.toJson(), other.toJson(), second.toJson()}).toJson());

    // The capture has to exist before the store does, because the duplicate is reported while
    // loading.
    LogCapture log;
    ServerStore store(url());
    EXPECT_EQ(store.servers(), (QList<Server>{first, other}));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(uuidText(first.id)));
    // The file keeps them until the next write.
    EXPECT_EQ(fileServers().size(), 3);
    EXPECT_TRUE(asideFiles().isEmpty());
}

// The four contents are an array with one bad entry, broken JSON, an empty file and an object in
// place of an array. One bad entry rejects the whole list: the good server beside it is not loaded
// either, and survives only in the file kept aside.
TEST_F(ServerStoreTest, UnreadableFileIsKeptAside)
{
    QJsonObject incomplete = makeServer(u"old"_s).toJson();
    // Without this field the entry is still valid JSON but can't be read as a server.
    incomplete.remove(u"addedAt"_s);
    const QByteArray unreadable = QJsonDocument(QJsonArray{makeServer(u"good"_s).toJson(), incomplete}).toJson();
    for (const QByteArray &content : {unreadable, QByteArray("{not json"), QByteArray(), QByteArray("{\"a\":1}")}) {
        // Each round needs an empty folder, or the file set aside by the previous round would be
        // counted too.
        QDir(QFileInfo(url()).absolutePath()).removeRecursively();
        writeFile(content);
        ServerStore store(url());
        EXPECT_TRUE(store.servers().isEmpty());
        EXPECT_EQ(fileData(), content); // loading alone touches nothing

        const Server added = makeServer(u"new"_s);
        store.add(added);
        EXPECT_EQ(fileServers(), QList<Server>{added});
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1) << content.constData();
        EXPECT_EQ(readFile(QFileInfo(url()).absolutePath() + u'/' + aside.first()), content);

        // Only the first write moves it; later writes replace the new file.
        store.remove(added.id);
        EXPECT_EQ(asideFiles().size(), 1);
        EXPECT_EQ(fileData(), QByteArray("[]"));
    }
}

class ServerStoreHostileFile : public ServerStoreTest, public ::testing::WithParamInterface<testing_support::HostileStoreFile> {};

// The entry is recorded before the store opens, then compared twice: at the same path after
// loading, and at the aside path after the first write. The move must therefore keep the entry as
// it was, not copy its content into a new one.
TEST_P(ServerStoreHostileFile, StartsEmptyAndKeepsItAsideBeforeTheFirstWrite)
{
    using namespace testing_support;
    const QByteArray sample = QJsonDocument(QJsonArray{makeServer(u"saved"_s).toJson()}).toJson(QJsonDocument::Compact);
    QDir().mkpath(QFileInfo(url()).absolutePath());
    GetParam().make(url(), sample);
    const PathEntry before = entryAt(url());
    ServerStore store(url());
    EXPECT_TRUE(store.servers().isEmpty());
    EXPECT_EQ(entryAt(url()), before) << "loading touches nothing";

    const Server added = makeServer(u"new"_s);
    store.add(added);
    const QStringList aside = keptAside(url());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(entryAt(aside.first()), before);
    EXPECT_EQ(fileServers(), QList<Server>{added});

    store.remove(added.id);
    EXPECT_EQ(keptAside(url()).size(), 1) << "only the first write keeps a file aside";
}

// The parameter's name becomes part of the test's name, so it must be unique and made of
// characters GoogleTest accepts. SetUp() also builds the folder path from it.
INSTANTIATE_TEST_SUITE_P(Files, ServerStoreHostileFile, ::testing::ValuesIn(testing_support::hostileStoreFiles()),
                         [](const auto &info) { return std::string(info.param.name); });

// When the old file can't be moved aside, the write is given up, not forced: add throws, the
// counter stays at 0 and the old bytes remain. The added server stays in the list, so a later
// successful write saves it.
TEST_F(ServerStoreTest, AnUnreadableFileThatCannotBeMovedAsideIsNeverReplaced)
{
    const QString unmovable = QFileInfo(url()).absolutePath() + u'/' + testing_support::unmovableName();
    writeFile("{not json");
    // writeFile() writes only to the fixture's own path, so the content is renamed to the path
    // this store uses.
    QFile::rename(url(), unmovable);
    ServerStore store(unmovable);
    const Server a = makeServer(u"a"_s);
    EXPECT_THROW(store.add(a), UserError);
    EXPECT_EQ(readFile(unmovable), QByteArray("{not json"));
    EXPECT_EQ(store.servers(), QList<Server>{a}); // the change stays in memory
    EXPECT_EQ(store.writes(), 0);
    EXPECT_TRUE(testing_support::keptAside(unmovable).isEmpty());

    // Once the file is gone, the next write saves the list.
    QFile::remove(unmovable);
    store.remove(QUuid::createUuid()); // removing writes, also for an id that is not there
    EXPECT_EQ(json::readList<Server>(json::parse(readFile(unmovable))), QList<Server>{a});
}

TEST_F(ServerStoreTest, WriteFailures)
{
    // A regular file where the folder belongs makes every write fail, also as root.
    const QString blocked = QFileInfo(url()).absolutePath() + u"/blocker/servers.json"_s;
    writeFile("x");
    // The file holding "x" becomes "blocker", the very name the store needs as a folder.
    QFile::rename(url(), QFileInfo(blocked).absolutePath());

    ServerStore store(blocked);
    const Server a = makeServer(u"a"_s);
    EXPECT_THROW(store.add(a), UserError);
    EXPECT_EQ(store.servers(), QList<Server>{a}); // the change stays in memory
    EXPECT_EQ(store.writes(), 0);

    // Starting the capture after the failed add leaves only the deferred save's message to count.
    LogCapture log;
    Server renamed = a;
    renamed.name = u"b"_s;
    store.update(renamed);
    // Nobody is there to catch an error from a deferred save, so it is logged. The task is
    // finished and no longer pending, but the change stays marked unsaved.
    testing_support::drainEvents();
    EXPECT_TRUE(store.unsaved());
    EXPECT_FALSE(store.savePending());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(u"Couldn't save the servers: "_s));

    EXPECT_THROW(store.replace(renamed), UserError);
    EXPECT_THROW(store.remove(a.id), UserError);
    EXPECT_TRUE(store.unsaved());
}

// Destroying the store cancels the deferred save: the rename is lost and the file keeps the name
// written by add. Callers that need the change must call saveNow() first.
TEST_F(ServerStoreTest, DestroyedStoreDoesNotSave)
{
    Server a = makeServer(u"a"_s);
    {
        ServerStore store(url());
        store.add(a);
        a.name = u"changed"_s;
        store.update(a);
    }
    testing_support::drainEvents();
    EXPECT_EQ(fileServers().value(0).name, u"a"_s);
}

// With a null logger the duplicates are still removed, three copies becoming one, but nothing is
// reported.
TEST_F(ServerStoreTest, DedupeWithoutLogger)
{
    LogCapture log;
    const Server a = makeServer(u"a"_s);
    EXPECT_EQ(ServerStore::dedupe({a, a, a}, nullptr), QList<Server>{a});
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
