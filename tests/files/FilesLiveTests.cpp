// The files models against a real sshd on loopback: a pane lists, renames, makes and deletes on a
// server, the copier copies and moves with a conflict answered once, and administrator mode lists
// through sudo.

#include "LiveConnectionFixture.h"

#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "files/DragDownloads.h"
#include "files/AdminDocuments.h"
#include "files/AdminOpening.h"
#include "files/FileCopier.h"
#include "files/FilePane.h"
#include "files/FileOperations.h"
#include "files/FilesApp.h"
#include "files/TransferQueue.h"
#include "servers/access/PasswordShelf.h"
#include "servers/access/ServerPasswords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
using namespace live_connection;

// Stands in for the password store with a plain map that lives as long as the test, so saving or
// removing a sudo password leaves the login's real store untouched.
class MemoryShelf : public PasswordShelf {
public:
    std::optional<QByteArray> read(const QString &id) override
    {
        // The contains check keeps an id with an empty saved value apart from an id that was never
        // saved: the first gives an empty byte array, the second nullopt.
        return items.contains(id) ? std::optional<QByteArray>(items.value(id)) : std::nullopt;
    }
    void store(const QByteArray &data, const QString &id) override { items.insert(id, data); }
    void remove(const QString &id) override { items.remove(id); }
    QStringList serverIDs() override { return items.keys(); }
    QHash<QString, QByteArray> items;
};

// Gives the files models the app they need without any windows. Servers and connections come from
// the live fixture, while the queue, the documents and the password store belong to this object,
// so each test starts with empty ones.
class TestFilesApp : public FilesApp {
public:
    // Keeps a reference to the live app, which therefore has to outlive this object.
    explicit TestFilesApp(testing_support::LiveConnectionApp &live)
        : m_live(live), m_passwords(Defaults::shared(), std::make_shared<MemoryShelf>())
    {}
    ServerConnection &connection(const QUuid &id) override { return m_live.connection(id); }
    std::optional<Server> server(const QUuid &id) const override { return m_live.server(id); }
    TransferQueue &transfers() override { return queue; }
    AdminDocuments &adminDocuments() override { return documents; }
    ServerPasswords &passwords() override { return m_passwords; }
    // Only the pane's address is kept, and only for contains checks. The callback is dropped, so
    // nothing in this app ever calls back into a pane that entered administrator mode.
    void adminPaneEntered(QObject *pane, std::function<void(bool)>) override { adminPanes.insert(pane); }
    void adminPaneLeft(QObject *pane) override { adminPanes.remove(pane); }
    // Records the path instead of opening a document; the id returned is fresh on each call and
    // belongs to no real view.
    QUuid openDocumentBeside(const QUuid &, const QString &, const QString &path) override
    {
        opened << path;
        return QUuid::createUuid();
    }
    void showInFiles(const QUuid &, const QString &) override {}
    void openLocalFile(const QString &) override {}

    TransferQueue queue;
    AdminDocuments documents;
    QSet<QObject *> adminPanes;
    QStringList opened;

private:
    testing_support::LiveConnectionApp &m_live;
    ServerPasswords m_passwords;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper: the
// calling test runs on and fails at its later checks.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList names(const QList<FileItem> &items)
{
    QStringList out;
    for (const FileItem &item : items)
        out << item.name;
    return out;
}

class FilesLive : public Fixture<> {
protected:
    // Members are built in the order written: files needs the fixture's app, and location needs
    // the id of box, so box has to stay above location.
    TestFilesApp files{app};
    ServerConnection &box = authorizedServer();
    QString root = sshd.homeFolder() + QStringLiteral("/work");
    FileLocation location = FileLocation::server(box.serverID);

    // The work folder sits inside the home folder of the test's own sshd, so tests can reach the
    // same files over the connection and directly on disk.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root)); }
    // An empty queue also counts as ended. Transfers are queued some time after start returns, so
    // tests first wait for the expected number of transfers and only then call this.
    bool transfersEnded()
    {
        return eventually([&] {
            for (Transfer *t : files.queue.transfers())
                if (t->running())
                    return false;
            return true;
        });
    }
};
} // namespace

