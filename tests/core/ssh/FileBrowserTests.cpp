// The SFTP file browser, copies and the sudo file operations against a real sshd on loopback.

#include "SshTestSupport.h"

#include "core/ssh/FileBrowser.h"
#include "core/ssh/FileCopy.h"
#include "core/ssh/RemoteScripts.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSet>
#include <QTemporaryDir>

#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ssh_tests;
using testing_support::SshServer;

namespace {
// Names a server may hold that no shell command may read as anything but a name.
const QStringList hostileNames = {
    QStringLiteral("new\nline"), QStringLiteral("it's \"quoted\""), QStringLiteral("-rf"), QStringLiteral("*"),
    QStringLiteral("$(touch pwned)"), QStringLiteral("tab\tand space "),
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
};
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
    EXPECT_TRUE(coreErrorOf(browser->entry(root + QStringLiteral("/folder"))).text().startsWith(QStringLiteral("There's nothing at")));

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
    const CoreError exists = coreErrorOf(copyFiles(there, root + QStringLiteral("/kept.txt"), here, local.filePath(QStringLiteral("kept.txt")),
                                                   false, nullptr));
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

TEST_F(FileBrowserTest, AStoppedOrBrokenCopyLeavesNoFileUnderItsName)
{
    const QByteArray big = randomBytes(4 * copyStretch);
    writeFile(root + QStringLiteral("/big.bin"), big);
    const FilePlace there = FilePlace::server(browser);
    const QString target = local.filePath(QStringLiteral("big.bin"));

    auto stopping = std::make_shared<CountingProgress>();
    stopping->onReport = [](quint64 done, quint64) { return done == 0; };
    const CoreError stopped = coreErrorOf(copyFiles(there, root + QStringLiteral("/big.bin"), FilePlace::thisDevice(), target, false, stopping));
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

TEST_F(FileBrowserTest, AdministratorListingReadsHostileNamesAndCountsItems)
{
    for (const QString &name : hostileNames)
        writeFile(root + QLatin1Char('/') + name, "12345");
    QDir().mkpath(root + QStringLiteral("/sub"));
    // Without sudo on the machine, a stand-in in the login's PATH runs the command as it is.
    if (QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty())
        writeFile(server.binFolder() + QStringLiteral("/sudo"), "#!/bin/sh\nwhile [ $# -gt 0 ]; do case \"$1\" in --) shift; break ;; *) shift ;; esac; done\nexec \"$@\"\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOther);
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
    auto session = await(SshSession::connectWithPassword(server.host(), server.port(), server.hostKey(), account.name(),
                                                         account.password()));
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

    const AdminFileRead change = await(session->adminChown(secret, account.name() + QStringLiteral(":root"), false, account.password()));
    EXPECT_EQ(change.kind, AdminFileRead::Kind::bytes) << change.text.toStdString();
    EXPECT_EQ(QFileInfo(secret).ownerId(), getpwnam(account.name().toLocal8Bit().constData())->pw_uid);
}
