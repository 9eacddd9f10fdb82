// The file records, path and wording rules, this computer's file operations and the small models
// that need no server.

#include "TestSupport.h"

#include "core/Errors.h"
#include "files/FileAttachments.h"
#include "files/FileClipboard.h"
#include "files/FileOperations.h"
#include "files/FilePane.h"
#include "files/FileWords.h"
#include "files/FilesApp.h"
#include "files/FolderPaths.h"
#include "files/ListingBatches.h"
#include "files/LocalFolders.h"
#include "files/OwnershipEditor.h"
#include "files/ServerFileDownloads.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// Creates or empties the file and sets its length without writing content, which suits the 25 MB
// files further down. ASSERT_TRUE needs a void function and returns from this helper alone: after
// a failed open the calling test goes on, with the failure recorded.
void touch(const QString &path, qint64 size = 0)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(size);
}

QStringList names(const QList<FileItem> &items)
{
    QStringList out;
    for (const FileItem &item : items)
        out << item.name;
    return out;
}

FileItem file(const QString &name, quint64 size = 0, std::optional<quint32> mode = std::nullopt, bool folder = false)
{
    FileItem item;
    item.name = name;
    item.path = QStringLiteral("/x/") + name;
    item.size = size;
    item.mode = mode;
    item.isFolder = folder;
    return item;
}
} // namespace