TEST_F(FilesLive, APaneListsRenamesMakesAndDeletesOnAServer)
{
    // These names break a command that is put together carelessly: one reads as an option, one
    // holds both kinds of quotes and a line break, and one is a shell wildcard.
    writeFile(root + QStringLiteral("/-rf"), "dash");
    writeFile(root + QStringLiteral("/it's \"here\"\nnow"), "quote");
    writeFile(root + QStringLiteral("/*"), "star");
    QDir().mkpath(root + QStringLiteral("/folder/inner"));

    FilePane pane(location, &files);
    QList<FilesPlace> moves;
    pane.onMove = [&](const FilesPlace &place) { moves << place; };
    await(pane.go(root, false));
    ASSERT_FALSE(pane.problem()) << pane.problem()->toStdString();
    // Folders come before files, and the file with a line break in its name is still one entry.
    EXPECT_EQ(names(pane.items()), (QStringList{"folder", "*", "-rf", "it's \"here\"\nnow"}));
    EXPECT_EQ(moves.last().path, root);

    // Going home lists the login's home folder.
    await(pane.go(std::nullopt, true));
    EXPECT_EQ(pane.path(), sshd.homeFolder());
    // The tilde stands for the login's home folder, so ~/work ends up as the same absolute path as
    // root.
    await(pane.goTo(QStringLiteral("~/work")));
    EXPECT_EQ(pane.path(), root);

    pane.setRenaming(root + QStringLiteral("/-rf"));
    // The spaces around the name are trimmed, but the leading dash is part of the name and has to
    // survive: " -moved " becomes "-moved".
    pane.setNewName(QStringLiteral(" -moved "));
    await(pane.commitRename());
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/-moved")));
    // The selection follows the file to its new path; the old path would select nothing.
    EXPECT_EQ(pane.selection(), QSet<QString>{root + QStringLiteral("/-moved")});
    // A taken name: an alert, nothing moved.
    pane.setRenaming(root + QStringLiteral("/*"));
    pane.setNewName(QStringLiteral("-moved"));
    await(pane.commitRename());
    ASSERT_TRUE(pane.failure());
    EXPECT_EQ(pane.failure()->title, QStringLiteral("Couldn't rename “*”"));
    EXPECT_EQ(pane.failure()->message, QStringLiteral("“-moved” already exists."));
    // The content shows that the refused rename neither moved the file nor wrote over it, and that
    // * was taken as a name rather than a pattern.
    EXPECT_EQ(readFile(root + QStringLiteral("/*")), "star");

    const auto made = await(pane.newFolder(QStringLiteral("untitled folder")));
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, root + QStringLiteral("/untitled folder"));
    // Asking for a taken folder name is no failure: the second call picks a free name by adding "
    // copy" and returns the path it really made.
    EXPECT_EQ(await(pane.newFolder(QStringLiteral("untitled folder"))), root + QStringLiteral("/untitled folder copy"));

    // One gone behind the pane's back: it is named, those before it go and those after it stay.
    const QList<FileItem> all = pane.items();
    // The list is a snapshot from before the deletion, and the checks below need an entry before
    // the missing one and an entry after it.
    ASSERT_GE(all.size(), 3);
    // The second entry may be a folder or a file depending on the sort order, and QFile::remove
    // doesn't delete folders, so both kinds are handled.
    if (QFileInfo(all[1].path).isDir())
        QDir(all[1].path).removeRecursively();
    else
        QFile::remove(all[1].path);
    await(pane.remove(all));
    ASSERT_TRUE(pane.failure());
    EXPECT_EQ(pane.failure()->title, QStringLiteral("Couldn't delete “%1”").arg(all[1].name));
    EXPECT_TRUE(pane.failure()->message.startsWith(QStringLiteral("There's nothing at")))
        << pane.failure()->message.toStdString();
    // Deletion runs in list order and stops at the first failure: entry 0 is already gone when
    // entry 1 fails, and entry 2 is never reached.
    EXPECT_FALSE(QFileInfo::exists(all[0].path));
    EXPECT_TRUE(QFileInfo::exists(all[2].path));

    await(pane.remove(pane.items()));
    // Hidden entries are listed too, so a leftover dot file would fail the check. The folder
    // itself has to remain, since only its contents were selected.
    EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(pane.items().isEmpty());

    // A folder that isn't there: the pane says so and keeps the target.
    await(pane.go(root + QStringLiteral("/missing"), false));
    EXPECT_EQ(pane.path(), root + QStringLiteral("/missing"));
    EXPECT_TRUE(pane.problem().has_value());
}

