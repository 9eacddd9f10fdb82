// Browser entries and browser.json, and the address rules they share: typed addresses, loopback
// ports, host-and-port texts and the agent's site words.

#include "browser/BrowserAddress.h"
#include "browser/BrowserItemStore.h"
#include "core/Clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace browser;

namespace {

const QUuid serverA = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
const QUuid serverB = QUuid::fromString(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A fatal assertion is only allowed in a function that returns void. It ends this helper, not
    // the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Writes one entry in the stored form, with the server's id in upper case and without braces. The
// number goes in with a second arg() call, which fills the lowest marker still left. The address
// must therefore hold no percent escapes: with "a%2Fb" the second call would fill that %2 instead
// of %4.
QString webEntry(const char *id, const QUuid &server, const char *url, double created)
{
    return QStringLiteral(R"({"id":"%1","serverID":"%2","kind":{"web":{"url":"%3"}},"createdAt":%4})")
        .arg(QLatin1String(id), server.toString(QUuid::WithoutBraces).toUpper(), QLatin1String(url))
        .arg(created);
}

struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    ScopedManualClock clock;
    // The Vantle folder does not exist at first. The store makes it when it writes, but a test
    // that puts a file there before constructing the store has to make it itself.
    QString path() const { return dir.filePath(QStringLiteral("Vantle/browser.json")); }
};

} // namespace

TEST(TypedAddress, Table)
{
    struct Case {
        const char *typed;
        const char *expected; // nullptr: none
    };
    // Spaces around the text are trimmed, one inside rules it out, and a word without a dot is no
    // address. A name gets https, while loopback hosts and the .vantle name get http.
    // "LOCALHOST:3000" gives none: in upper case it is not taken for the local host, and as a name
    // it lacks a dot.
    const Case cases[] = {
        {"  example.com  ", "https://example.com"},
        {"example.com/docs/a", "https://example.com/docs/a"},
        {"exa mple.com", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"word", nullptr},
        {"localhost:5173", "http://localhost:5173"},
        {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"[::1]:3000", "http://[::1]:3000"},
        {"LOCALHOST:3000", nullptr},
        {"box.vantle:8000", "http://box.vantle:8000"},
        // Kept as typed (the address type writes scheme and host in lower case).
        {"HTTPS://Example.com/A", "https://example.com/A"},
        {"http://localhost", "http://localhost"},
        // Not a web scheme: taken as a name whose host "ftp" has no dot.
        {"ftp://example.com", nullptr},
    };
    for (const auto &c : cases) {
        const auto url = webAddress(QString::fromUtf8(c.typed));
        if (!c.expected) {
            EXPECT_FALSE(url) << c.typed << " gave " << qPrintable(url ? url->toString() : QString());
            continue;
        }
        // Has to be fatal, because the next line dereferences the optional.
        ASSERT_TRUE(url) << c.typed;
        EXPECT_EQ(url->toString(), QLatin1String(c.expected)) << c.typed;
    }
}

TEST(LocalPort, Table)
{
    struct Case {
        const char *url;
        int port; // -1: none
    };
    const Case cases[] = {
        {"http://localhost", 80},          {"https://app.localhost", 443},
        {"http://127.0.0.1:3000/x", 3000}, {"http://[::1]:8080", 8080},
        {"http://0.0.0.0:5000", 5000},     {"HTTP://LOCALHOST:81", 81},
        {"http://192.168.1.4:3000", -1},   {"ws://localhost:3000", -1},
        {"http://localhost:70000", -1},    {"about:blank", -1},
    };
    for (const auto &c : cases) {
        const auto port = localPort(QUrl(QString::fromUtf8(c.url)));
        // The negative case is split off before the cast, since quint16(-1) would be 65535, a real
        // port number.
        if (c.port < 0)
            EXPECT_FALSE(port) << c.url;
        else
            EXPECT_EQ(port, std::optional<quint16>(quint16(c.port))) << c.url;
    }
}