TEST(FileLocation, JsonHasExactlyOneCaseAndReadsIdsInEitherCase)
{
    const QUuid id = QUuid::createUuid();
    const QJsonObject server = FileLocation::server(id).toJson();
    EXPECT_EQ(server.value("server").toObject().value("_0").toString(), id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(FileLocation::fromJson(server), FileLocation::server(id));
    EXPECT_EQ(FileLocation::fromJson(QJsonObject{{"server", QJsonObject{{"_0", id.toString(QUuid::WithoutBraces).toLower()}}}}),
              FileLocation::server(id));
    EXPECT_EQ(FileLocation::fromJson(QJsonObject{{"thisDevice", QJsonObject()}, {"other", 1}}), FileLocation::thisDevice());
    // No case and two cases are both refused: with two, nothing in the record settles which place
    // is meant.
    for (const QJsonObject &bad :
         {QJsonObject(), QJsonObject{{"thisDevice", QJsonObject()}, {"server", server.value("server")}}}) {
        try {
            FileLocation::fromJson(bad);
            ADD_FAILURE() << "read";
        } catch (const DecodeError &error) {
            EXPECT_TRUE(error.detail().contains(QStringLiteral("Invalid number of keys found, expected one."))) << error.what();
        }
    }
}

TEST(FilePaths, NamesNormalizedPathsCrumbsAndPermissions)
{
    // Names and paths are worked out as text, without looking at a disk. In "a/./b/../c" the dot
    // goes, ".." takes b away and a leading slash is added: "/a/c". In "/../.." there is nothing
    // above the root, so the path is "/", while the name is still the last piece, "..".
    const struct {
        const char *path, *name, *normalized;
    } cases[] = {{"/var/log/", "log", "/var/log"},
                 {"/var/log", "log", "/var/log"},
                 {"/", "/", "/"},
                 {"", "", "/"},
                 {"//", "/", "/"},
                 {"a/./b/../c", "c", "/a/c"},
                 {"/../..", "..", "/"}};
    for (const auto &c : cases) {
        EXPECT_EQ(fileName(c.path), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(normalizedPath(c.path), QString::fromUtf8(c.normalized)) << c.path;
    }
    using Crumbs = QList<std::pair<QString, QString>>;
    EXPECT_EQ(pathCrumbs(""), (Crumbs{{"/", "/"}}));
    EXPECT_EQ(pathCrumbs("var/log"), (Crumbs{{"/", "/"}, {"var", "/var"}, {"log", "/var/log"}}));
    EXPECT_EQ(permissionString(std::nullopt, false, false), QString());
    EXPECT_EQ(permissionString(0755, true, false), QStringLiteral("drwxr-xr-x"));
    EXPECT_EQ(permissionString(0644, true, true), QStringLiteral("lrw-r--r--"));
    // The leading 4 is the set-user-ID bit; the string shows the nine permission bits alone, so it
    // reads rwx and not rws.
    EXPECT_EQ(permissionString(04755, false, false), QStringLiteral("-rwxr-xr-x"));
    EXPECT_EQ(parentFolder("/srv/app/"), QStringLiteral("/srv"));
}

TEST(LocalFiles, ListsFoldersFirstInTheFileManagersOrderWithLinksAndHiddenNames)
{
    QTemporaryDir dir;
    for (const char *name : {"b", "a 10", "a 9", ".hidden"})
        touch(dir.filePath(name), 3);
    QDir(dir.path()).mkdir("z");
    // A relative target is resolved from the link's own folder, so "z" means the folder just made,
    // and "missing" leads nowhere.
    ASSERT_EQ(::symlink("z", dir.filePath("to-z").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("missing", dir.filePath("broken").toLocal8Bit().constData()), 0);
    const QList<FileItem> items = listLocalFolder(dir.path());
    // A link to a folder sorts among the folders; the broken one can't be followed and falls among
    // the files. Within the files, 9 comes before 10 by value.
    EXPECT_EQ(names(items), (QStringList{"to-z", "z", ".hidden", "a 9", "a 10", "b", "broken"}));
    EXPECT_TRUE(items[0].isFolder && items[0].isLink);
    EXPECT_EQ(items[1].size, 0u);
    EXPECT_FALSE(items.last().isFolder);
    EXPECT_TRUE(items.last().isLink);
    for (const FileItem &item : items)
        EXPECT_FALSE(item.uid || item.gid);

    try {
        listLocalFolder(dir.filePath("nope"));
        ADD_FAILURE() << "listed";
    } catch (...) {
        EXPECT_FALSE(localFileProblem(std::current_exception()));
    }
    EXPECT_TRUE(localFileProblem(std::make_exception_ptr(UserError("open failed: Permission denied"))));

    // Renaming on this computer never replaces; making a folder needs its parent.
    touch(dir.filePath("c"));
    try {
        moveLocalItem(dir.filePath("b"), dir.filePath("c"));
        ADD_FAILURE() << "moved";
    } catch (const FileProblem &problem) {
        EXPECT_EQ(problem.message(), QStringLiteral("“c” already exists."));
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("b")));
    moveLocalItem(dir.filePath("b"), dir.filePath("d"));
    EXPECT_TRUE(QFile::exists(dir.filePath("d")));
    EXPECT_THROW(makeLocalFolder(dir.filePath("no/such")), LocalFileError);
    EXPECT_THROW(makeLocalFolder(dir.filePath("z")), FileProblem);
    removeLocalFile(dir.filePath("z"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("z")));
}

TEST(FileSort, FoldersFirstThenTheColumnThenNamesAscending)
{
    std::vector<FileItem> items{file("b", 5), file("a", 5), file("big", 9), file("dir", 0, std::nullopt, true), file("none", 1)};
    const FileSort bySize{FileSort::Column::size, false};
    // b stands before a in the input and both have size 5, so a stable sort alone would leave b
    // first. That a comes first shows the comparator settling ties by name, ascending even though
    // the sizes run down.
    std::stable_sort(items.begin(), items.end(), [&](const FileItem &x, const FileItem &y) { return bySize.inOrder(x, y); });
    QStringList order;
    for (const auto &item : items)
        order << item.name;
    EXPECT_EQ(order, (QStringList{"dir", "big", "a", "b", "none"}));
    const FileSort byMode{FileSort::Column::mode, true};
    EXPECT_TRUE(byMode.inOrder(file("z", 0, std::nullopt), file("a", 0, 0400)));
    EXPECT_FALSE(byMode.inOrder(file("a", 0, 0400), file("z", 0, std::nullopt)));
}

TEST(FileSort, NamesIgnoreCaseAndCompareDigitRunsByValue)
{
    struct Case {
        QString a, b;
        int order;
    };
    // The order is -1, 0 or 1. "file 010" comes after "file 9" because 10 is more than 9, and
    // leading zeros alone make no difference: x2y equals x02y. Digits outside ASCII have values
    // too, here 3 against 10. Ä matches ä but sorts after Z, so accents are not folded away. "["
    // and "_" lie between the capitals and the small letters in ASCII; coming before "a", they
    // show that case is folded downwards.
    const QList<Case> cases{
        {"a", "B", -1},     {"B", "a", 1},   {"Readme", "README", 0}, {"file 9", "file 10", -1}, {"file 010", "file 9", 1},
        {"x2y", "x02y", 0}, {"a", "ab", -1}, {"Ärger", "ärger", 0},   {"Zebra", "Äpfel", -1},    {"٣", "١٠", -1},
        {"[", "a", -1},     {"_", "a", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(localizedStandardCompare(c.a, c.b), c.order) << c.a.toStdString() << " " << c.b.toStdString();
}

TEST(ListingBatches, PiecesMergeIntoTheListingOrderAndAreHandedOnGeometrically)
{
    // Names in a scrambled order, folders among them, in pieces of a hundred as a server sends them.
    QList<FileItem> all;
    for (int i = 0; i < 1000; ++i) {
        // 7919 and 1000 share no factor, so n takes the numbers 0 to 999 once each in a scattered
        // order: 0, 919, 838 and so on. The largest product is below 8 million and fits an int.
        const int n = (i * 7919) % 1000;
        all << file(QStringLiteral("%1 %2").arg(n % 3 ? "File" : "file").arg(n), 1, std::nullopt, n % 97 == 0);
    }
    QList<qsizetype> handed;
    QList<FileItem> last;
    ListingBatches batches([&](QList<FileItem> soFar) {
        handed << soFar.size();
        // What is handed on is always in listing order.
        EXPECT_TRUE(std::is_sorted(soFar.begin(), soFar.end(), listingOrder));
        last = soFar;
    });
    // Ten pieces come in. 100 is handed on at once, then 200, 400 and 800 on doubling; at 900 and
    // 1000 the next double, 1600, isn't reached, so finish() hands on the rest. That makes 2500
    // items in total, where handing on after each piece would make 5500.
    for (int at = 0; at < all.size(); at += 100)
        batches.add(all.mid(at, 100));
    const QList<FileItem> whole = batches.finish();
    QList<FileItem> sorted = all;
    sortListing(sorted);
    EXPECT_EQ(whole, sorted);
    EXPECT_EQ(last, sorted);
    // The first piece at once, then each time the listing has doubled, then the rest.
    EXPECT_EQ(handed, (QList<qsizetype>{100, 200, 400, 800, 1000}));

    // Nothing more came since the last hand: finishing hands on nothing again.
    ListingBatches exact([&](QList<FileItem>) { handed << -1; });
    handed.clear();
    exact.add(all.mid(0, 100));
    exact.add(all.mid(100, 100));
    EXPECT_EQ(exact.finish().size(), 200);
    EXPECT_EQ(handed.size(), 2);
}

TEST(FileWords, SymbolsAndDeleteWarnings)
{
    // The last extension decides, in capitals or not: "a.json.txt" is text and "site.tar.gz" goes
    // by gz. A name without an extension, or with one that isn't known, such as "markdown" or
    // "htm", gets the plain document.
    const struct {
        const char *name, *symbol;
    } symbols[] = {{"PAPER.PDF", "doc.richtext"},
                   {"SHOT.JPEG", "photo"},
                   {"site.tar.gz", "doc.zipper"},
                   {"a.json.txt", "doc.text"},
                   {"/srv/run.sh", "chevron.left.forwardslash.chevron.right"},
                   {"Makefile", "doc"},
                   {"notes.markdown", "doc"},
                   {"x.htm", "doc"}};
    for (const auto &c : symbols)
        EXPECT_EQ(fileSymbol(c.name), QString::fromUtf8(c.symbol)) << c.name;
    const QList<FileItem> folder{file("f", 0, std::nullopt, true)};
    EXPECT_EQ(deleteWarning({}, FileLocation::thisDevice(), nullptr), QStringLiteral("They're deleted, not moved to the Trash."));
    EXPECT_EQ(deleteWarning(folder, FileLocation::server(QUuid::createUuid()), nullptr),
              QStringLiteral("It's deleted on Server, for good. Everything in it goes too."));
    EXPECT_EQ(deleteWarning({file("a"), file("b"), folder.first()}, FileLocation::thisDevice(), nullptr),
              QStringLiteral("They're deleted, not moved to the Trash. Folders go with everything in them."));
    EXPECT_EQ(deleteWarning({file("a")}, FileLocation::thisDevice(), nullptr),
              QStringLiteral("It's deleted, not moved to the Trash."));
}

TEST(FileFailure, WordsTheErrorAsASentence)
{
    // The first letter is raised and a full stop is added, unless the text already ends in ? or !.
    // An empty message stays empty instead of becoming a lone full stop.
    const struct {
        const char *message, *shown;
    } cases[] = {{"no such folder", "No such folder."}, {"Really?", "Really?"}, {"", ""}, {"Done!", "Done!"}};
    for (const auto &c : cases)
        EXPECT_EQ(FileFailure::make("t", std::make_exception_ptr(FileProblem(c.message))).message, QString::fromUtf8(c.shown));
    EXPECT_NE(FileFailure::make("t", {}).id, FileFailure::make("t", {}).id);
}

TEST(FileClipboard, APasteReadsTheLastCopyOnlyWhileNothingElseWasCopied)
{
    FileDragPayload payload{FileLocation::server(QUuid::createUuid()), {"/a", "/b"}};
    const QJsonObject swapped{{"paths", QJsonArray{"/a", "/b"}}, {"location", payload.location.toJson()}};
    EXPECT_EQ(FileDragPayload::fromJson(swapped), payload);
    EXPECT_EQ(FileDragPayload::fromJson(QJsonDocument::fromJson(payload.encoded()).object()), payload);
    EXPECT_THROW(FileDragPayload::fromJson(QJsonObject{{"location", payload.location.toJson()}}), DecodeError);

    QString systemText = QStringLiteral("whatever");
    FileClipboard clipboard;
    clipboard.readText = [&] { return systemText; };
    clipboard.writeText = [&](const QString &text) { systemText = text; };
    EXPECT_FALSE(clipboard.read());
    clipboard.write({file("a"), file("b")}, payload.location);
    EXPECT_EQ(systemText, QStringLiteral("/x/a\n/x/b"));
    ASSERT_TRUE(clipboard.read());
    EXPECT_EQ(clipboard.read()->second.size(), 2);
    // read() depends on the system's text still being what write() put there. Other text makes the
    // remembered items stale; without that, a paste would bring back files the person has since
    // copied over.
    systemText = QStringLiteral("copied elsewhere");
    EXPECT_FALSE(clipboard.read());
}

TEST(FolderPaths, TypedPathsAndParentsInEveryStyle)
{
    // The arguments are the typed text, the open folder, the home folder if known, and the path
    // style. "~" with no home gives the open folder, but "~/src" then counts as an ordinary
    // relative name, "/srv/~/src". Spaces around the text are trimmed, and a home of "/" adds no
    // second slash. ".." is joined on and not resolved.
    EXPECT_EQ(resolveTypedPath("~", "/srv", std::nullopt), QStringLiteral("/srv"));
    EXPECT_EQ(resolveTypedPath(" ~/src\t", "/srv", QStringLiteral("/home/ann")), QStringLiteral("/home/ann/src"));
    EXPECT_EQ(resolveTypedPath("~/src", "/srv", QStringLiteral("/")), QStringLiteral("/src"));
    EXPECT_EQ(resolveTypedPath("~/src", "/srv", std::nullopt), QStringLiteral("/srv/~/src"));
    EXPECT_EQ(resolveTypedPath("../x", "/srv/", std::nullopt), QStringLiteral("/srv/../x"));
    EXPECT_EQ(resolveTypedPath("d:/work/x", "C:\\", std::nullopt, PathStyle::windows), QStringLiteral("d:\\work\\x"));
    EXPECT_EQ(resolveTypedPath("src", "C:\\Users\\ann", std::nullopt, PathStyle::windows), QStringLiteral("C:\\Users\\ann\\src"));
    EXPECT_EQ(resolveTypedPath("~/a", "/C:/", QStringLiteral("C:\\Users\\ann"), PathStyle::windowsSftp),
              QStringLiteral("/C:/Users/ann/a"));
    // A root is its own parent, so going up stops there: "/", "C:\", and "/C:" with or without its
    // slash. "C:\Users" goes up to the drive with its backslash kept. Under the SFTP style a path
    // without a drive, such as "/home", stays where it is too.
    const struct {
        const char *path;
        PathStyle style;
        const char *parent;
    } parents[] = {{"/", PathStyle::posix, "/"},
                   {"/srv/app/", PathStyle::posix, "/srv"},
                   {"C:\\Users\\ann", PathStyle::windows, "C:\\Users"},
                   {"C:\\Users", PathStyle::windows, "C:\\"},
                   {"C:\\", PathStyle::windows, "C:\\"},
                   {"/C:/Users", PathStyle::windowsSftp, "/C:"},
                   {"/C:", PathStyle::windowsSftp, "/C:"},
                   {"/C:/", PathStyle::windowsSftp, "/C:/"},
                   {"/home", PathStyle::windowsSftp, "/home"}};
    for (const auto &c : parents)
        EXPECT_EQ(parentPath(c.path, c.style), QString::fromUtf8(c.parent)) << c.path;
    EXPECT_EQ(sftpPath("C:"), QStringLiteral("/C:/"));
    EXPECT_EQ(sftpPath("C:\\Users\\ann"), QStringLiteral("/C:/Users/ann"));
    // The "*" and the empty line are dropped; a shell leaves a pattern as it is when nothing
    // matches. a2 comes before a10 by value, and b and B compare equal and keep the order they
    // came in.
    EXPECT_EQ(parseSubfolderList("b\n*\n\na10\na2\nB\n"), (QStringList{"a2", "a10", "b", "B"}));
}

TEST(FolderPaths, TheSubfolderCommandTakesAnyPathAsOneArgument)
{
    QTemporaryDir dir;
    // A quote, a command substitution, spaces, something like an option and a line break:
    // unquoted, the shell would run touch or split the path.
    const QString hostile = dir.filePath(QStringLiteral("it's $(touch pwned) -x\nnl"));
    ASSERT_TRUE(QDir().mkpath(hostile + QStringLiteral("/inner")));
    QDir().mkpath(hostile + QStringLiteral("/.hidden"));
    QDir().mkpath(hostile + QStringLiteral("/*"));
    QProcess shell;
    // The shell starts in the temporary folder, so a touch that did run would leave pwned where
    // the check below looks for it.
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), subfolderListCommand(hostile)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_EQ(parseSubfolderList(QString::fromUtf8(shell.readAllStandardOutput())), QStringList{QStringLiteral("inner")});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pwned")));
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), subfolderListCommand(dir.filePath("missing"))});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 2);
}

