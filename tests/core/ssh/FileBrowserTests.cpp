// The SFTP file browser, copies and the sudo file operations against a real sshd on loopback.

#include "SshTestSupport.h"

#include "core/ssh/FileBrowser.h"
#include "core/ssh/FileCopy.h"
#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemoteScripts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSet>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ssh_tests;
using testing_support::SshServer;

namespace {
// Names a server may hold that no shell command may read as anything but a name.
const QStringList hostileNames = {
    QStringLiteral("new\nline"), QStringLiteral("it's \"quoted\""), QStringLiteral("-rf"),
    QStringLiteral("*"),         QStringLiteral("$(touch pwned)"),  QStringLiteral("tab\tand space "),
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Files left under a part name in a folder.
QStringList partFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

struct CountingProgress : CopyProgress {
    std::function<bool(quint64, quint64)> onReport;
    std::atomic<int> reports{0};
    quint64 lastTotal = 0;
    bool report(quint64 done, quint64 total, const QString &) override
    {
        ++reports;
        lastTotal = total;
        return onReport ? onReport(done, total) : true;
    }
};

class FileBrowserTest : public ::testing::Test {
protected:
    SshServer server;
    std::shared_ptr<SshSession> session = logIn(server, authorizedKey(server));
    std::shared_ptr<FileBrowser> browser = await(session->openFileBrowser());
    QString root = server.homeFolder() + QStringLiteral("/work");
    QTemporaryDir local;

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root)); }

    // A tree copied down from the server, and one up to it, each into a new folder.
    struct CopyWay {
        const char *name;
        FilePlace from;
        QString fromPath;
        FilePlace to;
        QString toPath;
    };
    QList<CopyWay> bothWays(const QString &serverTree, const QString &localTree) const
    {
        const FilePlace here = FilePlace::thisDevice();
        const FilePlace there = FilePlace::server(browser);
        return {CopyWay{"down", there, serverTree, here, local.filePath(QStringLiteral("down"))},
                CopyWay{"up", here, localTree, there, root + QStringLiteral("/up")}};
    }

    // Without sudo on the machine, a stand-in in the login's PATH runs the command as it is.
    void sudoOrStandIn()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty())
            writeFile(
                server.binFolder() + QStringLiteral("/sudo"),
                "#!/bin/sh\nwhile [ $# -gt 0 ]; do case \"$1\" in --) shift; break ;; *) shift ;; esac; done\nexec \"$@\"\n",
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOther);
    }
};

// A file named by bytes (which need not be UTF-8).
void writeRaw(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

bool existsRaw(const QByteArray &path)
{
    struct stat s;
    return ::lstat(path.constData(), &s) == 0;
}
} // namespace

TEST_F(FileBrowserTest, ListsRenamesAndRemovesHostileNamesAsTheyAre)
{
    for (const QString &name : hostileNames)
        writeFile(root + QLatin1Char('/') + name, name.toUtf8());
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/folder/inner")));
    writeFile(root + QStringLiteral("/folder/inner/deep.txt"), "deep");
    ASSERT_EQ(::symlink("folder", (root + QStringLiteral("/link")).toLocal8Bit().constData()), 0);

    QSet<QString> names;
    for (const FileEntry &entry : await(browser->list(root))) {
        names.insert(entry.name);
        EXPECT_EQ(entry.path, root + QLatin1Char('/') + entry.name);
        if (entry.name == QLatin1String("link")) {
            EXPECT_EQ(entry.kind, FileEntry::Kind::link);
            EXPECT_TRUE(entry.isFolder);
        }
    }
    QSet<QString> expected(hostileNames.begin(), hostileNames.end());
    expected << QStringLiteral("folder") << QStringLiteral("link");
    EXPECT_EQ(names, expected);

    const FileEntry star = await(browser->entry(root + QStringLiteral("/*")));
    EXPECT_EQ(star.size, 1u);
    EXPECT_FALSE(star.isFolder);
    EXPECT_TRUE(await(browser->exists(root + QStringLiteral("/new\nline"))));
    EXPECT_FALSE(await(browser->exists(root + QStringLiteral("/pwned"))));
    EXPECT_EQ(await(browser->exist(
                  {root + QStringLiteral("/new\nline"), root + QStringLiteral("/pwned"), root + QStringLiteral("/link")})),
              (QList<bool>{true, false, true}));
    EXPECT_FALSE(QFileInfo::exists(server.homeFolder() + QStringLiteral("/pwned")));

    await(browser->rename(root + QStringLiteral("/-rf"), root + QStringLiteral("/-renamed")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/-renamed")));
    // A rename never replaces.
    const CoreError taken = coreErrorOf(browser->rename(root + QStringLiteral("/*"), root + QStringLiteral("/-renamed")));
    EXPECT_EQ(taken.text(), QStringLiteral("“-renamed” already exists."));
    EXPECT_EQ(readFile(root + QStringLiteral("/-renamed")), "-rf");

    await(browser->makeFolder(root + QStringLiteral("/made")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/made")).isDir());
    EXPECT_EQ(coreErrorOf(browser->makeFolder(root + QStringLiteral("/made"))).text(), QStringLiteral("“made” already exists."));

    // A folder goes with everything in it; a link goes, never what it leads to.
    await(browser->remove(root + QStringLiteral("/link")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/folder/inner/deep.txt")));
    await(browser->remove(root + QStringLiteral("/folder")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/folder")));
    EXPECT_TRUE(
        coreErrorOf(browser->entry(root + QStringLiteral("/folder"))).text().startsWith(QStringLiteral("There's nothing at")));

    await(browser->setPermissions(root + QStringLiteral("/*"), 0640));
    EXPECT_EQ(await(browser->entry(root + QStringLiteral("/*"))).mode, 0640u);
    EXPECT_EQ(await(browser->home()), server.homeFolder());
}

TEST_F(FileBrowserTest, ALongFolderComesInPiecesWithLinksFollowed)
{
    for (int i = 0; i < 249; ++i)
        writeFile(root + QStringLiteral("/f%1").arg(i), "");
    ASSERT_EQ(::symlink("/", (root + QStringLiteral("/up")).toLocal8Bit().constData()), 0);
    std::vector<qsizetype> sizes;
    QSet<QString> names;
    bool linkFollowed = false;
    std::mutex lock;
    await(browser->list(root, [&](QList<FileEntry> batch) {
        std::lock_guard guard(lock);
        sizes.push_back(batch.size());
        for (const FileEntry &entry : batch) {
            names.insert(entry.name);
            if (entry.name == QLatin1String("up"))
                linkFollowed = entry.isFolder;
        }
    }));
    EXPECT_EQ(sizes, (std::vector<qsizetype>{100, 100, 50}));
    EXPECT_EQ(names.size(), 250);
    EXPECT_TRUE(linkFollowed);
    // A folder that isn't there fails as the whole listing does.
    const QString missing = root + QStringLiteral("/missing");
    EXPECT_EQ(coreErrorOf(browser->list(missing, [](QList<FileEntry>) {})).text(), coreErrorOf(browser->list(missing)).text());
}

TEST_F(FileBrowserTest, ARefusedReadNamesTheAdministrator)
{
    if (getuid() == 0)
        GTEST_SKIP() << "the login is root here, whom no file refuses";
    writeFile(root + QStringLiteral("/secret"), "x", QFile::WriteOwner);
    const CoreError refused = coreErrorOf(browser->probe(root + QStringLiteral("/secret")));
    EXPECT_TRUE(refused.text().contains(QStringLiteral("only an administrator can open "))) << refused.text().toStdString();
}

// A group of calls a browser started holds its channel past the browser, and may end on this
// thread. The channel is still freed on the session's own thread: freed here, its closing packets
// crossed what that thread was reading for another channel (the link desynchronised, then memory
// was freed twice).
TEST_F(FileBrowserTest, ABrowserLetGoWithCallsOnTheirWayLeavesTheSessionWhole)
{
    for (int i = 0; i < 1000; ++i)
        writeFile(root + QStringLiteral("/f%1").arg(i), "");
    auto other = await(session->openFileBrowser());
    // Few rounds: the server may still be closing each round's channel when the next opens, and
    // OpenSSH keeps ten of a connection's channels open at most.
    for (int round = 0; round < 7; ++round) {
        auto call = browser->entrySoon(root);
        browser.reset();
        QCoreApplication::processEvents(); // the group's call goes to the session's thread
        // The session's thread is busy with another channel while the group ends here.
        auto busy = other->list(root);
        (void)coreErrorOf(std::move(call));
        EXPECT_EQ(await(std::move(busy)).size(), 1000);
        browser = await(session->openFileBrowser());
        EXPECT_EQ(await(browser->list(root)).size(), 1000);
    }
}

TEST_F(FileBrowserTest, CopiesEveryWayWithoutReplacingUnlessAsked)
{
    const QByteArray big = randomBytes(3 * copyStretch + 12345);
    const QString source = local.filePath(QStringLiteral("big.bin"));
    writeFile(source, big);
    QDir().mkpath(local.filePath(QStringLiteral("tree/sub")));
    writeFile(local.filePath(QStringLiteral("tree/sub/-x")), "dash");
    writeFile(local.filePath(QStringLiteral("tree/new\nline")), "nl");
    const FilePlace here = FilePlace::thisDevice();
    const FilePlace there = FilePlace::server(browser);

    auto progress = std::make_shared<CountingProgress>();
    CopyResult up = await(copyFiles(here, source, there, root + QStringLiteral("/big.bin"), false, progress));
    EXPECT_EQ(up.bytes, quint64(big.size()));
    EXPECT_EQ(readFile(root + QStringLiteral("/big.bin")), big);
    EXPECT_GE(progress->reports, 3);
    EXPECT_EQ(progress->lastTotal, quint64(big.size()));

    await(copyFiles(there, root + QStringLiteral("/big.bin"), here, local.filePath(QStringLiteral("back.bin")), false, nullptr));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("back.bin"))), big);

    // Between two servers the bytes pass through this computer.
    SshServer other;
    auto otherSession = logIn(other, authorizedKey(other));
    auto otherBrowser = await(otherSession->openFileBrowser());
    await(copyFiles(there, root + QStringLiteral("/big.bin"), FilePlace::server(otherBrowser),
                    other.homeFolder() + QStringLiteral("/relayed.bin"), false, nullptr));
    EXPECT_EQ(readFile(other.homeFolder() + QStringLiteral("/relayed.bin")), big);

    // A folder with what it holds, up and down again.
    await(copyFiles(here, local.filePath(QStringLiteral("tree")), there, root + QStringLiteral("/tree"), false, nullptr));
    EXPECT_EQ(readFile(root + QStringLiteral("/tree/sub/-x")), "dash");
    await(copyFiles(there, root + QStringLiteral("/tree"), here, local.filePath(QStringLiteral("down")), false, nullptr));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("down/new\nline"))), "nl");
    await(copyFiles(here, source, here, local.filePath(QStringLiteral("copy.bin")), false, nullptr));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("copy.bin"))), big);

    // An existing destination stays unless replacing was asked for.
    writeFile(local.filePath(QStringLiteral("kept.txt")), "kept");
    writeFile(root + QStringLiteral("/kept.txt"), "new");
    const CoreError exists = coreErrorOf(
        copyFiles(there, root + QStringLiteral("/kept.txt"), here, local.filePath(QStringLiteral("kept.txt")), false, nullptr));
    EXPECT_EQ(exists.text(), QStringLiteral("“kept.txt” already exists."));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("kept.txt"))), "kept");
    await(copyFiles(there, root + QStringLiteral("/kept.txt"), here, local.filePath(QStringLiteral("kept.txt")), true, nullptr));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("kept.txt"))), "new");
    writeFile(local.filePath(QStringLiteral("kept.txt")), "newer");
    await(copyFiles(here, local.filePath(QStringLiteral("kept.txt")), there, root + QStringLiteral("/kept.txt"), true, nullptr));
    EXPECT_EQ(readFile(root + QStringLiteral("/kept.txt")), "newer");

    EXPECT_TRUE(partFiles(local.path()).isEmpty());
    EXPECT_TRUE(partFiles(root).isEmpty());
    EXPECT_EQ(await(freeFileName(there, root, QStringLiteral("kept.txt"))), root + QStringLiteral("/kept copy.txt"));
    writeFile(root + QStringLiteral("/kept copy.txt"), "");
    EXPECT_EQ(await(freeFileName(there, root, QStringLiteral("kept.txt"))), root + QStringLiteral("/kept copy 2.txt"));
}