TEST(HostAndPort, Table)
{
    // QUrl::host() gives an IPv6 host without brackets, and "::1:8080" could not be told from a
    // longer address, so they have to be put back. No default port is added, and an address
    // without a host comes back whole.
    EXPECT_EQ(hostAndPort(QUrl(QStringLiteral("http://[::1]:8080/a"))), QStringLiteral("[::1]:8080"));
    EXPECT_EQ(hostAndPort(QUrl(QStringLiteral("https://example.com/a"))), QStringLiteral("example.com"));
    EXPECT_EQ(hostAndPort(QUrl(QStringLiteral("about:blank"))), QStringLiteral("about:blank"));
}

TEST(SiteWords, Table)
{
    EXPECT_EQ(siteWords(QStringLiteral("https://www.example.com/"), 60), QStringLiteral("example.com"));
    EXPECT_EQ(siteWords(QStringLiteral("https://www.example.com/?q=1"), 60), QStringLiteral("example.com/?q=1"));
    EXPECT_EQ(siteWords(QStringLiteral("https://example.com/a%20b#top"), 60), QStringLiteral("example.com/a b"));
    EXPECT_EQ(siteWords(QStringLiteral("not an address"), 60), QStringLiteral("not an address"));
    // "example.com/" has 12 characters, so 49 letters bring the words to 61, one over the limit.
    // What comes back is the first 59 characters and the ellipsis, 60 in all.
    const QString long61 = QStringLiteral("https://example.com/") + QString(61 - 12, QLatin1Char('a'));
    const QString words = siteWords(long61, 60);
    EXPECT_EQ(words.size(), 60);
    EXPECT_TRUE(words.endsWith(QChar(0x2026)));
    EXPECT_EQ(words.left(59), (QStringLiteral("example.com/") + QString(49, QLatin1Char('a'))).left(59));
    // The ellipsis counts towards the limit, so at 1 there is no room for any of the text.
    EXPECT_EQ(siteWords(QStringLiteral("abc"), 1), QString(QChar(0x2026)));
}

TEST(BrowserItemTitle, Table)
{
    auto web = [](const char *url, std::optional<QString> title) {
        BrowserItem item;
        item.kind = BrowserItem::Kind::web(QUrl(QString::fromUtf8(url)));
        item.pageTitle = std::move(title);
        return item.title();
    };
    auto document = [](const char *path) {
        BrowserItem item;
        item.kind = BrowserItem::Kind::document(QString::fromUtf8(path));
        return item.title();
    };
    // A blank page is "New Tab" even when it has a title. A title of spaces counts as none and
    // falls back to host and port, but a usable title is returned with its outer spaces still on.
    EXPECT_EQ(web("about:blank", QStringLiteral("Page")), QStringLiteral("New Tab"));
    EXPECT_EQ(web("http://localhost:3000/", QStringLiteral("   ")), QStringLiteral("localhost:3000"));
    EXPECT_EQ(web("http://[::1]:3000/", std::nullopt), QStringLiteral("[::1]:3000"));
    EXPECT_EQ(web("https://example.com/", QStringLiteral(" Docs ")), QStringLiteral(" Docs "));
    // The last part of the path names the document, with a final slash ignored. The root has no
    // such part and is shown as the slash.
    EXPECT_EQ(document("/srv/app/docs/"), QStringLiteral("docs"));
    EXPECT_EQ(document("/"), QStringLiteral("/"));
}