TEST(Downloads, SavedNamesStayInTheirFolderAndGetNumbers)
{
    QTemporaryDir dir;
    // A leading dash could be read as an option and becomes an underscore, as does the line break;
    // ".." would lead out of the folder and gives "download". U+202E reverses how the text after
    // it is shown, which can make an .exe look like a text file, so it is removed. None of these
    // files exist yet, so no number is added.
    const struct {
        const char *given, *saved;
    } names[] = {
        {"report.pdf", "report.pdf"}, {"-rf", "_rf"}, {"a\nb", "a_b"}, {"..", "download"}, {"evil\u202Etxt.exe", "eviltxt.exe"}};
    for (const auto &c : names)
        EXPECT_EQ(downloadDestination(dir.path(), QString::fromUtf8(c.given)), dir.filePath(QString::fromUtf8(c.saved)))
            << c.given;
    touch(dir.filePath("report.pdf"));
    // The number goes before the last extension and rises until a name is free, which is why
    // site.tar.gz further down becomes "site.tar (1).gz".
    EXPECT_EQ(downloadDestination(dir.path(), "report.pdf"), dir.filePath("report (1).pdf"));
    touch(dir.filePath("report (1).pdf"));
    EXPECT_EQ(downloadDestination(dir.path(), "report.pdf"), dir.filePath("report (2).pdf"));
    // A name given out earlier in the same download counts as taken.
    const QString given = dir.filePath("x (1).txt");
    EXPECT_EQ(downloadDestination(dir.path(), "x (1).txt", [&](const QString &path) { return path == given; }),
              dir.filePath("x (1) (1).txt"));
    touch(dir.filePath("Makefile"));
    EXPECT_EQ(downloadDestination(dir.path(), "Makefile"), dir.filePath("Makefile (1)"));
    touch(dir.filePath("site.tar.gz"));
    EXPECT_EQ(downloadDestination(dir.path(), "site.tar.gz"), dir.filePath("site.tar (1).gz"));
    QFile run(dir.filePath("run.sh"));
    run.open(QIODevice::WriteOnly);
    run.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    run.close();
    markAsDownloaded(QUrl::fromLocalFile(dir.filePath("run.sh")));
    EXPECT_FALSE(QFileInfo(dir.filePath("run.sh")).isExecutable());
}