TEST_F(FileBrowserTest, OtherCallsBetweenStretchesOfADownloadLeaveItWhole)
{
    const QByteArray big = randomBytes(12 * 1024 * 1024 + 321);
    writeFile(root + QStringLiteral("/big.bin"), big);
    writeFile(root + QStringLiteral("/small.txt"), "small");
    QByteArray got(big.size(), '\0');
    qint64 pieces = 0;
    const auto readSome = [&](int handle, QByteArray &into, qint64 stretch) {
        auto [read, more] = await(browser->readPieces(handle, stretch));
        for (const FileBrowser::Piece &piece : read) {
            EXPECT_LE(qsizetype(piece.offset) + piece.bytes.size(), into.size());
            std::memcpy(into.data() + piece.offset, piece.bytes.constData(), size_t(piece.bytes.size()));
            pieces += piece.bytes.size();
        }
        return more;
    };
    const int handle = await(browser->openRead(root + QStringLiteral("/big.bin")));
    // A short stretch leaves reads in flight; the calls below wait for them, and what they bring
    // comes with the next stretch.
    ASSERT_TRUE(readSome(handle, got, 1));
    const QList<FileEntry> listed = await(browser->list(root));
    EXPECT_EQ(listed.size(), 2);
    const int second = await(browser->openRead(root + QStringLiteral("/small.txt")));
    QByteArray small(5, '\0');
    while (readSome(second, small, 1)) {
    }
    EXPECT_EQ(small, "small");
    await(browser->closeFile(second));
    while (readSome(handle, got, 1024 * 1024)) {
    }
    EXPECT_EQ(pieces, big.size() + 5) << "every byte once";
    EXPECT_TRUE(got == big);
    await(browser->closeFile(handle));

    // Closed with reads in flight: the channel goes on answering.
    const int third = await(browser->openRead(root + QStringLiteral("/big.bin")));
    ASSERT_TRUE(readSome(third, got, 1));
    await(browser->closeFile(third));
    EXPECT_TRUE(await(browser->exists(root + QStringLiteral("/small.txt"))));
}

TEST_F(FileBrowserTest, AStoppedOrBrokenCopyLeavesNoFileUnderItsName)
{
    const QByteArray big = randomBytes(4 * copyStretch);
    writeFile(root + QStringLiteral("/big.bin"), big);
    const FilePlace there = FilePlace::server(browser);
    const QString target = local.filePath(QStringLiteral("big.bin"));

    auto stopping = std::make_shared<CountingProgress>();
    stopping->onReport = [](quint64 done, quint64) { return done == 0; };
    const CoreError stopped = coreErrorOf(
        copyFiles(there, root + QStringLiteral("/big.bin"), FilePlace::thisDevice(), target, false, stopping));
    EXPECT_TRUE(stopped.text().toLower().contains(QStringLiteral("stopped"))) << stopped.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(partFiles(local.path()).isEmpty());

    // An upload stopped halfway leaves nothing on the server either.
    writeFile(local.filePath(QStringLiteral("up.bin")), big);
    coreErrorOf(copyFiles(FilePlace::thisDevice(), local.filePath(QStringLiteral("up.bin")), there,
                          root + QStringLiteral("/up.bin"), false, stopping));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/up.bin")));
    EXPECT_TRUE(partFiles(root).isEmpty());

    // The server goes away in the middle of a download.
    auto breaking = std::make_shared<CountingProgress>();
    breaking->onReport = [this](quint64 done, quint64) {
        if (done > 0)
            server.stop();
        return true;
    };
    coreErrorOf(copyFiles(there, root + QStringLiteral("/big.bin"), FilePlace::thisDevice(), target, false, breaking));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(partFiles(local.path()).isEmpty());
}

// Uploads keep many writes in flight. A server that refuses part-way (its file service may
// not write past 10 MB: the limit the sshd started under, which its SFTP processes inherit) fails
// the upload with its reason and leaves nothing behind, and the session goes on: writes left in
// flight between two calls come back before a download on the same channel starts.
namespace {
// An sshd whose file service may not write a file past `bytes` (the limit it starts under, which
// its SFTP processes inherit), as a full disk refuses.
std::unique_ptr<SshServer> serverWritingAtMost(rlim_t bytes)
{
    const auto defaultAction = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    if (::getrlimit(RLIMIT_FSIZE, &before) != 0)
        return nullptr;
    rlimit limited = before;
    limited.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0)
        return nullptr;
    std::unique_ptr<SshServer> server;
    try {
        server = std::make_unique<SshServer>();
    } catch (...) {
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, defaultAction);
    return server;
}
} // namespace