TEST_F(StoreFixture, OpenReusesOnlyTheSameChatsEntryOfAnEqualKind)
{
    BrowserItemStore store(path());
    const auto url = QUrl(QStringLiteral("http://localhost:3000/"));
    const auto first = store.open(BrowserItem::Kind::web(url), serverA, QStringLiteral("chat-1"));
    // open() has just written the file. Taking it away makes any later write visible, because the
    // file would come back.
    ASSERT_TRUE(QFile::remove(path()));

    // Same chat, same kind: the first entry, nothing written.
    EXPECT_EQ(store.open(BrowserItem::Kind::web(url), serverA, QStringLiteral("chat-1")), first);
    EXPECT_FALSE(QFile::exists(path()));

    // Other chat, other kind, an address that differs only by its slash, or no chat: new entries.
    const auto other = store.open(BrowserItem::Kind::web(url), serverA, QStringLiteral("chat-2"));
    // The path is the very text of the web address, so the two entries differ in nothing but their
    // kind.
    const auto doc = store.open(BrowserItem::Kind::document(url.toString()), serverA, QStringLiteral("chat-1"));
    const auto noSlash = store.open(BrowserItem::Kind::web(QUrl(QStringLiteral("http://localhost:3000"))), serverA,
                                    QStringLiteral("chat-1"));
    const auto plain1 = store.open(BrowserItem::Kind::web(url), serverA, std::nullopt);
    const auto plain2 = store.open(BrowserItem::Kind::web(url), serverA, std::nullopt);
    const QList<QUuid> ids{first.id, other.id, doc.id, noSlash.id, plain1.id, plain2.id};
    // A set drops duplicates, so a size of 6 means that all the ids differ. The count of items
    // then shows that the repeated call for chat-1 added no entry.
    EXPECT_EQ(QSet<QUuid>(ids.begin(), ids.end()).size(), 6);
    EXPECT_EQ(store.items().size(), 6);
    EXPECT_FALSE(plain1.fromChat);

    // A second store on the same path has only the file to go by, so equal lists show that the
    // entries and their order survive being written and read.
    BrowserItemStore reread(path());
    EXPECT_EQ(reread.items(), store.items());
}

TEST_F(StoreFixture, ChangesWriteOnlyWhenSomethingChanged)
{
    BrowserItemStore store(path());
    const auto entry = store.open(BrowserItem::Kind::web(QUrl(QStringLiteral("https://example.com"))), serverA, std::nullopt);
    ASSERT_TRUE(QFile::remove(path()));

    // Three calls that change nothing: no chat for an entry that has none, an address change
    // without an address or a title, and an id that the store doesn't know.
    store.setFromChat(std::nullopt, entry.id);
    store.update(entry.id, [](BrowserItem &item) { item.setAddress(std::nullopt, std::nullopt); });
    store.update(QUuid::createUuid(), [](BrowserItem &item) { item.pageTitle = QStringLiteral("x"); });
    EXPECT_FALSE(QFile::exists(path()));

    // Both values differ from the stored ones, so this call brings the file back.
    store.update(entry.id,
                 [](BrowserItem &item) { item.setAddress(QUrl(QStringLiteral("https://example.org")), QStringLiteral("Org")); });
    ASSERT_TRUE(QFile::exists(path()));
    EXPECT_EQ(store.item(entry.id)->kind.url, QUrl(QStringLiteral("https://example.org")));
    EXPECT_EQ(store.item(entry.id)->pageTitle, QStringLiteral("Org"));

    // A document keeps its path whatever address it is given.
    BrowserItem document;
    document.kind = BrowserItem::Kind::document(QStringLiteral("/a.md"));
    document.setAddress(QUrl(QStringLiteral("https://example.org")), std::nullopt);
    EXPECT_EQ(document.kind, BrowserItem::Kind::document(QStringLiteral("/a.md")));

    // Removing an id nobody has still writes.
    ASSERT_TRUE(QFile::remove(path()));
    store.remove(QUuid::createUuid());
    EXPECT_TRUE(QFile::exists(path()));

    // Asking without an id gives no entry, and a server without entries gives an empty list;
    // neither is an error.
    EXPECT_FALSE(store.item(std::nullopt));
    EXPECT_TRUE(store.items(serverB).isEmpty());
}

TEST_F(StoreFixture, ServerEntriesAreOldestFirstAndStable)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Vantle"))));
    // serverA has the entries created at 30, 10 and 10, in that order in the file. By age they
    // become c, d, a: the two equal times keep their order from the file, which takes a stable
    // sort. The second entry is just as old but belongs to serverB and is left out.
    const QString json = QLatin1Char('[') + webEntry("AAAAAAAA-0000-0000-0000-000000000001", serverA, "https://a.example", 30)
        + QLatin1Char(',') + webEntry("AAAAAAAA-0000-0000-0000-000000000002", serverB, "https://b.example", 10) + QLatin1Char(',')
        + webEntry("AAAAAAAA-0000-0000-0000-000000000003", serverA, "https://c.example", 10) + QLatin1Char(',')
        + webEntry("AAAAAAAA-0000-0000-0000-000000000004", serverA, "https://d.example", 10) + QLatin1Char(']');
    writeFile(path(), json.toUtf8());
    BrowserItemStore store(path());
    QStringList hosts;
    for (const auto &item : store.items(serverA))
        hosts << item.kind.url->host();
    EXPECT_EQ(hosts, (QStringList{QStringLiteral("c.example"), QStringLiteral("d.example"), QStringLiteral("a.example")}));
}