TEST(FileAttachments, LimitsAndMediaTypes)
{
    QTemporaryDir dir;
    touch(dir.filePath("notes.txt"), 3);
    touch(dir.filePath("edge.bin"), file_attachments::maxFileBytes);
    touch(dir.filePath("big.bin"), file_attachments::maxFileBytes + 1);
    const QUrl notes = QUrl::fromLocalFile(dir.filePath("notes.txt"));
    // Eight files are on the message already, so the first two of these five reach the limit of 10
    // and the rest are left out. The same file given twice counts twice.
    auto eight = file_attachments::make({notes, notes, notes, notes, notes}, "web", true, 8);
    EXPECT_EQ(eight.attachments.size(), 2);
    EXPECT_EQ(eight.problem, QStringLiteral("A message can carry 10 files at most."));
    auto fourth = file_attachments::make(
        {notes, QUrl::fromLocalFile(dir.filePath("edge.bin")), QUrl::fromLocalFile(dir.filePath("big.bin")), notes}, "web", true,
        0);
    // notes.txt and edge.bin, which is exactly at the limit, are taken; big.bin stops the run, so
    // the notes.txt after it isn't added.
    EXPECT_EQ(fourth.attachments.size(), 2);
    EXPECT_TRUE(fourth.problem->startsWith(QStringLiteral("“big.bin” is larger than 25 MB")));
    EXPECT_EQ(file_attachments::make({notes}, "web", false, 0).problem,
              QStringLiteral("Update web's Vantle Daemon to send files: 0.5.25 or later takes them (its page, Update)."));
}