TEST(SftpUploads, ARefusalPartWayFailsTheUploadAndTheChannelGoesOn)
{
    QTemporaryDir local;
    const QByteArray big = randomBytes(3 * copyStretch);
    const QString source = local.filePath(QStringLiteral("big.bin"));
    writeFile(source, big);
    const std::unique_ptr<SshServer> server = serverWritingAtMost(10 * 1024 * 1024);
    ASSERT_TRUE(server);
    auto session = logIn(*server, authorizedKey(*server));
    auto browser = await(session->openFileBrowser());
    const QString root = server->homeFolder();
    const FilePlace here = FilePlace::thisDevice();
    const FilePlace there = FilePlace::server(browser);

    const CoreError refused = coreErrorOf(copyFiles(here, source, there, root + QStringLiteral("/big.bin"), false, nullptr));
    EXPECT_TRUE(refused.text().contains(QStringLiteral("couldn't write"))) << refused.text().toStdString();
    // The error names the person's file, never its hidden part file.
    EXPECT_TRUE(refused.text().contains(QStringLiteral("/big.bin"))) << refused.text().toStdString();
    EXPECT_FALSE(refused.text().contains(QStringLiteral(".part"))) << refused.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/big.bin")));
    EXPECT_TRUE(partFiles(root).isEmpty());

    // Writes still in flight, a download on the same channel, then the rest of the writes.
    const QByteArray small = big.left(copyStretch);
    writeFile(root + QStringLiteral("/small.bin"), small);
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const int handle = await(browser->createNew(root + QStringLiteral("/up.bin"), 0600));
    await(browser->writeFromFile(handle, fd, 0, 3 * 1024 * 1024));
    await(
        copyFiles(there, root + QStringLiteral("/small.bin"), here, local.filePath(QStringLiteral("small.bin")), false, nullptr));
    // A listing whose links are followed all at once, with writes in flight again.
    ASSERT_EQ(::symlink("small.bin", QFile::encodeName(root + QStringLiteral("/to-small")).constData()), 0);
    await(browser->writeFromFile(handle, fd, 3 * 1024 * 1024, 1024 * 1024));
    const QList<FileEntry> listed = await(browser->list(root));
    const auto link = std::find_if(listed.begin(), listed.end(),
                                   [](const FileEntry &e) { return e.name == QStringLiteral("to-small"); });
    ASSERT_NE(link, listed.end());
    EXPECT_TRUE(link->kind == FileEntry::Kind::link && !link->isFolder && !link->isBroken);
    await(browser->writeFromFile(handle, fd, 4 * 1024 * 1024, 4 * 1024 * 1024));
    await(browser->closeFile(handle));
    ::close(fd);
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("small.bin"))), small);
    EXPECT_EQ(readFile(root + QStringLiteral("/up.bin")), big.left(8 * 1024 * 1024));
}

TEST_F(FileBrowserTest, AdministratorListingReadsHostileNamesAndCountsItems)
{
    for (const QString &name : hostileNames)
        writeFile(root + QLatin1Char('/') + name, "12345");
    QDir().mkpath(root + QStringLiteral("/sub"));
    sudoOrStandIn();
    const AdminFileRead listing = await(session->adminList(root, std::nullopt));
    ASSERT_EQ(listing.kind, AdminFileRead::Kind::bytes) << listing.text.toStdString();
    QSet<QString> names;
    for (const FileEntry &entry : remote::parseAdminListing(root, listing.data)) {
        names.insert(entry.name);
        EXPECT_EQ(entry.isFolder, entry.name == QLatin1String("sub"));
        if (!entry.isFolder) {
            EXPECT_EQ(entry.size, 5u);
        }
        EXPECT_TRUE(entry.mode.has_value());
        EXPECT_TRUE(entry.modified.has_value());
    }
    QSet<QString> expected(hostileNames.begin(), hostileNames.end());
    expected << QStringLiteral("sub");
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(QFileInfo::exists(server.homeFolder() + QStringLiteral("/pwned")));
    EXPECT_EQ(await(session->itemCount(root)), quint64(hostileNames.size() + 2));
    EXPECT_EQ(await(session->itemCount(root + QStringLiteral("/-rf"))), 1u);
}

TEST_F(FileBrowserTest, AFolderCopiesWithoutWhatLeadsNowhereAndSaysWhatItLeftOut)
{
    const QString tree = root + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/sub")));
    writeFile(tree + QStringLiteral("/a.txt"), "a");
    writeFile(tree + QStringLiteral("/sub/b.txt"), "b");
    ASSERT_EQ(::symlink("missing", (tree + QStringLiteral("/gone")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("loop", (tree + QStringLiteral("/loop")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("a.txt", (tree + QStringLiteral("/to-a")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::mkfifo((tree + QStringLiteral("/pipe")).toLocal8Bit().constData(), 0644), 0);

    QSet<QString> broken;
    for (const FileEntry &entry : await(browser->list(tree)))
        if (entry.isBroken)
            broken << entry.name;
    EXPECT_EQ(broken, (QSet<QString>{QStringLiteral("gone"), QStringLiteral("loop")}));

    const QString down = local.filePath(QStringLiteral("down"));
    const CopyResult result = await(copyFiles(FilePlace::server(browser), tree, FilePlace::thisDevice(), down, false, nullptr));
    EXPECT_EQ(QSet<QString>(result.skipped.begin(), result.skipped.end()),
              (QSet<QString>{tree + QStringLiteral("/gone"), tree + QStringLiteral("/loop"), tree + QStringLiteral("/pipe")}));
    EXPECT_EQ(result.files, 3);
    EXPECT_EQ(readFile(down + QStringLiteral("/a.txt")), "a");
    EXPECT_EQ(readFile(down + QStringLiteral("/to-a")), "a");
    // A link's copy takes the mode of what it leads to, never the link's own 0777.
    EXPECT_EQ(QFileInfo(down + QStringLiteral("/to-a")).permissions(), QFileInfo(tree + QStringLiteral("/a.txt")).permissions());
    EXPECT_EQ(readFile(down + QStringLiteral("/sub/b.txt")), "b");
    EXPECT_TRUE(partFiles(down).isEmpty());
    // And so does a link copied by itself.
    const QString one = local.filePath(QStringLiteral("one"));
    await(copyFiles(FilePlace::server(browser), tree + QStringLiteral("/to-a"), FilePlace::thisDevice(), one, false, nullptr));
    EXPECT_EQ(readFile(one), "a");
    EXPECT_EQ(QFileInfo(one).permissions(), QFileInfo(tree + QStringLiteral("/a.txt")).permissions());

    // Up again from this computer, where the same are left out.
    const CopyResult up = await(
        copyFiles(FilePlace::thisDevice(), tree, FilePlace::server(browser), root + QStringLiteral("/again"), false, nullptr));
    EXPECT_EQ(up.skipped.size(), 3);
    EXPECT_EQ(readFile(root + QStringLiteral("/again/sub/b.txt")), "b");
}

TEST_F(FileBrowserTest, NamesThatAreNotUtf8StayTheServersBytes)
{
    // "café" in Latin-1, and a name with a byte that starts no character.
    const QByteArray folder = QFile::encodeName(root);
    const QByteArray latin = "caf\xe9.txt";
    writeRaw(folder + '/' + latin, "latin");
    writeRaw(folder + "/odd\xff\xfe", "odd");

    QMap<QByteArray, FileEntry> listed;
    for (const FileEntry &entry : await(browser->list(root)))
        listed.insert(remote_names::toBytes(entry.name), entry);
    ASSERT_TRUE(listed.contains(latin));
    ASSERT_TRUE(listed.contains("odd\xff\xfe"));
    const FileEntry cafe = listed.value(latin);
    EXPECT_EQ(remote_names::shown(cafe.name), QStringLiteral("caf\uFFFD.txt"));

    // Read, downloaded (named here with the replacement character), renamed and deleted.
    EXPECT_EQ(await(session->readFile(cafe.path, 0, 100)), "latin");
    await(copyFiles(FilePlace::server(browser), cafe.path, FilePlace::thisDevice(),
                    local.filePath(QStringLiteral("caf\uFFFD.txt")), false, nullptr));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("caf\uFFFD.txt"))), "latin");
    const QString renamed = root + QLatin1Char('/') + remote_names::fromBytes(QByteArray("still caf\xe9"));
    await(browser->rename(cafe.path, renamed));
    EXPECT_TRUE(existsRaw(folder + "/still caf\xe9"));
    EXPECT_FALSE(existsRaw(folder + '/' + latin));
    await(browser->remove(listed.value("odd\xff\xfe").path));
    EXPECT_FALSE(existsRaw(folder + "/odd\xff\xfe"));
    // A folder of such names goes down whole.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/held")));
    writeRaw(folder + "/held/\xe9t\xe9", "summer");
    await(copyFiles(FilePlace::server(browser), root + QStringLiteral("/held"), FilePlace::thisDevice(),
                    local.filePath(QStringLiteral("held")), false, nullptr));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("held/\uFFFDt\uFFFD"))), "summer");
    // Names the server's temporary folder could not remove by itself.
    ::unlink((folder + "/still caf\xe9").constData());
    ::unlink((folder + "/held/\xe9t\xe9").constData());
}

TEST_F(FileBrowserTest, LongNamesCopyAndANameTooLongSaysSo)
{
    // 244 bytes: the part file beside it would be longer than a name may be.
    const QString name = QString(240, QLatin1Char('n')) + QStringLiteral(".txt");
    writeFile(root + QLatin1Char('/') + name, "long");
    await(copyFiles(FilePlace::server(browser), root + QLatin1Char('/') + name, FilePlace::thisDevice(), local.filePath(name),
                    false, nullptr));
    EXPECT_EQ(readFile(local.filePath(name)), "long");
    const QString up = QString(250, QLatin1Char('u'));
    await(copyFiles(FilePlace::thisDevice(), local.filePath(name), FilePlace::server(browser), root + QLatin1Char('/') + up,
                    false, nullptr));
    EXPECT_EQ(readFile(root + QLatin1Char('/') + up), "long");
    EXPECT_TRUE(partFiles(root).isEmpty());
    EXPECT_TRUE(partFiles(local.path()).isEmpty());

    const QString tooLong = QString(300, QLatin1Char('x'));
    const CoreError renamed = coreErrorOf(browser->rename(root + QLatin1Char('/') + name, root + QLatin1Char('/') + tooLong));
    EXPECT_TRUE(renamed.text().contains(QStringLiteral("is too long for a name: it has 300 bytes")))
        << renamed.text().toStdString();
    const CoreError made = coreErrorOf(browser->makeFolder(root + QLatin1Char('/') + tooLong));
    EXPECT_TRUE(made.text().contains(QStringLiteral("too long"))) << made.text().toStdString();
}