TEST_F(FilesLive, TheCopierAnswersConflictsOnceAndMovesWithinAServer)
{
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("a.txt")), "new a");
    writeFile(local.filePath(QStringLiteral("b.txt")), "b");
    writeFile(root + QStringLiteral("/a.txt"), "old a");
    const QList<FileItem> items = listLocalFolder(local.path());

    FileCopier copier(&files);
    int copied = 0;
    copier.onCopied = [&] { ++copied; };
    // The last argument chooses between copy (false) and move (true). Of the two local files only
    // a.txt is taken on the server, so there is one conflict to answer.
    await(copier.start(items, FileLocation::thisDevice(), location, root, false));
    ASSERT_TRUE(copier.pending());
    EXPECT_EQ(copier.pending()->conflicts.size(), 1);
    EXPECT_EQ(copier.conflictTitle(), QStringLiteral("“a.txt” already exists in ") + root);
    copier.resolve(*copier.pending(), ConflictChoice::keepBoth);
    EXPECT_FALSE(copier.pending());
    // After the answer the transfers reach the queue asynchronously, one per file. Checking the
    // size straight away could see too few.
    ASSERT_TRUE(eventually([&] { return files.queue.transfers().size() == 2; }));
    ASSERT_TRUE(transfersEnded());
    // The callback runs once per finished file, not once per call to start: two files, two calls.
    EXPECT_EQ(copied, 2);
    EXPECT_EQ(readFile(root + QStringLiteral("/a.txt")), "old a");
    // With keepBoth the incoming file gives way: the old a.txt keeps its name and content, and the
    // new one lands as "a copy.txt".
    EXPECT_EQ(readFile(root + QStringLiteral("/a copy.txt")), "new a");
    EXPECT_EQ(readFile(root + QStringLiteral("/b.txt")), "b");

    // Replace copies over the existing item.
    await(copier.start({items.first()}, FileLocation::thisDevice(), location, root, false));
    // keepBoth left a.txt on the server, so this copy meets the same conflict again and pending is
    // set.
    copier.resolve(*copier.pending(), ConflictChoice::replace);
    // Finished transfers stay in the list, so the expected count grows through the test: two from
    // before and this one make three.
    ASSERT_TRUE(eventually([&] { return files.queue.transfers().size() == 3; }));
    ASSERT_TRUE(transfersEnded());
    EXPECT_EQ(readFile(root + QStringLiteral("/a.txt")), "new a");

    // A move within the server is a rename; into its own folder nothing happens.
    QDir().mkpath(root + QStringLiteral("/sub"));
    // A move needs items as the server lists them, with server paths; the local items above would
    // not do as a source here.
    FilePane pane(location, &files);
    await(pane.go(root, false));
    QList<FileItem> b;
    for (const FileItem &item : pane.items())
        if (item.name == QLatin1String("b.txt"))
            b << item;
    // Source and destination folder are the same, so the move ends without a transfer and the
    // count stays at 3.
    await(copier.start(b, location, location, root, true));
    EXPECT_EQ(files.queue.transfers().size(), 3);
    await(copier.start(b, location, location, root + QStringLiteral("/sub"), true));
    ASSERT_TRUE(eventually([&] { return files.queue.transfers().size() == 4; }));
    ASSERT_TRUE(transfersEnded());
    // The newest transfer is first in the list, which is why first() is the move just made.
    EXPECT_TRUE(files.queue.transfers().first()->title().startsWith(QStringLiteral("b.txt → box: ")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/b.txt")));
    EXPECT_EQ(readFile(root + QStringLiteral("/sub/b.txt")), "b");

    // Copying into the folder the items are in makes a copy under a free name.
    await(copier.start(QList<FileItem>{pane.items().first()}, location, location, root, false));
    ASSERT_TRUE(eventually([&] { return files.queue.transfers().size() == 5; }));
    ASSERT_TRUE(transfersEnded());
}

TEST_F(FilesLive, AFolderMovedDownWithALinkThatLeadsNowhereKeepsItsOriginals)
{
    QDir().mkpath(root + QStringLiteral("/tree"));
    writeFile(root + QStringLiteral("/tree/a.txt"), "a");
    // The link's target is relative and doesn't exist, so the link itself is listed but can't be
    // followed to a file or a folder. encodeName turns the path into the bytes the system call
    // takes.
    ASSERT_EQ(::symlink("missing", QFile::encodeName(root + QStringLiteral("/tree/gone")).constData()), 0);
    FilePane pane(location, &files);
    await(pane.go(root, false));
    QList<FileItem> tree;
    for (const FileItem &item : pane.items())
        if (item.name == QLatin1String("tree"))
            tree << item;
    ASSERT_EQ(tree.size(), 1);

    QTemporaryDir local;
    FileCopier copier(&files);
    // A move between two machines can't be a rename: the files are copied first, and the originals
    // may go only when everything has arrived.
    await(copier.start(tree, location, FileLocation::thisDevice(), local.path(), true));
    ASSERT_TRUE(eventually([&] { return files.queue.transfers().size() == 1; }));
    ASSERT_TRUE(transfersEnded());
    const Transfer *move = files.queue.transfers().first();
    // Leaving out an entry is not a failure. The transfer counts as finished, and its message is
    // where the user learns what was skipped and that nothing was deleted.
    EXPECT_EQ(move->state(), Transfer::State::finished) << move->message().toStdString();
    EXPECT_EQ(move->message(),
              QStringLiteral("“gone” was left out: it leads nowhere or isn't a file or a folder. The originals were kept."));
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("tree/a.txt"))), "a");
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/tree/a.txt")));
}