// One bad entry costs only itself: the other servers' entries load, and the file as it was is kept
// aside before the next write replaces it.
TEST_F(StoreFixture, AnUnreadableEntryIsSkippedAndTheFileKeptAside)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Vantle"))));
    // In turn: no creation time, a kind that is both web and document, a kind nobody knows, and an
    // element that is no object. Each is valid JSON, so the array itself parses and the fault
    // stays within one element.
    const QString bad[] = {
        QStringLiteral(
            R"({"id":"AAAAAAAA-0000-0000-0000-00000000000F","serverID":"%1","kind":{"web":{"url":"https://x.example"}}})"),
        QStringLiteral(
            R"({"id":"AAAAAAAA-0000-0000-0000-00000000000F","serverID":"%1","kind":{"web":{"url":"https://x.example"},"document":{"path":"/a"}},"createdAt":1})"),
        QStringLiteral(R"({"id":"AAAAAAAA-0000-0000-0000-00000000000F","serverID":"%1","kind":{"other":{}},"createdAt":1})"),
        QStringLiteral(R"(17)"),
    };
    for (const auto &entry : bad) {
        // The bad entry stands between two good ones, so a reader that gave up at the first
        // failure would lose serverB's entry. replace() leaves a text without the marker as it is,
        // which the plain 17 needs.
        const QByteArray original =
            (QLatin1Char('[') + webEntry("AAAAAAAA-0000-0000-0000-000000000001", serverA, "https://a.example", 1)
             + QLatin1Char(',') + QString(entry).replace(QStringLiteral("%1"), serverA.toString(QUuid::WithoutBraces).toUpper())
             + QLatin1Char(',') + webEntry("AAAAAAAA-0000-0000-0000-000000000002", serverB, "https://b.example", 2)
             + QLatin1Char(']'))
                .toUtf8();
        writeFile(path(), original);
        {
            BrowserItemStore store(path());
            ASSERT_EQ(store.items().size(), 2) << qPrintable(entry);
            EXPECT_EQ(store.items(serverA).size(), 1);
            EXPECT_EQ(store.items(serverB).size(), 1);
            // Nothing has been changed since loading: the save alone has to set the old file aside
            // before writing over it.
            store.save();
        }
        // The copy's name is left open. Any other file with "browser" in its name counts, as long
        // as one of them holds the original bytes.
        const auto aside = QDir(dir.filePath(QStringLiteral("Vantle"))).entryList(QDir::Files).filter(QStringLiteral("browser"));
        EXPECT_GE(aside.size(), 2) << qPrintable(aside.join(u' '));
        bool kept = false;
        for (const auto &name : aside)
            kept = kept
                || (name != QLatin1String("browser.json")
                    && readFile(dir.filePath(QStringLiteral("Vantle/") + name)) == original);
        EXPECT_TRUE(kept) << qPrintable(entry);
        // The new file holds the two readable entries only, so from here on the copy is the one
        // place that still has the bad one.
        EXPECT_EQ(QJsonDocument::fromJson(readFile(path())).array().size(), 2);
        // Without this, the count of at least two files would be met in the next round by the copy
        // from this one.
        for (const auto &name : aside)
            if (name != QLatin1String("browser.json"))
                QFile::remove(dir.filePath(QStringLiteral("Vantle/") + name));
    }
}

TEST_F(StoreFixture, AReadableFileIsNotKeptAside)
{
    BrowserItemStore store(path());
    store.open(BrowserItem::Kind::document(QStringLiteral("/srv/a.md")), serverA, std::nullopt);
    // The first store began without a file. This one reads a good file and then writes over it,
    // which is the situation where a copy could be made needlessly.
    BrowserItemStore again(path());
    again.save();
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Vantle"))).entryList(QDir::Files), QStringList{QStringLiteral("browser.json")});
}