TEST_F(FileBrowserTest, OnlyFilesAreReadAndAPipeNeverHoldsTheSession)
{
    const QString pipe = root + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0644), 0);
    writeFile(root + QStringLiteral("/file"), "file");
    EXPECT_TRUE(coreErrorOf(browser->openRead(pipe)).text().contains(QStringLiteral("isn't a file that can be read")));
    EXPECT_TRUE(coreErrorOf(session->readFile(pipe, 0, 10)).text().contains(QStringLiteral("isn't a file that can be read")));
    const CoreError download = coreErrorOf(copyFiles(FilePlace::server(browser), pipe, FilePlace::thisDevice(),
                                                     local.filePath(QStringLiteral("pipe")), false, nullptr));
    EXPECT_TRUE(download.text().contains(QStringLiteral("isn't a file that can be read"))) << download.text().toStdString();
    // The session still answers.
    EXPECT_EQ(await(session->readFile(root + QStringLiteral("/file"), 0, 10)), "file");

    // Through sudo as well: a file is read, a pipe or a folder is refused at once.
    sudoOrStandIn();
    const AdminFileRead file = await(session->adminRead(root + QStringLiteral("/file"), std::nullopt));
    ASSERT_EQ(file.kind, AdminFileRead::Kind::bytes) << file.text.toStdString();
    EXPECT_EQ(file.data, "file");
    for (const QString &path : {pipe, root}) {
        const AdminFileRead refused = await(session->adminRead(path, std::nullopt));
        EXPECT_EQ(refused.kind, AdminFileRead::Kind::sudoText);
        EXPECT_TRUE(refused.text.contains(QStringLiteral("isn't a file"))) << refused.text.toStdString();
    }
    const AdminFileRead missing = await(session->adminRead(root + QStringLiteral("/-missing"), std::nullopt));
    EXPECT_TRUE(missing.text.contains(QStringLiteral("No such file"))) << missing.text.toStdString();
}

// With real sudo: the throwaway account the rig makes under CI as root, allowed sudo with its
// password by a sudoers entry the rig writes and removes.
TEST(RealSudo, ReadsListsCopiesAndChangesOwnersWithThePasswordOnStandardInput)
{
    testing_support::ThrowawayAccount account;
    if (!account.isReady())
        GTEST_SKIP() << account.reason().toStdString();
    if (!account.allowSudo())
        GTEST_SKIP() << "sudo isn't installed here";
    SshServer server(SshServer::Options{true});
    auto session = await(
        SshSession::connectWithPassword(server.host(), server.port(), server.hostKey(), account.name(), account.password()));
    QTemporaryDir folder;
    ::chmod(folder.path().toLocal8Bit().constData(), 0700);
    const QString secret = folder.path() + QStringLiteral("/it's -secret\nfile");
    writeFile(secret, "root only", QFile::ReadOwner | QFile::WriteOwner);

    EXPECT_EQ(await(session->adminRead(secret, std::nullopt)).kind, AdminFileRead::Kind::passwordNeeded);
    EXPECT_EQ(await(session->adminRead(secret, QStringLiteral("wrong"))).kind, AdminFileRead::Kind::passwordRefused);
    const AdminFileRead read = await(session->adminRead(secret, account.password()));
    ASSERT_EQ(read.kind, AdminFileRead::Kind::bytes) << read.text.toStdString();
    EXPECT_EQ(read.data, "root only");

    const AdminFileRead listing = await(session->adminList(folder.path(), account.password()));
    ASSERT_EQ(listing.kind, AdminFileRead::Kind::bytes) << listing.text.toStdString();
    const QList<FileEntry> entries = remote::parseAdminListing(folder.path(), listing.data);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].path, secret);
    EXPECT_EQ(entries[0].uid, 0u);

    QTemporaryDir mine;
    ::chown(mine.path().toLocal8Bit().constData(), getpwnam(account.name().toLocal8Bit().constData())->pw_uid, 0);
    auto browser = await(session->openFileBrowser());
    const QString copied = mine.path() + QStringLiteral("/copied");
    await(browser->copyAsAdministrator(secret, copied, false, 9, 0600, false, account.password(), nullptr));
    EXPECT_EQ(readFile(copied), "root only");

    const AdminFileRead change = await(
        session->adminChown(secret, account.name() + QStringLiteral(":root"), false, account.password()));
    EXPECT_EQ(change.kind, AdminFileRead::Kind::bytes) << change.text.toStdString();
    EXPECT_EQ(QFileInfo(secret).ownerId(), getpwnam(account.name().toLocal8Bit().constData())->pw_uid);
}

namespace {
// Every item below `root` by its path there: its kind and mode bits, and a file's bytes.
QMap<QString, std::pair<quint32, QByteArray>> snapshot(const QString &root)
{
    QMap<QString, std::pair<quint32, QByteArray>> items;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat s;
        if (::lstat(QFile::encodeName(path).constData(), &s) != 0)
            continue;
        items[path.mid(root.size() + 1)] = {quint32(s.st_mode), S_ISDIR(s.st_mode) ? QByteArray() : readFile(path)};
    }
    return items;
}

bool anyPartFile(const QMap<QString, std::pair<quint32, QByteArray>> &items)
{
    return std::any_of(items.keyBegin(), items.keyEnd(),
                       [](const QString &path) { return path.endsWith(QStringLiteral(".part")); });
}

// Items of `copy` that are not as in `source` (none for a copy that left only whole files).
QStringList unlike(const QMap<QString, std::pair<quint32, QByteArray>> &copy,
                   const QMap<QString, std::pair<quint32, QByteArray>> &source)
{
    QStringList out;
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        if (source.value(it.key()) != it.value())
            out.append(it.key());
    return out;
}

// A folder of many small files: nested folders, empty files and empty folders, names no shell may
// read as anything but names, several modes, sizes either side of a request's length and one file
// too large for a batch. File i is folder d<i % 7> (deeper for every third), named f<i>.
int makeManyFiles(const QString &root, int count)
{
    QDir().mkpath(root + QStringLiteral("/empty/inner"));
    // Some the server's umask (022) would narrow when it creates them.
    const quint32 modes[] = {0644, 0600, 0755, 0640, 0664, 0777};
    int files = 0;
    const auto put = [&](const QString &path, const QByteArray &bytes, quint32 mode) {
        writeFile(path, bytes);
        ::chmod(QFile::encodeName(path).constData(), mode);
        ++files;
    };
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/d%1%2").arg(i % 7).arg(i % 3 == 0 ? QStringLiteral("/deep") : QString());
        QDir().mkpath(folder);
        const QString name = i < hostileNames.size() ? hostileNames[i] : QStringLiteral("f%1").arg(i);
        const QByteArray bytes = i % 5 == 0 ? QByteArray()
                                            : QByteArray::number(i) + QByteArray((i * 37) % 3000, char('a' + i % 26));
        put(folder + QLatin1Char('/') + name, bytes, modes[i % 6]);
    }
    for (const qsizetype size : {32767, 32768, 32769, 262144, 262145, 1024 * 1024 + 1})
        put(root + QStringLiteral("/sized-%1").arg(size), randomBytes(size + 4).left(size), 0644);
    ::chmod(QFile::encodeName(root + QStringLiteral("/d1")).constData(), 0750);
    return files;
}
} // namespace

TEST_F(FileBrowserTest, AFolderOfManySmallFilesGoesBothWaysWhole)
{
    const FilePlace here = FilePlace::thisDevice();
    const FilePlace there = FilePlace::server(browser);
    const QString source = local.filePath(QStringLiteral("many"));
    const int files = makeManyFiles(source, 1500); // more than a batch holds
    const auto expected = snapshot(source);

    const CopyResult up = await(copyFiles(here, source, there, root + QStringLiteral("/many"), false, nullptr));
    EXPECT_EQ(up.files, files);
    EXPECT_EQ(unlike(snapshot(root + QStringLiteral("/many")), expected), QStringList());
    EXPECT_EQ(snapshot(root + QStringLiteral("/many")).keys(), expected.keys());

    auto progress = std::make_shared<CountingProgress>();
    quint64 lastDone = 0;
    progress->onReport = [&](quint64 done, quint64) {
        lastDone = done;
        return true;
    };
    const QString down = local.filePath(QStringLiteral("down"));
    const CopyResult got = await(copyFiles(there, root + QStringLiteral("/many"), here, down, false, progress));
    EXPECT_EQ(got.files, files);
    EXPECT_EQ(lastDone, progress->lastTotal);
    EXPECT_EQ(unlike(snapshot(down), expected), QStringList());
    EXPECT_EQ(snapshot(down).keys(), expected.keys());

    // Again over what is there, replacing: changed files take their new bytes both ways.
    writeFile(source + QStringLiteral("/d2/f2"), "changed");
    const auto changed = snapshot(source);
    await(copyFiles(here, source, there, root + QStringLiteral("/many"), true, nullptr));
    EXPECT_EQ(unlike(snapshot(root + QStringLiteral("/many")), changed), QStringList());
    EXPECT_EQ(snapshot(root + QStringLiteral("/many")).keys(), changed.keys());
    await(copyFiles(there, root + QStringLiteral("/many"), here, down, true, nullptr));
    EXPECT_EQ(unlike(snapshot(down), changed), QStringList());
    EXPECT_EQ(snapshot(down).keys(), changed.keys());

    // From one server to another, and again over what is there.
    SshServer other;
    auto otherSession = logIn(other, authorizedKey(other));
    const FilePlace elsewhere = FilePlace::server(await(otherSession->openFileBrowser()));
    const QString relayed = other.homeFolder() + QStringLiteral("/many");
    const CopyResult across = await(copyFiles(there, root + QStringLiteral("/many"), elsewhere, relayed, false, nullptr));
    EXPECT_EQ(across.files, files + 1); // with d2/f2, added above
    EXPECT_EQ(unlike(snapshot(relayed), changed), QStringList());
    EXPECT_EQ(snapshot(relayed).keys(), changed.keys());
    writeFile(root + QStringLiteral("/many/d2/f2"), "changed again");
    await(copyFiles(there, root + QStringLiteral("/many"), elsewhere, relayed, true, nullptr));
    EXPECT_EQ(unlike(snapshot(relayed), snapshot(root + QStringLiteral("/many"))), QStringList());
    EXPECT_TRUE(partFiles(relayed).isEmpty());
}