TEST_F(FilesLive, AdministratorModeListsThroughSudoAndLeavesOnALock)
{
    writeFile(root + QStringLiteral("/new\nline"), "x");
    // Without sudo on the machine, a stand-in in the login's PATH runs the command as it is.
    if (QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty()) {
        // The script drops arguments up to and including the first --, then runs the rest. For
        // example "sudo -n -- ls /x" runs "ls /x". Without a -- it would drop everything and run
        // nothing.
        writeFile(sshd.binFolder() + QStringLiteral("/sudo"),
                  "#!/bin/sh\nwhile [ $# -gt 0 ]; do case \"$1\" in --) shift; break ;; *) shift ;; esac; done\nexec \"$@\"\n");
        // The owner needs the execute bit, or the shell would pass over the script when it looks
        // for sudo.
        QFile(sshd.binFolder() + QStringLiteral("/sudo")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    AdminOpening opening(root, box.serverID, AdminTarget::folder(), &files);
    await(opening.start());
    ASSERT_TRUE(opening.contents()) << opening.problemText().toStdString();
    // Sudo answered without a password here, and the pane is told so when it takes over the
    // listing.
    EXPECT_FALSE(opening.usedPassword());

    FilePane pane(location, &files);
    // The pane starts in the home folder, so the path check below proves that taking over the
    // administrator listing also moves the pane to the listed folder.
    await(pane.go(sshd.homeFolder(), false));
    pane.adminOpened(AdminAsk::forFolder(root), *opening.contents(), opening.usedPassword());
    EXPECT_TRUE(pane.listedAsAdmin());
    EXPECT_EQ(pane.path(), root);
    // The line break in the name must not split the entry into two when the listing is parsed.
    EXPECT_EQ(names(pane.items()), QStringList{QStringLiteral("new\nline")});
    EXPECT_TRUE(files.adminPanes.contains(&pane));
    // Nothing is made or deleted in a listing read through sudo.
    EXPECT_FALSE(await(pane.newFolder(QStringLiteral("x"))));

    pane.leaveAdmin(true);
    // Administrator mode ends at once and the pane leaves the app's set, but the listing read
    // through sudo is replaced only when the ordinary one arrives. That is why listedAsAdmin is
    // awaited below.
    EXPECT_FALSE(pane.admin());
    EXPECT_FALSE(files.adminPanes.contains(&pane));
    EXPECT_TRUE(eventually([&] { return !pane.listedAsAdmin() && pane.items().size() == 1 && !pane.loading(); }));

    // With a file target the contents are the file's own bytes; with a folder target they are the
    // listing that the pane parses.
    AdminOpening read(root + QStringLiteral("/new\nline"), box.serverID, AdminTarget::file(), &files);
    await(read.start());
    ASSERT_TRUE(read.contents()) << read.problemText().toStdString();
    EXPECT_EQ(*read.contents(), "x");
}

TEST_F(FilesLive, ADraggedServerFileIsCopiedIntoAFreshPrivateFolderEachTime)
{
    const QString name = QStringLiteral("it's a \"file\" é.txt");
    writeFile(root + QLatin1Char('/') + name, "dragged");
    FilePane pane(location, &files);
    await(pane.go(root, false));
    ASSERT_EQ(pane.items().size(), 1);
    const FileItem item = pane.items().first();

    const QString first = await(DragDownloads::download(location, item, &files));
    const QString second = await(DragDownloads::download(location, item, &files));
    const QString drags = AppPaths::privateTemp() + QStringLiteral("/drag/");
    for (const QString &copy : {first, second}) {
        EXPECT_TRUE(copy.startsWith(drags)) << copy.toStdString();
        EXPECT_EQ(fileName(copy), name);
        EXPECT_EQ(readFile(copy), "dragged");
        // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else, so a result
        // of 0 means neither can read, write or enter the folder.
        EXPECT_EQ(QFileInfo(parentFolder(copy)).permissions() & 0x0077, 0) << "the folder is the user's alone";
    }
    // Separate folders let both copies keep the file's exact name, with no "copy" suffix and no
    // overwriting.
    EXPECT_NE(parentFolder(first), parentFolder(second));
    // Nothing went into the transfer list.
    EXPECT_TRUE(files.queue.transfers().isEmpty());

    // A name from the server never leads out of the copy's folder.
    FileItem sly = item;
    // Only the name is changed and the path still leads to the real file, so the download succeeds
    // and the test sees just how the local name is chosen: the last part, "escaped".
    sly.name = QStringLiteral("../../escaped");
    const QString kept = await(DragDownloads::download(location, sly, &files));
    EXPECT_TRUE(kept.startsWith(drags));
    EXPECT_EQ(fileName(kept), QStringLiteral("escaped"));
    sly.name = QStringLiteral("..");
    // A name of two dots has no part that could name a file, so the fixed name "file" is used
    // instead.
    EXPECT_EQ(fileName(await(DragDownloads::download(location, sly, &files))), QStringLiteral("file"));

    // A stopped copy leaves nothing under the file's name.
    auto stop = std::make_shared<std::atomic_bool>(true);
    EXPECT_THROW(await(DragDownloads::download(location, item, &files, stop)), std::exception);

    // A file that is gone fails as the copy does, leaving nothing under its name.
    FileItem gone = item;
    gone.path = root + QStringLiteral("/gone");
    gone.name = QStringLiteral("gone");
    EXPECT_THROW(await(DragDownloads::download(location, gone, &files)), std::exception);
}