TEST(OwnershipEditor, WhatAChangeNeedsAndHowItIsAsked)
{
    FileItem item = file("site");
    item.uid = 1000;
    item.gid = 1000;
    OwnershipEditor editor(QUuid::createUuid(), item, nullptr, std::nullopt, [] {});
    EXPECT_EQ(editor.need(), OwnershipEditor::Need::nothing);
    // Applying to everything inside is a change in itself, even with owner and group as they were,
    // since items in the folder may belong to others.
    editor.setRecursive(true);
    EXPECT_EQ(editor.need(), OwnershipEditor::Need::administrator);
    EXPECT_EQ(editor.confirmationText(), QStringLiteral("Change the owner and group of everything in “site”?"));
    editor.setRecursive(false);
    editor.setGid(27);
    // Without the server's accounts nothing tells that the login may change the group itself.
    EXPECT_EQ(editor.need(), OwnershipEditor::Need::administrator);
    EXPECT_EQ(editor.ownerGroupText(), QStringLiteral("1000:27"));
    EXPECT_EQ(OwnershipEditor::nameOrNumber(5, QList<ServerAccount>{{"ann", 5}}), QStringLiteral("ann"));
    EXPECT_EQ(OwnershipEditor::nameOrNumber(6, QList<ServerAccount>{{"ann", 5}}), QStringLiteral("6"));
    // Without the pane's administrator mode the sudo route asks for the password.
    const auto outcome = testing_support::wait(editor.apply());
    EXPECT_EQ(outcome.kind, OwnershipEditor::Outcome::Kind::asking);
    EXPECT_EQ(editor.asking(), AdminTarget::chown(QStringLiteral("1000:27"), false));
}