// A folder goes with all it holds, over several levels and more files than go at once, its links
// with it and never what they lead to.
TEST_F(FileBrowserTest, AFolderOfManyFilesGoesWithItsLinksButNotWhatTheyLeadTo)
{
    const QString kept = root + QStringLiteral("/kept");
    ASSERT_TRUE(QDir().mkpath(kept));
    writeFile(kept + QStringLiteral("/precious"), "mine");
    const QString tree = root + QStringLiteral("/tree");
    makeManyFiles(tree, 1500);
    ASSERT_EQ(::symlink(kept.toLocal8Bit().constData(), (tree + QStringLiteral("/d1/folder link")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink((kept + QStringLiteral("/precious")).toLocal8Bit().constData(),
                        (tree + QStringLiteral("/d2/deep/file link")).toLocal8Bit().constData()),
              0);

    await(browser->remove(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(readFile(kept + QStringLiteral("/precious")), "mine");
    EXPECT_TRUE(coreErrorOf(browser->remove(tree)).text().startsWith(QStringLiteral("There's nothing at")));
}

// A file that fails to be read fails a folder's copy with its path, both ways: on the way up one
// that goes between the walk and its copy; on the way down, where the tree is read as it is
// listed, one the server lists as a file and can't read (a link to its own memory, whose reads
// fail). The files before it are whole, none is left half-written or under a part name.
TEST_F(FileBrowserTest, AFolderCopyStopsAtAFileThatFails)
{
    const QString serverTree = root + QStringLiteral("/many");
    const QString localTree = local.filePath(QStringLiteral("many"));
    makeManyFiles(serverTree, 600);
    makeManyFiles(localTree, 600);
    const auto source = snapshot(serverTree);
    for (const CopyWay &way : bothWays(serverTree, localTree)) {
        SCOPED_TRACE(way.name);
        const QString victim = way.fromPath + QStringLiteral("/d3/f10");
        ASSERT_TRUE(QFileInfo::exists(victim));
        auto progress = std::make_shared<CountingProgress>();
        if (way.from.isThisDevice()) {
            // The first report comes once the tree is walked, before any file is read.
            progress->onReport = [&](quint64, quint64) {
                QFile::remove(victim);
                return true;
            };
        } else {
            ASSERT_TRUE(QFile::remove(victim));
            ASSERT_EQ(::symlink("/proc/self/mem", QFile::encodeName(victim).constData()), 0);
        }
        const CoreError failed = coreErrorOf(copyFiles(way.from, way.fromPath, way.to, way.toPath, false, progress));
        EXPECT_TRUE(failed.text().contains(victim)) << failed.text().toStdString();
        const auto copied = snapshot(way.toPath);
        EXPECT_FALSE(copied.contains(QStringLiteral("d3/f10")));
        EXPECT_FALSE(anyPartFile(copied));
        EXPECT_EQ(unlike(copied, source), QStringList());
        EXPECT_LT(copied.size(), source.size());
        EXPECT_GT(copied.size(), 1 + 60); // the folders, and files before it
    }
}

// A file that can't take its name part-way through a folder's download (a folder holds it there)
// stops the download at that file: what is there stays, every file copied is whole and no part
// file is left.
TEST_F(FileBrowserTest, AFolderDownloadStopsAtANameItCantTake)
{
    const QString serverTree = root + QStringLiteral("/many");
    makeManyFiles(serverTree, 600);
    const QString down = local.filePath(QStringLiteral("down"));
    ASSERT_TRUE(QDir().mkpath(down + QStringLiteral("/d3/f10")));
    writeFile(down + QStringLiteral("/d3/f10/inside"), "kept");

    const CoreError refused = coreErrorOf(
        copyFiles(FilePlace::server(browser), serverTree, FilePlace::thisDevice(), down, true, nullptr));
    EXPECT_TRUE(refused.text().contains(down + QStringLiteral("/d3/f10"))) << refused.text().toStdString();
    EXPECT_EQ(readFile(down + QStringLiteral("/d3/f10/inside")), "kept");
    auto copied = snapshot(down);
    EXPECT_FALSE(anyPartFile(copied));
    copied.removeIf([](const auto &item) { return item.key().startsWith(QStringLiteral("d3/f10")); });
    EXPECT_EQ(unlike(copied, snapshot(serverTree)), QStringList());
    EXPECT_GT(copied.size(), 1 + 60); // the folders, and files before it
}

// A server that refuses to write a file part-way (as a full disk does) stops an upload of a folder
// at that file, named as the person knows it, with no part file left; the session goes on.
TEST(SftpFolderUploads, AFullTargetStopsTheFolderAtThatFile)
{
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/d")));
    for (int i = 0; i < 100; ++i)
        writeFile(source + QStringLiteral("/a%1").arg(i), QByteArray(1000, char('a' + i % 26)));
    for (int i = 0; i < 100; ++i)
        writeFile(source + QStringLiteral("/d/b%1").arg(i), QByteArray(1000, char('b' + i % 20)));
    writeFile(source + QStringLiteral("/d/huge.bin"), randomBytes(300 * 1024));
    const std::unique_ptr<SshServer> server = serverWritingAtMost(100 * 1024);
    ASSERT_TRUE(server);
    auto session = logIn(*server, authorizedKey(*server));
    auto browser = await(session->openFileBrowser());
    const QString target = server->homeFolder() + QStringLiteral("/tree");

    const CoreError refused = coreErrorOf(
        copyFiles(FilePlace::thisDevice(), source, FilePlace::server(browser), target, false, nullptr));
    EXPECT_TRUE(refused.text().contains(QStringLiteral("/tree/d/huge.bin"))) << refused.text().toStdString();
    EXPECT_FALSE(refused.text().contains(QStringLiteral(".part"))) << refused.text().toStdString();
    const auto copied = snapshot(target);
    EXPECT_FALSE(copied.contains(QStringLiteral("d/huge.bin")));
    EXPECT_FALSE(anyPartFile(copied));
    EXPECT_EQ(unlike(copied, snapshot(source)), QStringList());

    QFile::remove(source + QStringLiteral("/d/huge.bin"));
    await(copyFiles(FilePlace::thisDevice(), source, FilePlace::server(browser), target + QStringLiteral("-again"), false,
                    nullptr));
    EXPECT_EQ(unlike(snapshot(target + QStringLiteral("-again")), snapshot(source)), QStringList());
    EXPECT_EQ(snapshot(target + QStringLiteral("-again")).keys(), snapshot(source).keys());
}

// A stream of many small files also goes by a second channel into the server's file service
// where the server opens one, and by the browser's channel alone where it will not; either way
// every file comes whole under its name with its mode, and the browser goes on after.
TEST(SftpFolderUploads, ManyFilesShareASecondChannelWhereTheServerOpensOne)
{
    struct Case {
        const char *name;
        QStringList config;
        bool shared;
    };
    for (const Case &c :
         {Case{"a server's default", {}, true}, Case{"one session a connection", {QStringLiteral("MaxSessions 1")}, false}}) {
        SCOPED_TRACE(c.name);
        SshServer server(SshServer::Options{false, 6, c.config});
        auto session = logIn(server, authorizedKey(server));
        auto browser = await(session->openFileBrowser());
        const QString target = server.homeFolder() + QStringLiteral("/up");
        ASSERT_TRUE(QDir().mkpath(target));
        constexpr int files = 1000;
        const auto bytesOf = [](int i) { return QByteArray::number(i).repeated(i % 40); };
        auto stream = std::make_shared<PushStream>(false);
        for (int i = 0; i < files; ++i)
            stream->add(FilePush{target + QStringLiteral("/.f%1.part").arg(i), target + QStringLiteral("/f%1").arg(i), bytesOf(i),
                                 i % 2 ? 0644u : 0600u},
                        QString());
        stream->end();
        int done = 0;
        for (bool finished = false; !finished;) {
            const PushStream::Step step = await(browser->pushStep(stream));
            finished = step.finished;
            for (const PushStream::Done &d : step.done) {
                EXPECT_FALSE(d.failure) << d.failure->text().toStdString();
                ++done;
            }
        }
        EXPECT_EQ(done, files);
        EXPECT_EQ(stream->startedOnLane > 0, c.shared) << stream->startedOnLane;
        EXPECT_LT(stream->startedOnLane, files);
        for (int i = 0; i < files; ++i) {
            const QString path = target + QStringLiteral("/f%1").arg(i);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << i;
            EXPECT_EQ(file.readAll(), bytesOf(i)) << i;
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, i % 2 ? 0644u : 0600u) << i;
        }
        EXPECT_EQ(await(browser->list(target)).size(), files);
    }
}

// A file service whose first process of a connection is OpenSSH's sftp-server as it is, and whose
// later ones run it after `later` (shell commands): a second channel into it unlike the first.
QString laterFileServices(const QString &folder, const QString &later)
{
    const QString script = folder + QStringLiteral("/sftp-later");
    writeFile(script,
              QStringLiteral("#!/bin/sh\n"
                             "cd \"$(dirname \"$0\")\"\n"
                             "if [ -e started ]; then %1; fi\n"
                             "touch started\n"
                             "exec /usr/lib/openssh/sftp-server -u 022\n")
                  .arg(later)
                  .toUtf8());
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
    return script;
}

// A large file's writes go by a second channel into the server's file service as well, where the
// server opens one, each channel at its own offsets; where it will not, or its second process can't
// open the file, by the browser's channel alone. Either way the file comes whole under its name,
// with its mode, and no part file stays; a second large file after it (its own second channel)
// and a download after both come whole too. Where the second process refuses writes part-way,
// the copy fails, as a refusal on the first channel does, and leaves nothing behind.
TEST(SftpUploads, ALargeFileSharesASecondChannelWhereTheServerOpensOne)
{
    enum class Outcome { shared, alone, refused };
    struct Case {
        const char *name;
        QStringList config;
        QString later; // what a later file service runs after
        Outcome outcome;
    };
    QTemporaryDir local;
    QTemporaryDir scripts;
    const QByteArray big = randomBytes(5 * copyStretch + 12345);
    const QString source = local.filePath(QStringLiteral("big.bin"));
    writeFile(source, big);
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ASSERT_TRUE(QFileInfo(QStringLiteral("/usr/lib/openssh/sftp-server")).isExecutable());
    const Case cases[] = {
        {"a server's default", {}, {}, Outcome::shared},
        {"one session a connection", {QStringLiteral("MaxSessions 1")}, {}, Outcome::alone},
        {"a second process that only reads", {}, QStringLiteral("exec /usr/lib/openssh/sftp-server -R"), Outcome::alone},
        {"a second process that writes 12 MB at most", {}, QStringLiteral("ulimit -f 12288; trap '' XFSZ"), Outcome::refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder(scripts.filePath(QStringLiteral("s-XXXXXX")));
        const QString subsystem = c.later.isEmpty() ? QString() : laterFileServices(folder.path(), c.later);
        SshServer server(SshServer::Options{false, 6, c.config, subsystem});
        auto session = logIn(server, authorizedKey(server));
        auto browser = await(session->openFileBrowser());
        const QString root = server.homeFolder();
        const FilePlace here = FilePlace::thisDevice();
        const FilePlace there = FilePlace::server(browser);

        if (c.outcome == Outcome::refused) {
            const CoreError refused = coreErrorOf(
                copyFiles(here, source, there, root + QStringLiteral("/big.bin"), false, nullptr));
            EXPECT_TRUE(refused.text().contains(QStringLiteral("couldn't write"))) << refused.text().toStdString();
            EXPECT_TRUE(refused.text().contains(QStringLiteral("/big.bin"))) << refused.text().toStdString();
            EXPECT_GT(await(browser->bytesWrittenByLane()), 0u);
            EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/big.bin")));
            EXPECT_TRUE(partFiles(root).isEmpty());
            // The browser goes on: a file within the second process's limit goes whole.
            const QString small = local.filePath(QStringLiteral("small.bin"));
            writeFile(small, big.left(1024 * 1024));
            await(copyFiles(here, small, there, root + QStringLiteral("/small.bin"), false, nullptr));
            EXPECT_EQ(readFile(root + QStringLiteral("/small.bin")), big.left(1024 * 1024));
            continue;
        }
        await(copyFiles(here, source, there, root + QStringLiteral("/big.bin"), false, nullptr));
        const quint64 byLane = await(browser->bytesWrittenByLane());
        EXPECT_EQ(byLane > 0, c.outcome == Outcome::shared) << byLane;
        EXPECT_LT(byLane, quint64(big.size()) - 8 * 1024 * 1024);
        await(copyFiles(here, source, there, root + QStringLiteral("/again.bin"), false, nullptr));
        EXPECT_EQ(await(browser->bytesWrittenByLane()) > byLane, c.outcome == Outcome::shared);
        await(copyFiles(there, root + QStringLiteral("/again.bin"), here, local.filePath(QStringLiteral("back.bin")), true,
                        nullptr));

        for (const QString &name : {QStringLiteral("/big.bin"), QStringLiteral("/again.bin")}) {
            EXPECT_EQ(readFile(root + name), big) << name.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(root + name).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
        EXPECT_EQ(readFile(local.filePath(QStringLiteral("back.bin"))), big);
        EXPECT_TRUE(partFiles(root).isEmpty());
    }
}

TEST_F(FileBrowserTest, AFolderCopyStoppedMidwayLeavesOnlyWholeFiles)
{
    const QString localTree = local.filePath(QStringLiteral("many"));
    const QString serverTree = root + QStringLiteral("/many");
    makeManyFiles(localTree, 3000);
    makeManyFiles(serverTree, 3000);
    const auto source = snapshot(localTree);
    ASSERT_EQ(unlike(snapshot(serverTree), source), QStringList());
    for (const CopyWay &way : bothWays(serverTree, localTree)) {
        SCOPED_TRACE(way.name);
        auto stopping = std::make_shared<CountingProgress>();
        stopping->onReport = [](quint64 done, quint64) { return done == 0; };
        const CoreError stopped = coreErrorOf(copyFiles(way.from, way.fromPath, way.to, way.toPath, false, stopping));
        EXPECT_TRUE(stopped.text().toLower().contains(QStringLiteral("stopped"))) << stopped.text().toStdString();
        const auto copied = snapshot(way.toPath);
        EXPECT_FALSE(anyPartFile(copied));
        EXPECT_EQ(unlike(copied, source), QStringList());
        EXPECT_LT(copied.size(), source.size());
    }
    // The channel goes on after a stop.
    EXPECT_EQ(await(browser->list(serverTree)).size(), 7 + 1 + 6);

    // The server goes away as an upload starts (the first report comes once the tree is walked):
    // the copy fails, neither waiting on nor reading on, and what came whole is whole.
    auto breaking = std::make_shared<CountingProgress>();
    breaking->onReport = [this](quint64, quint64) {
        server.stop();
        return true;
    };
    const QString broken = root + QStringLiteral("/broken");
    const CoreError lost = coreErrorOf(
        copyFiles(FilePlace::thisDevice(), localTree, FilePlace::server(browser), broken, false, breaking));
    EXPECT_EQ(lost.kind(), CoreError::Kind::notConnected) << lost.text().toStdString();
    auto whole = snapshot(broken);
    whole.removeIf([](const auto &item) { return item.key().endsWith(QStringLiteral(".part")); });
    EXPECT_EQ(unlike(whole, source), QStringList());
}

// A disk that takes no more (here: a limit on the size of the files this process writes) stops a
// folder's download at the file it refused, named as the person knows it, with no part file left.
TEST_F(FileBrowserTest, AFullDiskStopsAFolderDownloadAtThatFile)
{
    const QString tree = root + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/d")));
    for (int i = 0; i < 100; ++i)
        writeFile(tree + QStringLiteral("/a%1").arg(i), QByteArray(1000, char('a' + i % 26)));
    writeFile(tree + QStringLiteral("/d/huge.bin"), randomBytes(300 * 1024));
    const QString down = local.filePath(QStringLiteral("down"));

    const auto defaultAction = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const CoreError refused = coreErrorOf(
        copyFiles(FilePlace::server(browser), tree, FilePlace::thisDevice(), down, false, nullptr));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, defaultAction);

    EXPECT_TRUE(refused.text().contains(down + QStringLiteral("/d/huge.bin"))) << refused.text().toStdString();
    const auto copied = snapshot(down);
    EXPECT_FALSE(copied.contains(QStringLiteral("d/huge.bin")));
    EXPECT_FALSE(anyPartFile(copied));
    EXPECT_EQ(unlike(copied, snapshot(tree)), QStringList());
    EXPECT_TRUE(copied.contains(QStringLiteral("a99")));
}

// Far more files go at once than the server holds open (a file's rename holds none): a name taken
// part-way stops the batch there with that file named, the file there keeps its bytes, and every
// file said to be done is whole, with its mode, and no part file is left.
TEST_F(FileBrowserTest, PushedFilesPastATakenNameAreWholeOrNotThere)
{
    const int count = 8 * browser->filesInFlight();
    const int taken = count / 3;
    QList<FilePush> pushes;
    for (int i = 0; i < count; ++i) {
        const QString target = root + QStringLiteral("/f%1").arg(i);
        pushes.append(FilePush{root + QStringLiteral("/.f%1.part").arg(i), target,
                               QByteArray::number(i) + QByteArray(i % 700, 'x'), i % 2 ? 0640u : 0755u});
    }
    writeFile(pushes[taken].target, "already here");

    const QList<FilePushed> pushed = await(browser->pushFiles(pushes, false));
    ASSERT_EQ(pushed.size(), count);
    ASSERT_TRUE(pushed[taken].started);
    ASSERT_TRUE(pushed[taken].failure);
    EXPECT_EQ(pushed[taken].failure->text(), QStringLiteral("“f%1” already exists.").arg(taken));
    EXPECT_EQ(readFile(pushes[taken].target), "already here");
    int done = 0;
    for (int i = 0; i < count; ++i) {
        if (i == taken)
            continue;
        const QString path = pushes[i].target;
        if (pushed[i].started && !pushed[i].failure) {
            ++done;
            EXPECT_EQ(readFile(path), pushes[i].bytes) << i;
            struct stat s;
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &s), 0);
            EXPECT_EQ(s.st_mode & 0777, pushes[i].mode) << i;
        } else {
            EXPECT_FALSE(QFileInfo::exists(path)) << i;
        }
    }
    EXPECT_GE(done, taken); // every file before the taken name went
    EXPECT_TRUE(partFiles(root).isEmpty()) << partFiles(root).join(' ').toStdString();
}

// Stretches of a stream end with files still in flight: what the channel is asked between them
// (a listing, an entry) is answered right, and every file comes whole, with no part file left.
TEST_F(FileBrowserTest, FilesInFlightAcrossStretchesAndCallsBetweenThemComeWhole)
{
    const QString other = root + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    writeFile(other + QStringLiteral("/a"), "a");
    writeFile(other + QStringLiteral("/b"), "bb");
    const QString target = root + QStringLiteral("/pushed");
    ASSERT_TRUE(QDir().mkpath(target));
    const int count = 6 * browser->filesInFlight();
    const auto bytesOf = [](int i) { return QByteArray::number(i) + QByteArray(i % 900, char('a' + i % 26)); };
    // A small queue: the reader waits for room as the server takes the files.
    auto stream = std::make_shared<PushStream>(false, 64 * 1024, 100);
    std::thread reader([&] {
        for (int i = 0; i < count; ++i) {
            const QString path = target + QStringLiteral("/f%1").arg(i);
            stream->add(FilePush{target + QStringLiteral("/.f%1.part").arg(i), path, bytesOf(i), 0640}, path);
        }
        stream->end();
    });
    int stretches = 0;
    QSet<qsizetype> done;
    for (bool finished = false; !finished; ++stretches) {
        const PushStream::Step step = await(browser->pushStep(stream, 2));
        finished = step.finished;
        for (const PushStream::Done &d : step.done) {
            EXPECT_FALSE(d.failure) << d.index;
            EXPECT_EQ(d.source, target + QStringLiteral("/f%1").arg(d.index));
            EXPECT_FALSE(done.contains(d.index)) << d.index;
            done.insert(d.index);
        }
        // Every other stretch: the next starts with the last one's files still in flight.
        if (stretches % 2 == 0)
            continue;
        EXPECT_EQ(await(browser->list(other)).size(), 2);
        EXPECT_EQ(await(browser->entry(other + QStringLiteral("/b"))).size, 2u);
    }
    reader.join();
    EXPECT_EQ(done.size(), count);
    EXPECT_GT(stretches, 2);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(readFile(target + QStringLiteral("/f%1").arg(i)), bytesOf(i)) << i;
    EXPECT_TRUE(partFiles(target).isEmpty()) << partFiles(target).join(' ').toStdString();
}

// A tree read as it is listed, in stretches of a few milliseconds with calls of the pane's between
// them and a small hold on what a stretch reads: every folder is found before what it holds, each
// small file is read once and whole, a link to a file is found as that file, a link to a folder
// and what leads nowhere are left out (the latter named), and a large file is found but not read.
TEST_F(FileBrowserTest, ATreeReadAsItIsListedComesWholeWithCallsBetweenStretches)
{
    const QString other = root + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    writeFile(other + QStringLiteral("/a"), "a");
    writeFile(other + QStringLiteral("/b"), "bb");
    const QString tree = root + QStringLiteral("/pulled");
    const auto bytesOf = [](int i) { return QByteArray::number(i) + QByteArray(i % 900, char('a' + i % 26)); };
    QMap<QString, QByteArray> expected;
    const int count = 4 * browser->filesInFlight();
    for (int i = 0; i < count; ++i) {
        const QString relative = QStringLiteral("d%1/e%2/f%3").arg(i % 5).arg(i % 3).arg(i);
        QDir().mkpath(QFileInfo(tree + QLatin1Char('/') + relative).path());
        writeFile(tree + QLatin1Char('/') + relative, bytesOf(i));
        expected.insert(relative, bytesOf(i));
    }
    writeFile(tree + QStringLiteral("/large"), QByteArray(4096, 'L'));
    ASSERT_EQ(::symlink("../../other/b", QFile::encodeName(tree + QStringLiteral("/d1/to file")).constData()), 0);
    ASSERT_EQ(::symlink("../../other", QFile::encodeName(tree + QStringLiteral("/d2/to folder")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(tree + QStringLiteral("/d3/broken")).constData()), 0);
    expected.insert(QStringLiteral("d1/to file"), "bb");

    auto stream = std::make_shared<PullStream>(tree, 0755, 1024, 8 * 1024);
    QList<PullStream::Found> found;
    QSet<QString> folders;
    QMap<QString, QByteArray> read;
    QStringList skipped;
    int stretches = 0;
    for (bool finished = false; !finished; ++stretches) {
        PullStream::Step step = await(browser->pullStep(stream, 2));
        ASSERT_FALSE(step.failure) << step.failure->text().toStdString();
        finished = step.finished;
        for (const PullStream::Found &f : step.found) {
            const QString parent = f.relative.contains(QLatin1Char('/')) ? f.relative.section(QLatin1Char('/'), 0, -2)
                                                                         : QString();
            EXPECT_TRUE(f.relative.isEmpty() || folders.contains(parent)) << f.relative.toStdString();
            if (f.folder)
                folders.insert(f.relative);
            found.append(f);
        }
        skipped += step.skipped;
        for (const PullStream::Read &r : step.read) {
            ASSERT_LT(r.found, found.size());
            const QString relative = found[r.found].relative;
            EXPECT_FALSE(r.changed) << relative.toStdString();
            EXPECT_FALSE(read.contains(relative)) << relative.toStdString();
            read.insert(relative, r.bytes);
        }
        // Every other stretch, the first among them: the next starts with the last one's listings
        // and files in flight.
        if (stretches % 2 == 1)
            continue;
        EXPECT_EQ(await(browser->list(other)).size(), 2);
        EXPECT_EQ(await(browser->entry(other + QStringLiteral("/b"))).size, 2u);
    }
    // The hold is under the tree's bytes, so it takes two stretches at least, with the calls between
    // the first two. (How many more the few milliseconds make depends on how busy the machine is.)
    EXPECT_GE(stretches, 2);
    EXPECT_EQ(read.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(read.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(skipped, QStringList{tree + QStringLiteral("/d3/broken")}) << skipped.join(QLatin1Char(' ')).toStdString();
    const auto large = std::find_if(found.cbegin(), found.cend(),
                                    [](const PullStream::Found &f) { return f.relative == QStringLiteral("large"); });
    ASSERT_NE(large, found.cend());
    EXPECT_EQ(large->size, 4096u);
    EXPECT_FALSE(folders.contains(QStringLiteral("d2/to folder")));
    EXPECT_EQ(folders.size(), 1 + 5 + 15);
}

// Files chosen one by one and copied at once, each its own copy (as the files window starts them),
// share their round trips both ways: every one comes whole under its name with its mode, a link
// as the file it leads to, a large one the ordinary way, and one that isn't there, or whose name
// is taken (unless replacing it was asked for), fails alone.
TEST_F(FileBrowserTest, ChosenFilesCopiedAtOnceComeWholeAndFailAlone)
{
    const QString folder = root + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto bytesOf = [](int i) { return QByteArray::number(i).repeated(1 + i * 7); };
    constexpr int count = 40;
    for (int i = 0; i < count; ++i) {
        writeFile(folder + QStringLiteral("/f%1").arg(i), bytesOf(i));
        ::chmod(QFile::encodeName(folder + QStringLiteral("/f%1").arg(i)).constData(), i % 2 ? 0640 : 0600);
    }
    const QByteArray large = randomBytes(3 * 1024 * 1024 / 2);
    writeFile(folder + QStringLiteral("/large"), large);
    ASSERT_EQ(::symlink("f3", QFile::encodeName(folder + QStringLiteral("/link")).constData()), 0);
    const QString down = local.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(down));
    writeFile(down + QStringLiteral("/f5"), "mine");

    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("f%1").arg(i));
    names << QStringLiteral("large") << QStringLiteral("link") << QStringLiteral("missing");
    std::vector<QCoro::Task<CopyResult>> copies;
    for (const QString &name : names)
        copies.push_back(copyFiles(FilePlace::server(browser), folder + QLatin1Char('/') + name, FilePlace::thisDevice(),
                                   down + QLatin1Char('/') + name, false, nullptr));
    for (qsizetype k = 0; k < names.size(); ++k) {
        const QString &name = names[k];
        SCOPED_TRACE(name.toStdString());
        if (name == QLatin1String("missing") || name == QLatin1String("f5")) {
            const CoreError failed = coreErrorOf(std::move(copies[size_t(k)]));
            EXPECT_TRUE(failed.text().contains(name == QLatin1String("f5") ? QStringLiteral("already exists")
                                                                           : QStringLiteral("There's nothing at")))
                << failed.text().toStdString();
            continue;
        }
        const CopyResult result = await(std::move(copies[size_t(k)]));
        EXPECT_EQ(result.files, 1);
    }
    for (int i = 0; i < count; ++i) {
        if (i == 5)
            continue;
        const QString copy = down + QStringLiteral("/f%1").arg(i);
        EXPECT_EQ(readFile(copy), bytesOf(i)) << i;
        EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOwner),
                  i % 2 ? QFile::ReadGroup | QFile::ReadOwner : QFile::ReadOwner)
            << i;
    }
    EXPECT_EQ(readFile(down + QStringLiteral("/f5")), "mine");
    EXPECT_EQ(readFile(down + QStringLiteral("/large")), large);
    EXPECT_EQ(readFile(down + QStringLiteral("/link")), bytesOf(3));
    EXPECT_FALSE(QFileInfo(down + QStringLiteral("/link")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(down + QStringLiteral("/missing")));
    EXPECT_TRUE(partFiles(down).isEmpty());

    // And back up, each its own copy again, over what is there where replacing is asked for.
    const QString up = root + QStringLiteral("/up");
    ASSERT_TRUE(QDir().mkpath(up));
    writeFile(up + QStringLiteral("/f7"), "theirs");
    writeFile(up + QStringLiteral("/f8"), "theirs too");
    std::vector<QCoro::Task<CopyResult>> uploads;
    for (int i = 0; i < count; ++i)
        uploads.push_back(copyFiles(FilePlace::thisDevice(), down + QStringLiteral("/f%1").arg(i), FilePlace::server(browser),
                                    up + QStringLiteral("/f%1").arg(i), i == 8, nullptr));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        if (i == 7) {
            EXPECT_TRUE(coreErrorOf(std::move(uploads[size_t(i)])).text().contains(QStringLiteral("already exists")));
            continue;
        }
        EXPECT_EQ(await(std::move(uploads[size_t(i)])).files, 1);
        const QString copy = up + QStringLiteral("/f%1").arg(i);
        EXPECT_EQ(readFile(copy), i == 5 ? QByteArray("mine") : bytesOf(i));
        if (i != 5) {
            EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOwner),
                      i % 2 ? QFile::ReadGroup | QFile::ReadOwner : QFile::ReadOwner);
        }
    }
    EXPECT_EQ(readFile(up + QStringLiteral("/f7")), "theirs");
    EXPECT_TRUE(partFiles(up).isEmpty());
}

