// The saved lists of browser entries and Files views: one entry that does not read is skipped, the
// others are kept, and the file as it was is kept aside before the next write replaces it.

#include "TestSupport.h"

#include "browser/BrowserItemStore.h"
#include "files/FilesItemStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct BrowserStore {
    using Store = BrowserItemStore;
    static QUuid add(Store &store, const QUuid &serverID)
    {
        return store.open(BrowserItem::Kind::document(QStringLiteral("/srv/notes.md")), serverID, std::nullopt).id;
    }
};
struct FilesStore {
    using Store = FilesItemStore;
    static QUuid add(Store &store, const QUuid &serverID) { return store.add(serverID).id; }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

template <typename T>
class ItemStoreTest : public ::testing::Test {};
using Stores = ::testing::Types<BrowserStore, FilesStore>;
TYPED_TEST_SUITE(ItemStoreTest, Stores);
} // namespace

TYPED_TEST(ItemStoreTest, ABadEntryAmongGoodOnesIsSkippedAndTheOthersKept)
{
    using Store = typename TypeParam::Store;
    const QUuid serverA = QUuid::createUuid();
    const QUuid serverB = QUuid::createUuid();
    // A value of another kind, an object that is no entry, and an entry whose id is no UUID.
    const QJsonValue bad[] = {QJsonValue(17), QJsonObject{},
                              QJsonObject{{QStringLiteral("id"), QStringLiteral("not an id")},
                                          {QStringLiteral("serverID"), serverA.toString(QUuid::WithoutBraces)}}};
    for (const QJsonValue &entry : bad) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("items.json"));
        QList<QUuid> ids;
        {
            Store store(path);
            ids << TypeParam::add(store, serverA) << TypeParam::add(store, serverB);
        }
        QJsonArray entries = QJsonDocument::fromJson(readAll(path)).array();
        ASSERT_EQ(entries.size(), 2);
        entries.insert(1, entry);
        const QByteArray original = QJsonDocument(entries).toJson();
        writeAll(path, original);

        Store store(path);
        ASSERT_EQ(store.items().size(), 2) << qPrintable(QJsonDocument(QJsonArray{entry}).toJson());
        EXPECT_EQ(store.items().at(0).id, ids.at(0));
        EXPECT_EQ(store.items().at(1).id, ids.at(1));
        EXPECT_EQ(store.items(serverB).size(), 1);

        // The next write keeps the file as it was beside the new one.
        EXPECT_EQ(readAll(path), original);
        store.remove(ids.at(0));
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("items.json.unreadable-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(dir.filePath(aside.first())), original);
        const QJsonArray written = QJsonDocument::fromJson(readAll(path)).array();
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(Store(path).items().first().id, ids.at(1));
    }
}

TYPED_TEST(ItemStoreTest, AFileThatIsNoListGivesNoEntriesAndIsKeptAside)
{
    using Store = typename TypeParam::Store;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("items.json"));
    writeAll(path, QByteArrayLiteral(R"({"not":"a list"})"));
    Store store(path);
    EXPECT_TRUE(store.items().isEmpty());
    TypeParam::add(store, QUuid::createUuid());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("items.json.unreadable-*")}).size(), 1);
    EXPECT_EQ(Store(path).items().size(), 1);
}