TEST(FilePane, DerivedValuesAndTheServerPathRule)
{
    FilePane local(FileLocation::thisDevice(), nullptr);
    FilePane server(FileLocation::server(QUuid::createUuid()), nullptr);
    // serverPath turns a Windows path into the SFTP form on a server's pane. The local pane leaves
    // the text alone, so normalizedPath sees one name with backslashes in it and just adds a
    // slash.
    EXPECT_EQ(normalizedPath(server.serverPath(QStringLiteral("C:\\Users\\me"))), QStringLiteral("/C:/Users/me"));
    EXPECT_EQ(normalizedPath(local.serverPath(QStringLiteral("C:\\Users\\me"))), QStringLiteral("/C:\\Users\\me"));
    EXPECT_FALSE(local.folderName());
    EXPECT_TRUE(server.missedText({}).startsWith(QStringLiteral("Server didn't list its folder in 20 seconds.")));
    int moves = 0;
    local.onMove = [&](const FilesPlace &) { ++moves; };
    // onMove is called on a change: setting no sort over no sort is none, and a sort set and then
    // taken away again makes two.
    local.setSort(std::nullopt);
    EXPECT_EQ(moves, 0);
    local.setSort(FileSort{});
    local.setSort(std::nullopt);
    EXPECT_EQ(moves, 2);
}
