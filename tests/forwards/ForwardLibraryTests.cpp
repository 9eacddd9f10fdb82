// The forward store: all-or-nothing loading of forwards.json, its name order, local saves and
// deletes with their reports to account sync, and forwards applied from the account.

#include "TestSupport.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "forwards/ForwardLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The arguments set only the name and the id; the other fields are fixed. All forwards made here
// therefore share one server ID, which a test can fetch from a throwaway named(""), and the
// reference date 100, against which a later stamp shows.
SavedForward named(const QString &name, const QUuid &id = QUuid::createUuid())
{
    SavedForward f;
    f.id = id;
    f.serverID = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000aa}"));
    f.name = name;
    f.listenHost = QStringLiteral("localhost");
    f.listenPort = 3000;
    f.targetHost = QStringLiteral("localhost");
    f.targetPort = 3000;
    f.updatedAt = Date::fromReference(100);
    return f;
}

// Builds one element of the stored array: the id stands beside the forward's own JSON, which goes
// under "data".
QJsonObject entry(const SavedForward &f)
{
    return QJsonObject{{"id", uuidText(f.id)}, {"data", f.toJson()}};
}

class ForwardLibraryTest : public ::testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("forwards.json")); }
    // The QFile closes when this helper returns, which flushes the text, so a library must be
    // built after the call. A failed ASSERT leaves only this helper, not the test that called it.
    void writeFile(const QJsonArray &entries)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json::compact(entries));
    }
    QStringList names(const ForwardLibrary &library) const
    {
        QStringList out;
        for (const SavedForward &f : library.forwards())
            out << f.name;
        return out;
    }

    // Time stands still until a test advances it, so a stamp can be compared exactly with the
    // clock's current time.
    ScopedManualClock time;
    QTemporaryDir folder;
};

} // namespace

// Each broken file also holds a valid entry, "Other". An empty library therefore shows that
// loading drops the good entries along with the bad one.
TEST_F(ForwardLibraryTest, OneBadEntryEmptiesTheWholeLibrary)
{
    const SavedForward good = named(QStringLiteral("Web"));
    // QJsonObject::value returns a copy, so the shortened body has to be inserted again for the
    // entry to change.
    auto without = [&](const char *key) {
        QJsonObject e = entry(good);
        QJsonObject body = e.value("data").toObject();
        body.remove(QLatin1String(key));
        e.insert("data", body);
        return e;
    };
    QJsonObject unknownKind = entry(good);
    QJsonObject body = unknownKind.value("data").toObject();
    body.insert("kind", "reverse");
    unknownKind.insert("data", body);
    QJsonObject wrongServerKey = entry(good);
    body = wrongServerKey.value("data").toObject();
    // Moves the value from "serverId" to "serverID". The two differ only in case, and that is
    // enough to make the entry unreadable.
    body.insert("serverID", body.take("serverId"));
    wrongServerKey.insert("data", body);

    for (const QJsonObject &bad : {without("updatedAt"), unknownKind, wrongServerKey}) {
        writeFile(QJsonArray{entry(named(QStringLiteral("Other"))), bad});
        ForwardLibrary library(path());
        EXPECT_TRUE(library.forwards().isEmpty());
    }
    // The same entry without a change loads, so the empty results above come from the edits. It
    // also equals the original in full: loading puts no new date on it.
    writeFile(QJsonArray{entry(good)});
    EXPECT_EQ(ForwardLibrary(path()).forwards(), QList<SavedForward>{good});
}

// The entry is valid JSON, but its id is a number and it has no data, so the file parses and still
// cannot be loaded.
TEST_F(ForwardLibraryTest, AnUnreadableFileIsKeptAsideBeforeTheFirstSave)
{
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[{\"id\": 3}]");
    }
    ForwardLibrary library(path());
    library.put(named(QStringLiteral("Web")));
    // The pattern leaves the end of the name open; what counts is that exactly one old file was
    // set aside.
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("forwards.json.unreadable-*")});
    EXPECT_EQ(aside.size(), 1);
    EXPECT_EQ(ForwardLibrary(path()).forwards().size(), 1);
}