// An upload's folders go with its files, each before what it holds: a deep tree comes whole, and
// a folder whose name a file holds on the server stops the copy there, saying so, with nothing
// put where that folder would be and no part file left.
TEST_F(FileBrowserTest, AnUploadsFoldersGoWithItsFilesEachBeforeWhatItHolds)
{
    const QString source = local.filePath(QStringLiteral("deep"));
    QString folder = source;
    for (int level = 0; level < 6; ++level) {
        folder += QStringLiteral("/l%1").arg(level);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < 40; ++i)
            writeFile(folder + QStringLiteral("/f%1").arg(i), QByteArray::number(level * 100 + i));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/empty")));
    }
    const QString target = root + QStringLiteral("/deep");
    const CopyResult copied = await(
        copyFiles(FilePlace::thisDevice(), source, FilePlace::server(browser), target, false, nullptr));
    EXPECT_EQ(copied.files, 6 * 40);
    EXPECT_EQ(unlike(snapshot(target), snapshot(source)), QStringList());
    EXPECT_EQ(snapshot(target).keys(), snapshot(source).keys());
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/l0/l1/l2/l3/l4/l5/empty")).isDir());

    // Into a folder there already, where a file holds the name of one of the folders.
    const QString blocked = root + QStringLiteral("/blocked");
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/l0")));
    writeFile(blocked + QStringLiteral("/l0/l1"), "a file");
    const CoreError refused = coreErrorOf(
        copyFiles(FilePlace::thisDevice(), source, FilePlace::server(browser), blocked, true, nullptr));
    EXPECT_EQ(refused.text(), QStringLiteral("“l1” already exists.")) << refused.text().toStdString();
    EXPECT_EQ(readFile(blocked + QStringLiteral("/l0/l1")), "a file");
    const auto there = snapshot(blocked);
    EXPECT_FALSE(anyPartFile(there));
    EXPECT_EQ(unlike(there, snapshot(source)), QStringList{QStringLiteral("l0/l1")});
}

