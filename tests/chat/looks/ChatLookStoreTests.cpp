// The chat look store: reading its file whole or not at all, keys in canonical form, local
// changes written and reported, synced changes written silently, and an unreadable file kept.

#include "chat/looks/ChatLookStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QUuid server = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
const QString upper = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
const QString lower = upper.toLower();
const ChatLook hat{{QStringLiteral("hat"), QStringLiteral("cap")}};
const ChatLook crown{{QStringLiteral("hat"), QStringLiteral("crown")}};

class ChatLookStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("chat-looks.json")); }
    void write(const QByteArray &data) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList kept() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("chat-looks.json.unreadable-*")}, QDir::Files);
    }
};

} // namespace

TEST_F(ChatLookStoreTest, LoadingTakesTheWholeFileInCanonicalKeys)
{
    write("{\"" + lower.toUtf8() + ":a\":{\"hat\":\"cap\"},\"" + upper.toUtf8()
          + ":a\":{\"hat\":\"crown\"},\"nocolon\":{\"hat\":\"cap\"},\"" + upper.toUtf8() + ":b:c\":{}}");
    ChatLookStore store(path());
    EXPECT_EQ(store.looks().size(), 3) << "two spellings of one key leave one entry";
    EXPECT_TRUE(store.looks().contains(upper + QStringLiteral(":a")));
    EXPECT_TRUE(store.looks().contains(QStringLiteral("nocolon"))) << "a key that does not parse stays as it is";
    EXPECT_EQ(ChatLookStore::parseKey(upper + QStringLiteral(":b:c"))->second, QStringLiteral("b:c"));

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

    QFile::remove(path());
    store.setLook(hat, server, QStringLiteral("a"));
    store.removeLook(server, QStringLiteral("missing"));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(QFile::exists(path())) << "nothing written for no change";

    store.removeLook(server, QStringLiteral("a"));
    EXPECT_EQ(changes.size(), 2);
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

    QFile::remove(path());
    store.applySynced(upper + QStringLiteral(":a"), crown);
    EXPECT_FALSE(QFile::exists(path())) << "an equal look writes nothing";

    store.removeSynced(lower + QStringLiteral(":a"));
    EXPECT_TRUE(store.looks().isEmpty());
    EXPECT_EQ(read(), QByteArray("{}"));
    EXPECT_EQ(reports, 0);
}

TEST_F(ChatLookStoreTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    const QByteArray bad = "{\"" + upper.toUtf8() + ":a\":3}";
    write(bad);
    ChatLookStore store(path());
    EXPECT_TRUE(store.looks().isEmpty()) << "the whole file or nothing";
    EXPECT_EQ(read(), bad) << "untouched until something is saved";
    EXPECT_TRUE(kept().isEmpty());

    store.setLook(hat, server, QStringLiteral("b"));
    ASSERT_EQ(kept().size(), 1);
    QFile aside(folder.filePath(kept().first()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), bad);
    EXPECT_TRUE(read().contains(":b"));

    // A store whose file read well keeps nothing aside.
    ChatLookStore again(path());
    again.setLook(crown, server, QStringLiteral("c"));
    EXPECT_EQ(kept().size(), 1);
}

TEST_F(ChatLookStoreTest, NewChatsGetALookTheOthersDoNotWear)
{
    ChatLookStore store(path());
    store.catalogue = {{QStringLiteral("hat"), {QStringLiteral("cap"), QStringLiteral("crown"), QStringLiteral("bow")}}};
    store.setLook(hat, server, QStringLiteral("a"));
    store.setLook(crown, server, QStringLiteral("b"));
    const auto given = store.fillMissingLooks(server, QStringLiteral("new"), {"a", "b", "new"});
    EXPECT_EQ(given, (ChatLook{{QStringLiteral("hat"), QStringLiteral("bow")}}));
    EXPECT_EQ(store.look(server, QStringLiteral("new")), *given);
    // Its own current look does not count as taken.
    EXPECT_EQ(store.fillMissingLooks(server, QStringLiteral("new"), {"a", "b", "new"}), given);

    EXPECT_EQ(store.look(server, QStringLiteral("x")), store.look(server, QStringLiteral("x"))) << "derived, stable";
    EXPECT_FALSE(store.looks().contains(ChatLookStore::key(server, QStringLiteral("x")))) << "and not saved";
}