// Digits compare as numbers and case is ignored: 9, 10, 100. Plain text order would give "Port
// 10", "Port 100", "port 9".
TEST_F(ForwardLibraryTest, SortsNamesAsFileBrowsersDoAndKeepsEqualNamesInOrder)
{
    ForwardLibrary library(path());
    library.put(named(QStringLiteral("Port 100")));
    library.put(named(QStringLiteral("port 9")));
    library.put(named(QStringLiteral("Port 10")));
    EXPECT_EQ(names(library), (QStringList{"port 9", "Port 10", "Port 100"}));

    // A newly added forward comes after existing ones of the same name.
    const QUuid first = library.forwards(named("").serverID).at(1).id;
    // The list was port 9, Port 10, Port 100. The twin goes in at index 2, between the first Port
    // 10 at index 1 and Port 100.
    const SavedForward twin = named(QStringLiteral("Port 10"));
    library.put(twin);
    EXPECT_EQ(library.forwards().at(1).id, first);
    EXPECT_EQ(library.forwards().at(2).id, twin.id);
}

TEST_F(ForwardLibraryTest, PutStampsStoresWritesAndReportsOnce)
{
    ForwardLibrary library(path());
    QList<ForwardChange> changes;
    library.onChange = [&](const ForwardChange &c) { changes << c; };

    time.clock.advanceSeconds(50);
    SavedForward f = named(QStringLiteral("B"));
    library.put(f);
    // An ASSERT, because the next lines index into the list.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, ForwardChange::Kind::saved);
    EXPECT_EQ(changes[0].forward.updatedAt, Clock::current().now());
    library.put(named(QStringLiteral("C")));

    // An existing id is replaced in place, then the list is sorted again.
    time.clock.advanceSeconds(5);
    f.name = QStringLiteral("D");
    library.put(f);
    // The list held B and C. Replacing B gives D, C, and sorting gives C, D. Without the second
    // sort the renamed forward would stay first.
    EXPECT_EQ(names(library), (QStringList{"C", "D"}));
    EXPECT_EQ(library.forward(f.id)->updatedAt, Clock::current().now());
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(names(ForwardLibrary(path())), (QStringList{"C", "D"}));
}

// The file lists Zed before Alpha. Loading sorts them, and a lookup by the shared id returns the
// first in sorted order, Alpha.
TEST_F(ForwardLibraryTest, DuplicateIdsAreKeptAndRemovedTogether)
{
    const QUuid id = QUuid::createUuid();
    writeFile(QJsonArray{entry(named(QStringLiteral("Zed"), id)), entry(named(QStringLiteral("Alpha"), id))});
    ForwardLibrary library(path());
    ASSERT_EQ(library.forwards().size(), 2);
    EXPECT_EQ(library.forward(id)->name, "Alpha");
    library.remove(id);
    EXPECT_TRUE(library.forwards().isEmpty());
}

TEST_F(ForwardLibraryTest, RemovingAnUnknownIdStillWritesAndReports)
{
    ForwardLibrary library(path());
    library.put(named(QStringLiteral("Web")));
    // With the file deleted, its presence after the removal proves that the removal wrote it.
    QFile::remove(path());
    QList<ForwardChange> changes;
    library.onChange = [&](const ForwardChange &c) { changes << c; };
    const QUuid unknown = QUuid::createUuid();
    library.remove(unknown);
    EXPECT_TRUE(QFile::exists(path()));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, ForwardChange::Kind::removed);
    EXPECT_EQ(changes[0].id, unknown);
    EXPECT_EQ(library.forwards().size(), 1);
}

TEST_F(ForwardLibraryTest, RemoteChangesAreStoredAsTheyAreAndReportNothing)
{
    ForwardLibrary library(path());
    int reports = 0;
    library.onChange = [&](const ForwardChange &) { ++reports; };
    SavedForward f = named(QStringLiteral("Web"));
    library.applyRemote(f);
    // Compares the whole forward, so this also shows that the date 100 was not replaced by the
    // current time, as put would do.
    EXPECT_EQ(library.forward(f.id), f);

    // Identical: nothing is written (the file stays away).
    QFile::remove(path());
    library.applyRemote(f);
    EXPECT_FALSE(QFile::exists(path()));

    // Only updatedAt differs: stored, its date kept as it came.
    f.updatedAt = Date::fromReference(200);
    library.applyRemote(f);
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(library.forward(f.id)->updatedAt, Date::fromReference(200));

    library.applyRemoteRemoval(f.id);
    EXPECT_TRUE(library.forwards().isEmpty());
    // The counter covers the three applied forwards and the removal together.
    EXPECT_EQ(reports, 0);
}