// A file reached through a link takes the mode of what the link leads to, never the link's own
// 0777, on every way a copy goes: one file by itself (small, read whole, or large), several
// started at once (sharing their round trips), inside a folder, and through sudo.
TEST_F(FileBrowserTest, AFileReachedThroughALinkTakesTheModeOfWhatItLeadsTo)
{
    const QString serverFiles = root + QStringLiteral("/targets");
    const QString localFiles = local.filePath(QStringLiteral("targets"));
    const QStringList links{QStringLiteral("small link"), QStringLiteral("large link")};
    for (const QString &folder : {serverFiles, localFiles}) {
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/tree")));
        writeFile(folder + QStringLiteral("/small"), "small");
        writeFile(folder + QStringLiteral("/large"), randomBytes(2 * 1024 * 1024));
        for (const char *name : {"/small", "/large"})
            ASSERT_EQ(::chmod(QFile::encodeName(folder + QLatin1String(name)).constData(), 0640), 0);
        for (const char *target : {"small", "large"}) {
            const QByteArray link = QByteArray(target) + " link";
            ASSERT_EQ(::symlink(target, QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(link)).constData()), 0);
            ASSERT_EQ(::symlink("../" + QByteArray(target),
                                QFile::encodeName(folder + QStringLiteral("/tree/") + QLatin1String(link)).constData()),
                      0);
        }
    }
    const auto modeOf = [](const QString &path) {
        struct stat s;
        return ::lstat(QFile::encodeName(path).constData(), &s) == 0 ? s.st_mode & 07777 : 0u;
    };
    SshServer other;
    auto otherSession = logIn(other, authorizedKey(other));
    const FilePlace here = FilePlace::thisDevice();
    const FilePlace there = FilePlace::server(browser);
    const FilePlace elsewhere = FilePlace::server(await(otherSession->openFileBrowser()));
    const CopyWay ways[] = {{"down", there, serverFiles, here, local.filePath(QStringLiteral("down"))},
                            {"up", here, localFiles, there, root + QStringLiteral("/up")},
                            {"between servers", there, serverFiles, elsewhere, other.homeFolder() + QStringLiteral("/across")},
                            {"on this computer", here, localFiles, here, local.filePath(QStringLiteral("here"))}};
    for (const CopyWay &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(QDir().mkpath(way.toPath));
        for (const QString &link : links) {
            const QString to = way.toPath + QLatin1Char('/') + link;
            await(copyFiles(way.from, way.fromPath + QLatin1Char('/') + link, way.to, to, false, nullptr));
            EXPECT_EQ(modeOf(to), 0640u) << link.toStdString();
        }
        std::vector<QCoro::Task<CopyResult>> together;
        for (const QString &link : links)
            together.push_back(copyFiles(way.from, way.fromPath + QLatin1Char('/') + link, way.to,
                                         way.toPath + QStringLiteral("/together ") + link, false, nullptr));
        for (auto &copy : together)
            await(std::move(copy));
        await(copyFiles(way.from, way.fromPath + QStringLiteral("/tree"), way.to, way.toPath + QStringLiteral("/tree"), false,
                        nullptr));
        for (const QString &link : links) {
            EXPECT_EQ(modeOf(way.toPath + QStringLiteral("/together ") + link), 0640u) << link.toStdString();
            EXPECT_EQ(modeOf(way.toPath + QStringLiteral("/tree/") + link), 0640u) << link.toStdString();
        }
    }

    // Through sudo the files window knows only the link's own mode from its listing, and leaves
    // it to the copy to learn what the link leads to.
    sudoOrStandIn();
    const QString down = local.filePath(QStringLiteral("as administrator"));
    await(browser->copyAsAdministrator(serverFiles + QStringLiteral("/small link"), down, false, 5, std::nullopt, false,
                                       std::nullopt, nullptr));
    EXPECT_EQ(readFile(down), "small");
    EXPECT_EQ(modeOf(down), 0640u);
}
