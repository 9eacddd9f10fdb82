// The files screens: the column, sort, problem and transfer words as tables; the action bar's
// fitting; a pane's table and row menu over folders of this computer; the files view's model
// (loading, the active pane, go-to requests, hidden files, the narrow layout); and the view
// offscreen with its rows, rename field and commands.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "files/AdminDocuments.h"
#include "files/FileCopier.h"
#include "files/FilePane.h"
#include "files/FilesItemStore.h"
#include "files/Transfer.h"
#include "files/TransferQueue.h"
#include "files/views/AdminSheetModel.h"
#include "files/views/DesktopThumbnails.h"
#include "files/views/PaneDrag.h"
#include "files/views/PaneDragMime.h"
#include "files/FileClipboard.h"
#include "files/views/FileCommand.h"
#include "files/views/FileInfoModel.h"
#include "files/views/FilesViewModel.h"
#include "files/views/PaneCommands.h"
#include "JsCollection.h"
#include "files/views/PaneTableModel.h"
#include "files/views/PaneWords.h"
#include "app/model/AppFiles.h"
#include "core/AppPaths.h"
#include "servers/views/EngineApp.h"
#include "core/ssh/ScopedSshConnector.h"
#include "testing/FakeSsh.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QImage>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTimer>

namespace {
// Opening for writing empties an existing file, and resize then fills it with zero bytes up to the
// size. A failed open ends this helper but not the test that called it.
void makeFile(const QString &path, qint64 size = 0)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(size);
}

// An entry that exists only in memory, under /srv. Size, date, mode and owner keep their defaults,
// so tests that need one of them set it on the returned copy.
FileItem sampleItem(const QString &name, bool folder = false)
{
    FileItem item;
    item.name = name;
    item.path = QStringLiteral("/srv/") + name;
    item.isFolder = folder;
    return item;
}

// Marks a disabled command in its title, so that one comparison of lists checks which commands
// there are, their order and whether they can be used.
QStringList commandTitles(const QList<FileCommand> &commands)
{
    QStringList out;
    for (const FileCommand &command : commands)
        out << command.title + (command.disabled ? QStringLiteral(" (off)") : QString());
    return out;
}
} // namespace

TEST(PaneWords, ColumnsFollowTheWidthAndHeaderClicksCycleTheOrder)
{
    // The limits belong to the wider layout: 430 already has three columns and 560 four, while 429
    // and 559.9 are still one short.
    for (const auto &[width, count] : {std::pair{0.0, 2}, {429.0, 2}, {430.0, 3}, {559.9, 3}, {560.0, 4}})
        EXPECT_EQ(pane_words::columnCount(width), count) << width;
    // A column that the width leaves out gets width 0: the date below 430, the mode below 560.
    EXPECT_EQ(PaneTableModel::columnWidth(PaneTableModel::modifiedColumn, 429), 0);
    EXPECT_EQ(PaneTableModel::columnWidth(PaneTableModel::modeColumn, 559), 0);
    // The name takes what the other three columns leave, here 600 - 64 - 160 - 90 = 286. At a
    // width of 100 it stops shrinking at 120, so it is then wider than the pane itself.
    EXPECT_EQ(PaneTableModel::columnWidth(PaneTableModel::nameColumn, 600), 600 - 64 - 160 - 90);
    EXPECT_EQ(PaneTableModel::columnWidth(PaneTableModel::nameColumn, 100), 120);

    using C = FileSort::Column;
    // No value means unsorted. Clicks on one column go from there to ascending, to descending and
    // back to no value.
    std::optional<FileSort> sort;
    sort = pane_words::sortAfterClick(sort, C::size);
    EXPECT_EQ(sort, (FileSort{C::size, true}));
    sort = pane_words::sortAfterClick(sort, C::size);
    EXPECT_EQ(sort, (FileSort{C::size, false}));
    EXPECT_EQ(pane_words::sortAfterClick(sort, C::size), std::nullopt);
    // Another column while descending starts ascending, not unsorted.
    EXPECT_EQ(pane_words::sortAfterClick(FileSort{C::name, false}, C::modified), (FileSort{C::modified, true}));
}

TEST(PaneWords, ProblemsIconsCellsConflictsAndDeleteTitles)
{
    // The administrator sentence gets its capital and a full stop, without doubling a stop that is
    // there. Another problem passes through as it came, and an empty one stays empty, so no lone
    // full stop appears.
    const struct {
        const char *problem, *shown;
    } problems[] = {{"only an administrator can open /root", "Only an administrator can open /root."},
                    {"only an administrator can open /root.", "Only an administrator can open /root."},
                    {"the connection dropped", "the connection dropped"},
                    {"", ""}};
    for (const auto &c : problems)
        EXPECT_EQ(pane_words::problemText(QString::fromUtf8(c.problem)), QString::fromUtf8(c.shown));

    // A link to a folder has both flags set. It gets its own symbol but keeps the folder's accent,
    // while a link to a file has neither.
    FileItem folderLink = sampleItem("l", true);
    folderLink.isLink = true;
    FileItem fileLink = sampleItem("k");
    fileLink.isLink = true;
    EXPECT_EQ(pane_words::iconSymbol(sampleItem("src", true)), QStringLiteral("folder.fill"));
    EXPECT_EQ(pane_words::iconSymbol(folderLink), QStringLiteral("folder.badge.questionmark"));
    EXPECT_EQ(pane_words::iconSymbol(fileLink), QStringLiteral("link"));
    EXPECT_TRUE(pane_words::iconAccent(folderLink));
    EXPECT_FALSE(pane_words::iconAccent(fileLink));
    // A folder shows a dash and an empty file "0 KB", so a size that isn't given can't be taken
    // for a size of zero.
    EXPECT_EQ(pane_words::sizeText(sampleItem("src", true)), QStringLiteral("—"));
    EXPECT_EQ(pane_words::sizeText(sampleItem("empty")), QStringLiteral("0 KB"));
    // An entry without a date gives an empty cell and not some default date.
    EXPECT_EQ(pane_words::dateText(sampleItem("undated")), QString());

    // The wording changes with the count but the four choices keep their order, so a button's
    // position means the same for one conflict as for several.
    EXPECT_EQ(pane_words::conflictButtons(1), (QStringList{"Replace", "Keep Both", "Skip", "Cancel"}));
    EXPECT_EQ(pane_words::conflictButtons(2), (QStringList{"Replace All", "Keep Both for All", "Skip These", "Cancel"}));
    EXPECT_EQ(pane_words::deleteTitle({sampleItem("src", true)}), QStringLiteral("Delete “src”?"));
    EXPECT_EQ(pane_words::deleteTitle({sampleItem("a"), sampleItem("b"), sampleItem("c")}), QStringLiteral("Delete 3 items?"));

    EXPECT_EQ(pane_words::hiddenFilesLabel(true), QStringLiteral("Hidden Files"));
    EXPECT_EQ(pane_words::hiddenFilesLabel(false), QStringLiteral("Hidden"));
    EXPECT_EQ(pane_words::transfersHelp(0), QStringLiteral("Copies in progress and done"));
    EXPECT_EQ(pane_words::transfersHelp(1), QStringLiteral("1 running: copies in progress and done"));
    EXPECT_EQ(pane_words::runningNote(1, true), QStringLiteral("1 running"));
    // The note needs both a running transfer and the flag; with either of them lacking it is
    // empty. The help text above gives the count without such a flag.
    EXPECT_EQ(pane_words::runningNote(1, false), QString());
    EXPECT_EQ(pane_words::runningNote(0, true), QString());
}

TEST(PaneWords, TransferLinesAndNotesByState)
{
    // Time stands still unless a test moves it, so the expected lines don't depend on how long the
    // checks take.
    ScopedManualClock time;
    Transfer copy(QStringLiteral("notes.txt"));
    // With no file name the line ends after the sizes, without a trailing dot, and a total of zero
    // is worded like any other.
    copy.update(0, 0, QString());
    EXPECT_EQ(pane_words::transferDetail(copy), QStringLiteral("0 KB of 0 KB"));
    EXPECT_EQ(pane_words::transferNote(copy), QStringLiteral("notes.txt"));
    EXPECT_EQ(pane_words::transferSymbol(copy), QStringLiteral("arrow.down.circle"));
    // Kilobytes are counted in thousands: 3000 bytes are "3 KB" and 12000 are "12 KB", where units
    // of 1024 would give 2.9 and 11.7.
    copy.update(3000, 12000, QStringLiteral("a.txt"));
    EXPECT_EQ(pane_words::transferDetail(copy), QStringLiteral("3 KB of 12 KB · a.txt"));
    copy.finish(Transfer::State::finished);
    EXPECT_EQ(pane_words::transferDetail(copy), QStringLiteral("Copied · 3 KB"));
    EXPECT_EQ(pane_words::transferNote(copy), QStringLiteral("Copied notes.txt"));
    EXPECT_EQ(pane_words::transferSymbol(copy), QStringLiteral("checkmark.circle.fill"));
    // What a finished copy left out follows.
    copy.finish(Transfer::State::finished, QStringLiteral("“gone” was left out."));
    EXPECT_EQ(pane_words::transferDetail(copy), QStringLiteral("Copied · 3 KB · “gone” was left out."));

    Transfer move(QStringLiteral("logs"), true);
    EXPECT_EQ(pane_words::transferSymbol(move), QStringLiteral("arrow.right.circle"));
    move.finish(Transfer::State::failed, QStringLiteral("No room left."));
    // The detail of a failure is its message alone, without sizes. The note puts the transfer's
    // name before it, as it is shown without the row that names the transfer.
    EXPECT_EQ(pane_words::transferDetail(move), QStringLiteral("No room left."));
    EXPECT_EQ(pane_words::transferNote(move), QStringLiteral("Couldn't copy logs: No room left."));
    EXPECT_EQ(pane_words::transferTint(move), QStringLiteral("orange"));

    Transfer download(QStringLiteral("db.sql"), true);
    // This transfer is flagged as a move, but the URL it was downloaded to decides the word, so
    // the note says "Downloaded".
    download.setDownloaded(QUrl::fromLocalFile(QStringLiteral("/tmp/db.sql")));
    download.finish(Transfer::State::finished);
    EXPECT_EQ(pane_words::transferNote(download), QStringLiteral("Downloaded db.sql"));
    Transfer stopped(QStringLiteral("x"));
    stopped.finish(Transfer::State::stopped);
    EXPECT_EQ(pane_words::transferDetail(stopped), QStringLiteral("Stopped"));
    EXPECT_EQ(pane_words::transferSymbol(stopped), QStringLiteral("stop.circle"));
}

TEST(FileActionBar, VariantsAndFitting)
{
    using V = FileBarVariant;
    EXPECT_TRUE(file_action_bar::variants(0).isEmpty());
    // A variant holds how many commands have a label and how many are shown at all. From the
    // widest on, labels go first until one is left, then shown commands go down to one, then the
    // last label and at the end the last command.
    EXPECT_EQ(file_action_bar::variants(1), (QList<V>{{1, 1}, {0, 1}, {0, 0}}));
    EXPECT_EQ(file_action_bar::variants(3), (QList<V>{{3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}, {0, 1}, {0, 0}}));
    // Both numbers are capped at 4. From {4,4} labels fall to {1,4}, shown commands to {1,1}, then
    // come {0,1} and {0,0}: 4 + 3 + 2 = 9 variants.
    EXPECT_EQ(file_action_bar::variants(6).size(), 9);
    EXPECT_EQ(file_action_bar::variants(6).first(), (V{4, 4}));

    const QList<double> widths{80, 80, 80, 80, 80, 80};
    // Six commands with room: four labelled and "More" (4×80 + 24 + 4 gaps of 12).
    EXPECT_EQ(file_action_bar::fit(widths, 6, 24, 392), (V{4, 4}));
    // 4×80 + 24 + 4×12 = 392. Half a point of shortfall is let through, so 391.5 still fits while
    // 391.4 drops to the next variant, with three labels.
    EXPECT_EQ(file_action_bar::fit(widths, 6, 24, 391.5), (V{4, 4}));
    EXPECT_EQ(file_action_bar::fit(widths, 6, 24, 391.4), (V{3, 4}));
    // When not even the smallest variant fits, the last one is used, which shows no command of its
    // own.
    EXPECT_EQ(file_action_bar::fit(widths, 6, 24, 0), (V{0, 0}));
    // Unmeasured: the most generous variant.
    EXPECT_EQ(file_action_bar::fit({80}, 6, 24, 0), (V{4, 4}));

    // The first command has no help text and is enabled. The second has one and is disabled, so
    // its action fails the test should it run.
    bool ran = false;
    FileCommandList list;
    list.setList({{FileAction::refresh, "Refresh", false, std::nullopt, [&] { ran = true; }},
                  {FileAction::remove, "Delete…", true, QStringLiteral("Delete"), [&] { ADD_FAILURE(); }}});
    // A disabled command and an unknown name are both ignored without an error, so a caller
    // needn't check before asking to run one.
    list.run(QStringLiteral("delete"));
    list.run(QStringLiteral("nothing"));
    EXPECT_FALSE(ran);
    list.run(QStringLiteral("refresh"));
    EXPECT_TRUE(ran);
    const QVariantMap first = list.commands().first().toMap();
    // Without a help text of its own a command falls back on its title.
    EXPECT_EQ(first.value("help").toString(), QStringLiteral("Refresh"));
    EXPECT_TRUE(list.commands().last().toMap().value("destructive").toBool());
    // Commands are known to QML by these texts, which needn't match the enumerator: "delete"
    // stands for remove. Case counts, so the title "Delete" finds nothing.
    EXPECT_EQ(fileActionFromText(QStringLiteral("delete")), FileAction::remove);
    EXPECT_EQ(fileActionFromText(QStringLiteral("Delete")), std::nullopt);
}

TEST(FileInfo, AccountSearch)
{
    // The last two accounts share the number 0, so a result must be a list of accounts; one keyed
    // by number would lose an entry.
    const QList<ServerAccount> accounts{{"www-data", 33}, {"backup", 330}, {"games", 133}, {"root", 0}, {"root2", 0}};
    const auto ids = [&](const char *search) {
        QList<quint32> out;
        for (const ServerAccount &account : FileInfoModel::matching(accounts, QString::fromUtf8(search)))
            out << account.id;
        return out;
    };
    // Blank space is trimmed, and an empty search returns all accounts in the order given.
    EXPECT_EQ(ids("  \t"), (QList<quint32>{33, 330, 133, 0, 0}));
    // Names are compared without regard to case.
    EXPECT_EQ(ids("WW"), (QList<quint32>{33}));
    // Numbers are matched from their start: 33 and 330 are found, 133 is not.
    EXPECT_EQ(ids("33"), (QList<quint32>{33, 330}));
    EXPECT_EQ(ids("ro"), (QList<quint32>{0, 0}));
}

class PaneViews : public ViewTest {
protected:
    ViewTestApp fixture;
    QTemporaryDir dir;
    // Initialised from the app, so it has to be declared after the fixture. As a QPointer it
    // becomes null if the object goes first.
    QPointer<FilesApp> files = &fixture.app->files();

    void SetUp() override
    {
        ViewTest::SetUp();
        // Ties the app to this test's engine, after the base class has set itself up. Views loaded
        // later are given just an item's id and reach the app this way.
        EngineApp::set(engine(), fixture.app.get());
        QDir(dir.path()).mkdir(QStringLiteral("src"));
        makeFile(dir.filePath(QStringLiteral("b.txt")), 3000);
        makeFile(dir.filePath(QStringLiteral("a.txt")), 10);
        makeFile(dir.filePath(QStringLiteral(".hidden")));
        makeFile(dir.filePath(QStringLiteral("src/inner.txt")));
    }

    // goToPath only starts a listing, so this waits for its end. Both conditions are needed: the
    // path is already the new one while rows still come, and an idle pane may be showing the
    // folder before. The paths are compared as text, so the path must be written as the pane
    // reports it.
    void list(FilePane &pane, const QString &path)
    {
        pane.goToPath(path);
        ASSERT_TRUE(view_test::waitFor([&] { return pane.path() == path && !pane.loading(); }));
    }
};

TEST_F(PaneViews, TheTableListsTheFolderAboveFoldersFirstAndSortsByHeader)
{
    FilePane pane(FileLocation::thisDevice(), files);
    list(pane, dir.path());
    PaneTableModel rows;
    rows.setPane(&pane);
    // The row above comes first, then folders, then files by name; .hidden is left out until
    // hidden files are turned on.
    EXPECT_EQ(rows.rowIDs(), (QStringList{"..", dir.filePath("src"), dir.filePath("a.txt"), dir.filePath("b.txt")}));
    EXPECT_EQ(rows.data(rows.index(0, 0), PaneTableModel::symbolRole).toString(), QStringLiteral("arrow.turn.left.up"));
    // The row above has an empty size cell, unlike a folder in the listing, which has a dash.
    EXPECT_EQ(rows.data(rows.index(0, 1), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(rows.data(rows.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("—"));
    EXPECT_EQ(rows.data(rows.index(3, 1), Qt::DisplayRole).toString(), QStringLiteral("3 KB"));
    // The mode cell begins with the type letter, and "-" is a regular file.
    EXPECT_TRUE(rows.data(rows.index(3, 3), Qt::DisplayRole).toString().startsWith(QLatin1Char('-')));

    // The first click sorts ascending and the second turns the order round, so b.txt with 3000
    // bytes comes before a.txt with 10. The check skips the first two rows, which sorting leaves
    // in place.
    rows.headerClicked(PaneTableModel::sizeColumn);
    rows.headerClicked(PaneTableModel::sizeColumn);
    EXPECT_EQ(rows.sortColumn(), QStringLiteral("size"));
    EXPECT_FALSE(rows.sortAscending());
    // Folders stay first; files by size, largest first.
    EXPECT_EQ(rows.rowIDs().mid(2), (QStringList{dir.filePath("b.txt"), dir.filePath("a.txt")}));
    // The third click ends the sorting, and an unsorted table reports an empty column name.
    rows.headerClicked(PaneTableModel::sizeColumn);
    EXPECT_EQ(rows.sortColumn(), QString());

    pane.setShowHidden(true);
    EXPECT_TRUE(rows.rowIDs().contains(dir.filePath(".hidden")));
    EXPECT_TRUE(
        rows.data(rows.index(int(rows.rowIDs().indexOf(dir.filePath(".hidden"))), 0), PaneTableModel::dimmedRole).toBool());

    // The root has no row above; a folder right under it has "/".
    PaneTableModel rootRows;
    FilePane root(FileLocation::thisDevice(), files);
    list(root, QStringLiteral("/"));
    rootRows.setPane(&root);
    // Only the first row is checked, as the rest depends on what the computer has in its root.
    EXPECT_NE(rootRows.rowID(0), QStringLiteral(".."));
}

TEST_F(PaneViews, ALongFolderShowsItsFirstRowsWhileTheRestComes)
{
    QTemporaryDir many;
    for (int i = 0; i < 1000; ++i)
        makeFile(many.filePath(QStringLiteral("file %1").arg(i)));
    FilePane pane(FileLocation::thisDevice(), files);
    list(pane, dir.path());
    // Selected in the old folder, so that the check further down can show that a move to another
    // folder clears the selection.
    pane.setSelection({dir.filePath("a.txt")});
    PaneTableModel rows;
    rows.setPane(&pane);
    // The pane goes on changing while it loads, so its values are copied at each signal and
    // compared once the listing has ended.
    struct Seen {
        QString path;
        qsizetype items;
        bool loading;
        int rows;
    };
    QList<Seen> seen;
    // Qt calls slots in the order they were connected. The table got its pane before this
    // connection was made, so its row count here already includes the change being announced.
    QObject::connect(&pane, &FilePane::itemsChanged, &rows, [&] {
        seen << Seen{pane.path(), pane.items().size(), pane.loading(), rows.rowCount()};
    });
    // While it grows the table only adds rows (and redraws the ones it has), so a view keeps its
    // place; another folder's rows go first.
    QList<int> removed;
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, &rows,
                     [&](const QModelIndex &, int first, int last) { removed << last - first + 1; });
    list(pane, many.path());
    // The one removal is the old folder's four rows: "..", src, a.txt and b.txt. A table that was
    // reset or rebuilt during loading would show other removals, or none, and a view would lose
    // its place.
    EXPECT_EQ(removed, QList<int>{4});
    ASSERT_GE(seen.size(), 2);
    // The first hundred are in the new folder's rows while the listing still runs.
    EXPECT_EQ(seen.first().path, many.path());
    EXPECT_EQ(seen.first().items, 100);
    EXPECT_TRUE(seen.first().loading);
    // 100 entries and the row above make 101 rows; at the end 1000 entries make 1001.
    EXPECT_EQ(seen.first().rows, 101);
    EXPECT_EQ(seen.last().items, 1000);
    EXPECT_EQ(rows.rowCount(), 1001);
    EXPECT_TRUE(pane.selection().isEmpty());
    QStringList names;
    for (const FileItem &item : pane.items())
        names << item.name;
    // Numbers in names are compared as numbers: "file 2" follows "file 1", where plain text order
    // would put "file 10" there.
    EXPECT_EQ(names.mid(0, 3), (QStringList{"file 0", "file 1", "file 2"}));
    EXPECT_EQ(names.last(), QStringLiteral("file 999"));

    // The same folder listed again keeps its rows until the whole has come.
    seen.clear();
    QFile::remove(many.filePath("file 500"));
    pane.tryAgain();
    ASSERT_TRUE(view_test::waitFor([&] { return !pane.loading(); }));
    // A single signal with 1000 - 1 = 999 entries: a repeated listing isn't shown in parts, as the
    // rows would otherwise shrink to a hundred and grow again under the user.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().items, 999);
}

TEST_F(PaneViews, ClicksSelectAndASlowSecondClickOnANameOpensItsField)
{
    FilePane pane(FileLocation::thisDevice(), files);
    list(pane, dir.path());
    PaneTableModel rows;
    rows.setPane(&pane);
    rows.clickRow(1, Qt::NoModifier);
    // Shift extends the selection from row 1, the last plain click, to row 3: src, a.txt and
    // b.txt.
    rows.clickRow(3, Qt::ShiftModifier);
    EXPECT_EQ(pane.selection().size(), 3);
    // Control toggles one row, so a.txt leaves the selection and the other two stay.
    rows.clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(pane.selection(), (QSet<QString>{dir.filePath("src"), dir.filePath("b.txt")}));

    rows.clickRow(2, Qt::NoModifier);
    // Within the double-click interval of the selection: no rename.
    rows.nameClicked(2);
    EXPECT_FALSE(rows.renamePending());
    // Two seconds are longer than the double-click interval. The first advance makes the next
    // click on the name a slow one, and the second runs out the wait that click began.
    fixture.time.clock.advanceSeconds(2);
    rows.nameClicked(2);
    ASSERT_TRUE(rows.renamePending());
    fixture.time.clock.advanceSeconds(2);
    // The pane names the entry being renamed by its full path, while the field starts with the
    // bare name.
    EXPECT_EQ(pane.renamingText(), dir.filePath("a.txt"));
    EXPECT_EQ(pane.newName(), QStringLiteral("a.txt"));
    EXPECT_EQ(rows.renamingRow(), 2);
    pane.setRenaming(std::nullopt);

    // The button held at the end of the wait (a drag), or a change of selection, starts none.
    rows.nameClicked(2);
    // Set by property name, as QML would do it. The state is looked at when the wait ends, so
    // pressing after the click is enough to prevent the rename.
    rows.setProperty("mouseHeld", true);
    fixture.time.clock.advanceSeconds(2);
    EXPECT_FALSE(pane.renaming());
    rows.setProperty("mouseHeld", false);
    rows.nameClicked(2);
    rows.clickRow(3, Qt::NoModifier);
    // The new selection cancels the wait at once; letting the time pass afterwards shows that no
    // timer is left to open the field on the wrong row.
    EXPECT_FALSE(rows.renamePending());
    fixture.time.clock.advanceSeconds(2);
    EXPECT_FALSE(pane.renaming());
}

TEST_F(PaneViews, TheRowMenuFollowsTheSelectionAndThePlaces)
{
    FilePane left(FileLocation::thisDevice(), files);
    FilePane right(FileLocation::thisDevice(), files);
    FileCopier copier(files);
    list(left, dir.path());
    PaneCommands commands(&left, &copier, files);
    commands.setOther(&right);

    // With nothing selected the commands are those for the folder itself.
    EXPECT_EQ(commandTitles(commands.commandsFor({})), (QStringList{"New Folder", "Refresh"}));
    // The other pane shows no folder yet: copy and move are there but off.
    const FileItem file = commands.itemsOf({dir.filePath("a.txt")}).first();
    EXPECT_EQ(commandTitles(commands.commandsFor({file})),
              (QStringList{"Open", "Show in Files", "Copy to This Computer (off)", "Move to This Computer (off)", "Rename",
                           "Properties", "Delete…"}));
    const FileItem folder = commands.itemsOf({dir.filePath("src")}).first();
    EXPECT_EQ(commandTitles(commands.commandsFor({folder})).first(2), (QStringList{"Open", "Show in Files"}));
    list(right, dir.filePath("src"));
    // With more than one entry, Open, Show in Files, Rename and Properties drop out, as they work
    // on a single entry. Copy and Move are on now that the right pane shows a folder.
    EXPECT_EQ(commandTitles(commands.commandsFor({folder, file})),
              (QStringList{"Copy to This Computer", "Move to This Computer", "Delete…"}));
    // The parent row matches no entry.
    EXPECT_TRUE(commands.itemsOf({".."}).isEmpty());

    // Narrow beside a chat: no copy or move.
    commands.setOther(nullptr);
    EXPECT_EQ(commandTitles(commands.commandsFor({file, folder})), (QStringList{"Delete…"}));

    // The row menu's list, which the pane's QML asks for on every right click, stays the
    // commands' own when QML collects its garbage.
    QJSEngine js;
    // An object without a parent that a C++ method returns to QML belongs to the JavaScript
    // engine, which may delete it. The menu is used again for later clicks, so it must not be
    // handed over.
    EXPECT_FALSE(js_collection::collects(js, &commands, QStringLiteral("function (c) { return c.menuFor([]) }")));
    // The empty selection asked for above has two commands, New Folder and Refresh.
    EXPECT_EQ(commands.menu()->count(), 2);

    // A server pane: Download, and "Open in Vantle" only beside a chat of that server.
    const Server box = fixture.add(QStringLiteral("Box"));
    const Server other = fixture.add(QStringLiteral("Other"));
    FilePane server(FileLocation::server(box.id), files);
    PaneCommands onServer(&server, &copier, files);
    onServer.setOther(&left);
    // The server pane has listed nothing, and yet copying is on: what counts is that the other
    // pane shows a folder to copy into.
    EXPECT_EQ(commandTitles(onServer.commandsFor({sampleItem("notes.txt")})).first(2),
              (QStringList{"Download", "Copy to This Computer"}));
    // The chat belongs to another server than the pane, so its files aren't offered to it. With
    // the ids equal, the command appears for a file, but not for a folder.
    onServer.setChat(PaneCommands::Chat{QStringLiteral("c1"), other.id});
    EXPECT_FALSE(commandTitles(onServer.commandsFor({sampleItem("notes.txt")})).contains("Open in Vantle"));
    onServer.setChat(PaneCommands::Chat{QStringLiteral("c1"), box.id});
    EXPECT_EQ(commandTitles(onServer.commandsFor({sampleItem("notes.txt")})).mid(0, 2),
              (QStringList{"Download", "Open in Vantle"}));
    EXPECT_FALSE(commandTitles(onServer.commandsFor({sampleItem("logs", true)})).contains("Open in Vantle"));
    // The title names the place of the other pane, here the server. It is off because that pane
    // shows no folder yet.
    commands.setOther(&server);
    EXPECT_TRUE(commandTitles(commands.commandsFor({file})).contains("Copy to Box (off)"));
}

TEST_F(PaneViews, KeysRenameAskBeforeDeletingAndNewFoldersOpenTheirField)
{
    FilePane pane(FileLocation::thisDevice(), files);
    FileCopier copier(files);
    list(pane, dir.path());
    PaneCommands commands(&pane, &copier, files);

    // The row above can be selected but is no entry, so it can be neither renamed nor deleted.
    // False tells the key handler that the key wasn't used.
    pane.setSelection({QStringLiteral("..")});
    EXPECT_FALSE(commands.returnPressed());
    EXPECT_FALSE(commands.deletePressed(true));
    pane.setSelection({dir.filePath("a.txt"), dir.filePath("b.txt")});
    // Renaming needs exactly one entry, so Return does nothing with two selected.
    EXPECT_FALSE(commands.returnPressed());
    EXPECT_FALSE(commands.deletePressed(false));
    // The key only opens the question. Files are touched in confirmDelete, so cancelling leaves
    // both of them in place.
    ASSERT_TRUE(commands.deletePressed(true));
    EXPECT_EQ(commands.deleteTitle(), QStringLiteral("Delete 2 items?"));
    commands.cancelDelete();
    EXPECT_FALSE(commands.asksDelete());
    EXPECT_TRUE(QFile::exists(dir.filePath("a.txt")));

    pane.setSelection({dir.filePath("a.txt")});
    ASSERT_TRUE(commands.returnPressed());
    EXPECT_EQ(pane.renamingText(), dir.filePath("a.txt"));
    // While the field is open the keys pass on.
    EXPECT_FALSE(commands.returnPressed());
    // Blanks around the new name are trimmed: "  c.txt " becomes "c.txt". The rename runs on after
    // commitRename returns, hence the wait for the file.
    pane.setNewName(QStringLiteral("  c.txt "));
    commands.commitRename();
    ASSERT_TRUE(view_test::waitFor([&] { return QFile::exists(dir.filePath("c.txt")); }));

    commands.newFolder();
    // The folder is created and listed before its field can open, so the field is what to wait
    // for; by then the entry has its path.
    ASSERT_TRUE(view_test::waitFor([&] { return pane.renaming().has_value(); }));
    EXPECT_EQ(pane.renamingText(), dir.filePath("untitled folder"));
    commands.cancelRename();

    pane.setSelection({dir.filePath("c.txt")});
    ASSERT_TRUE(commands.deletePressed(true));
    EXPECT_EQ(commands.deleteTitle(), QStringLiteral("Delete “c.txt”?"));
    commands.confirmDelete();
    // The question closes at once, while deleting and the new listing still run.
    EXPECT_FALSE(commands.asksDelete());
    ASSERT_TRUE(view_test::waitFor(
        [&] { return !pane.loading() && !PaneCommands(&pane, nullptr, files).itemsOf({dir.filePath("c.txt")}).size(); }));

    // Going up from a folder; the root has nowhere to go.
    list(pane, dir.filePath("src"));
    // The row above is opened by its fixed id ".." and not by a path. Without the wait for the
    // parent, src wouldn't be among the rows that the next call looks in.
    commands.openRows({QStringLiteral("..")});
    ASSERT_TRUE(view_test::waitFor([&] { return pane.path() == dir.path(); }));
    commands.openRows({dir.filePath("src")});
    ASSERT_TRUE(view_test::waitFor([&] { return pane.path() == dir.filePath("src"); }));
}

TEST_F(PaneViews, SpacePreviewsOneFileAndServerCopiesStayInThePrivateCache)
{
    FilePane pane(FileLocation::thisDevice(), files);
    FileCopier copier(files);
    list(pane, dir.path());
    PaneCommands commands(&pane, &copier, files);
    {
        // In a block of its own, so the file is flushed and closed before the preview reads it.
        QFile text(dir.filePath("a.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("hello");
    }
    pane.setSelection({dir.filePath("src")});
    // A folder has no preview, so Space isn't used up.
    EXPECT_FALSE(commands.spacePressed());
    pane.setSelection({dir.filePath("a.txt")});
    ASSERT_TRUE(commands.spacePressed());
    EXPECT_EQ(commands.previewing(), QUrl::fromLocalFile(dir.filePath("a.txt")));
    EXPECT_EQ(commands.previewKind(), QStringLiteral("text"));
    EXPECT_EQ(commands.previewText(), QStringLiteral("hello"));
    // With the preview open it follows the selection to another file; Space closes it.
    pane.setSelection({dir.filePath("b.txt")});
    ASSERT_TRUE(view_test::waitFor([&] { return commands.previewing() == QUrl::fromLocalFile(dir.filePath("b.txt")); }));
    EXPECT_TRUE(commands.spacePressed());
    EXPECT_TRUE(commands.previewing().isEmpty());

    // A server's file: too large is explained; a name from the server never leaves its folder.
    const Server box = fixture.add(QStringLiteral("Box"));
    FilePane server(FileLocation::server(box.id), files);
    PaneCommands onServer(&server, &copier, files);
    FileItem huge = sampleItem("disk.img");
    // One byte over the limit is refused. The size in the note is rounded, so that byte doesn't
    // show.
    huge.size = PaneCommands::previewSizeLimit + 1;
    onServer.preview(huge);
    EXPECT_EQ(onServer.previewNote(), QStringLiteral("disk.img is 200 MB: download it to look at it."));
    // As part of a path this name would lead to the folder above. The cache path ends in the fixed
    // name "file" instead, below a folder named after the server's id.
    FileItem sly = sampleItem("..");
    const QString cached = PaneCommands::previewCachePath(box.id, sly);
    EXPECT_TRUE(cached.startsWith(AppPaths::privateTemp() + QStringLiteral("/quick-look/")
                                  + box.id.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_TRUE(cached.endsWith(QStringLiteral("/file")));
    // Two entries of one server must not share a cache path, or the preview of one could show the
    // other's content.
    EXPECT_NE(PaneCommands::previewCachePath(box.id, sampleItem("a")), PaneCommands::previewCachePath(box.id, sampleItem("b")));
}

TEST_F(PaneViews, PreviewsShowTheDesktopsThumbnailWhileItIsStillTheFilesElseQtsReader)
{
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    // Puts the variable back on every way out, including an ASSERT that returns early. One that
    // wasn't set before comes back empty, which the XDG rules treat the same.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", oldCache); });
    EXPECT_EQ(DesktopThumbnails::cacheFolder(), cache.path() + QStringLiteral("/thumbnails"));

    // The blank and the "#" must be encoded, as %20 and %23. A bare "#" would start a fragment and
    // cut the name short.
    const QString pdf = dir.filePath(QStringLiteral("a report #1.pdf"));
    makeFile(pdf, 40);
    const QByteArray uri = DesktopThumbnails::fileUri(pdf);
    EXPECT_EQ(uri, QUrl::fromLocalFile(pdf).toEncoded());
    EXPECT_TRUE(uri.contains("a%20report%20%231.pdf"));
    const qint64 mtime = QFileInfo(pdf).lastModified().toSecsSinceEpoch();
    // Desktops name a thumbnail after the MD5 of the file's URI, so a URI encoded differently by
    // one character would lead to another picture file.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + ".png";
    // Every picture is saved under the name that belongs to the PDF, whatever URI is written
    // inside. The lookup therefore finds the wrong ones too and has to reject them by their texts.
    const auto writeThumbnail = [&](const char *size, const QByteArray &named, qint64 stamped) {
        QDir().mkpath(DesktopThumbnails::cacheFolder() + "/" + size);
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        // PNG files carry such texts with them, so they have to be set before the picture is
        // saved.
        picture.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(named));
        picture.setText(QStringLiteral("Thumb::MTime"), QString::number(stamped));
        const QString path = DesktopThumbnails::cacheFolder() + "/" + size + "/" + name;
        EXPECT_TRUE(picture.save(path, "png"));
        return path;
    };

    FilePane pane(FileLocation::thisDevice(), files);
    FileCopier copier(files);
    list(pane, dir.path());
    PaneCommands commands(&pane, &copier, files);
    pane.setSelection({pdf});
    // No thumbnail, and nothing Qt's reader reads: the preview offers Open.
    ASSERT_TRUE(commands.spacePressed());
    EXPECT_EQ(commands.previewKind(), QStringLiteral("other"));
    EXPECT_TRUE(commands.previewPicture().isEmpty());

    // Pictures of another file or of an older version don't count.
    writeThumbnail("normal", "file:///elsewhere.pdf", mtime);
    // The largest size, but stamped a minute before the file's own time. It must lose to a smaller
    // picture that is current.
    writeThumbnail("x-large", uri, mtime - 60);
    EXPECT_FALSE(DesktopThumbnails::lookup(pdf));
    EXPECT_EQ(commands.previewKind(), QStringLiteral("other"));

    // A current one does; the largest current one wins.
    const QString large = writeThumbnail("large", uri, mtime);
    EXPECT_EQ(DesktopThumbnails::lookup(pdf), large);
    // The preview has stayed open since Space was pressed. Its kind is worked out again when
    // asked, so a thumbnail made meanwhile turns it from "other" into "image".
    EXPECT_EQ(commands.previewKind(), QStringLiteral("image"));
    EXPECT_EQ(commands.previewPicture(), QUrl::fromLocalFile(large));
    const QString normal = writeThumbnail("normal", uri, mtime);
    EXPECT_EQ(DesktopThumbnails::lookup(pdf), large);
    // With the large picture gone the lookup falls back on the normal one, so it goes by what is
    // on disk now and not by an earlier answer.
    QFile::remove(large);
    EXPECT_EQ(DesktopThumbnails::lookup(pdf), normal);
    EXPECT_FALSE(DesktopThumbnails::lookup(dir.filePath("missing.pdf")));

    // A picture without a thumbnail is read as it is.
    const QString png = dir.filePath(QStringLiteral("dot.png"));
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::blue);
    ASSERT_TRUE(dot.save(png, "png"));
    // The PDF's preview is still open, so this press closes it; the one after the selection opens
    // the new one.
    ASSERT_TRUE(commands.spacePressed());
    // The picture was made after the folder was listed, so the pane has to list again before it
    // can be selected as an entry.
    list(pane, dir.path());
    pane.setSelection({png});
    ASSERT_TRUE(commands.spacePressed());
    EXPECT_EQ(commands.previewKind(), QStringLiteral("image"));
    EXPECT_EQ(commands.previewPicture(), QUrl::fromLocalFile(png));
}

TEST_F(PaneViews, ADropOfRowsCopiesIntoThePanesFolderButNotBackIntoTheirOwn)
{
    FilePane left(FileLocation::thisDevice(), files);
    FilePane right(FileLocation::thisDevice(), files);
    FileCopier copier(files);
    list(left, dir.path());
    list(right, dir.filePath("src"));
    PaneCommands from(&left, &copier, files);
    PaneCommands to(&right, &copier, files);
    // The row above and unknown rows don't drag.
    EXPECT_FALSE(from.dragMime(QStringLiteral("..")));
    EXPECT_FALSE(from.dragMime(dir.filePath("gone")));
    // A row outside the selection drags alone; a selected one drags the selection, in listing
    // order, and other programs get this computer's files by their URLs.
    left.setSelection({dir.filePath("b.txt"), dir.filePath("src")});
    const auto alone = from.dragMime(dir.filePath("a.txt"));
    ASSERT_TRUE(alone);
    // The reference is JSON with the place and the paths, under a type of the app's own. Panes
    // read it, while other programs use the URLs.
    const QByteArray reference = alone->data(fileReferenceType());
    EXPECT_EQ(FileDragPayload::fromJson(QJsonDocument::fromJson(reference).object()).paths, QStringList{dir.filePath("a.txt")});
    EXPECT_EQ(alone->urls(), QList<QUrl>{QUrl::fromLocalFile(dir.filePath("a.txt"))});
    const auto selected = from.dragMime(dir.filePath("b.txt"));
    ASSERT_TRUE(selected);
    // The selection is a set without an order, so the paths are put in the order of the rows: src
    // before b.txt.
    EXPECT_EQ(FileDragPayload::fromJson(QJsonDocument::fromJson(selected->data(fileReferenceType())).object()).paths,
              (QStringList{dir.filePath("src"), dir.filePath("b.txt")}));
    EXPECT_EQ(selected->urls().size(), 2);

    // The system's drag starts only for rows that drag (offscreen it ends at once).
    QQuickItem source;
    EXPECT_FALSE(PaneDrag::start(&source, &from, QStringLiteral("..")));
    EXPECT_TRUE(PaneDrag::start(&source, &from, dir.filePath("a.txt")));

    // The left pane shows the very folder a.txt lies in, so this drop must start nothing. The next
    // one isn't JSON and is ignored.
    from.dropRows(QString::fromUtf8(reference), false);
    to.dropRows(QStringLiteral("{not json"), false);
    to.dropRows(QString::fromUtf8(reference), false);
    ASSERT_TRUE(view_test::waitFor([&] { return QFile::exists(dir.filePath("src/a.txt")); }));
    // Of the three drops one became a transfer; a second row would mean that the drop into its own
    // folder or the unreadable one had started a copy.
    EXPECT_EQ(fixture.app->files().transfers().rowCount(), 1);
}

TEST(PaneDragMime, AServerFileIsCopiedOnceAsTheDragStartsAndTheDropWaitsForIt)
{
    // A name with blanks and an apostrophe. No such file is made: the drag just passes on the path
    // the copy returns.
    const QString copy = QStringLiteral("/tmp/private/drag/1/it's a file.txt");
    int copies = 0;
    bool fail = false;
    // Stands in for copying from a server. What a coroutine lambda captures lives in the closure
    // and not in the coroutine's frame, so the closure has to outlive the copies it has running.
    const auto fetch = [&](std::shared_ptr<std::atomic_bool> stop) -> QCoro::Task<QString> {
        ++copies;
        // Read before the pause, so changing the variable later affects new copies and not one
        // already running. The stop flag is read after the pause, as it may be set meanwhile.
        const bool failing = fail;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (failing || *stop)
            throw UserError(QStringLiteral("The server went away."));
        co_return copy;
    };
    PaneDragMime mime(FileDragPayload{FileLocation::server(QUuid::createUuid()), {"/srv/x"}}.encoded(), {}, fetch, 10);
    // The file type is offered before a copy exists, since a drop target decides by the formats
    // whether it takes the drag.
    EXPECT_EQ(mime.formats(), (QStringList{fileReferenceType(), QStringLiteral("text/uri-list")}));
    EXPECT_TRUE(mime.hasUrls());
    // The reference needs no copy.
    EXPECT_FALSE(mime.data(fileReferenceType()).isEmpty());
    // A drop inside the app uses the reference alone, so a drag from pane to pane costs no
    // download.
    EXPECT_EQ(mime.fetches(), 0);

    // A small file is copied from the start of the drag, once.
    mime.dragStarted();
    // The copy is already running, so asking again joins it; the count stays at 1.
    mime.prefetch();
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(mime.fetched());
    // The drop's request waits for the copy and names it.
    EXPECT_EQ(mime.data(QStringLiteral("text/uri-list")), QUrl::fromLocalFile(copy).toEncoded() + "\r\n");
    EXPECT_EQ(mime.urls(), QList<QUrl>{QUrl::fromLocalFile(copy)});
    EXPECT_EQ(mime.fetched(), copy);
    // Both requests for the URL were answered from the one copy.
    EXPECT_EQ(copies, 1);
    // The copy was complete, so ending the drag has nothing to stop.
    mime.dragEnded();
    EXPECT_FALSE(mime.stopped());

    // A large file waits for the drop; a copy nobody asked for by the end of the drag stops.
    PaneDragMime large({}, {}, fetch, PaneDragMime::earlyCopyLimit + 1);
    // One byte over the limit for early copies, so starting the drag fetches nothing.
    large.dragStarted();
    EXPECT_EQ(large.fetches(), 0);
    PaneDragMime unclaimed({}, {}, fetch, 10);
    unclaimed.dragStarted();
    EXPECT_EQ(unclaimed.fetches(), 1);
    unclaimed.dragEnded();
    EXPECT_TRUE(unclaimed.stopped());
    // This is the second copy in all: one for the first drag, none for the large file, one here.
    // The copy sees the stop flag after its pause and ends with an error, which nobody waits for.
    EXPECT_TRUE(view_test::waitFor([&] { return copies == 2; }));

    // A copy that fails gives the drop target nothing.
    fail = true;
    PaneDragMime failing({}, {}, fetch);
    // With an empty reference just the file type is offered.
    EXPECT_EQ(failing.formats(), QStringList{QStringLiteral("text/uri-list")});
    EXPECT_TRUE(failing.data(QStringLiteral("text/uri-list")).isEmpty());
    // Asking for the data made the third copy and waited for it; its error became empty data and
    // wasn't thrown at the drop target.
    EXPECT_EQ(copies, 3);

    // Without a copy to make or URLs, other programs are offered nothing.
    PaneDragMime folder(FileDragPayload{FileLocation::thisDevice(), {"/srv/dir"}}.encoded(), {});
    EXPECT_EQ(folder.formats(), QStringList{fileReferenceType()});
    // Neither URLs nor a way to fetch were given, so the drag is of use to panes alone.
    EXPECT_FALSE(folder.hasUrls());
}

TEST_F(PaneViews, TheInformationSheetShowsFactsAndChangesPermissionBits)
{
    FilePane pane(FileLocation::thisDevice(), files);
    list(pane, dir.path());
    FileItem file = PaneCommands(&pane, nullptr, files).itemsOf({dir.filePath("b.txt")}).first();
    // Set by hand, as the mode of a new file depends on the umask of whoever runs the tests.
    file.mode = 0644;
    FileInfoModel info(file, FileLocation::thisDevice(), false, &pane, files, false);
    QStringList labels;
    for (const QVariant &fact : info.facts())
        labels << fact.toMap().value("label").toString();
    EXPECT_EQ(labels.first(3), (QStringList{"Where", "Kind", "Size"}));
    EXPECT_EQ(info.facts().at(1).toMap().value("value").toString(), QStringLiteral("File"));
    // An entry on this computer gets no owner section, so code that uses owners() has to check for
    // null.
    EXPECT_EQ(info.owners(), nullptr);
    EXPECT_EQ(info.modeText(), QStringLiteral("-rw-r--r--  (644)"));
    // The first number shifts the bit: 0 is others, 6 the owner. Setting and clearing execute for
    // others goes from 0644 to 0645 and back.
    info.setBit(0, 1, true);
    info.setBit(0, 1, false);
    EXPECT_EQ(info.mode(), 0644);
    // 1 shifted by 6 is 0100, and 0644 with it is 0744.
    info.setBit(6, 1, true);
    EXPECT_EQ(info.modeText(), QStringLiteral("-rwxr--r--  (744)"));
    // The spy is made before done(), so a signal sent straight away would be counted too.
    QSignalSpy finished(&info, &FileInfoModel::finished);
    info.done();
    ASSERT_TRUE(view_test::waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(QFileInfo(dir.filePath("b.txt")).permissions() & QFile::ExeOwner);

    // A folder has no size; a link to a folder is a link; an administrator listing is read-only.
    FileItem link = sampleItem("l", true);
    link.isLink = true;
    link.mode = 0755;
    FileInfoModel linkInfo(link, FileLocation::thisDevice(), true, &pane, files, false);
    // Just the place and the kind are left, as a folder has no size to show.
    EXPECT_EQ(linkInfo.facts().size(), 2);
    EXPECT_EQ(linkInfo.facts().at(1).toMap().value("value").toString(), QStringLiteral("Link"));
    // Clearing the owner's read bit would give 0355. The mode stays 0755 because an administrator
    // listing can't be changed here.
    linkInfo.setBit(6, 4, false);
    EXPECT_EQ(linkInfo.mode(), 0755);
    EXPECT_FALSE(linkInfo.offersRecursive());

    // A server item with owner and group known gets the owner section; a Windows server none.
    const Server box = fixture.add(QStringLiteral("Box"));
    FileItem remote = sampleItem("data", true);
    remote.uid = 1000;
    remote.gid = 1000;
    FileInfoModel serverInfo(remote, FileLocation::server(box.id), false, nullptr, files, false);
    ASSERT_NE(serverInfo.owners(), nullptr);
    // No name is known for the user, so the number is shown in its place.
    EXPECT_EQ(serverInfo.ownerName(), QStringLiteral("1000"));
    EXPECT_TRUE(serverInfo.offersRecursive());
    // Giving the entry to another owner is more than a plain login may do, so the footer announces
    // the password.
    serverInfo.owners()->setUid(0);
    EXPECT_EQ(serverInfo.ownersFooter(), QStringLiteral("Changing this needs an administrator's password."));
    serverInfo.owners()->setRecursive(true);
    // A change to everything inside the folder is confirmed first, so done() opens a question here
    // instead of applying the change. Cancelling just closes that question.
    serverInfo.done();
    EXPECT_TRUE(serverInfo.confirmingAll());
    serverInfo.cancelChangeAll();
    EXPECT_FALSE(serverInfo.confirmingAll());
    // The same entry with the last flag set, for a Windows server, has no owner section although
    // both numbers are known.
    EXPECT_EQ(FileInfoModel(remote, FileLocation::server(box.id), false, nullptr, files, true).owners(), nullptr);
}

TEST_F(PaneViews, TheAdministratorSheetWordsItsRequestAndWipesThePasswordWhenItGoes)
{
    const Server box = fixture.add(QStringLiteral("Box"));
    AdminSheetModel sheet;
    bool finished = false;
    // The flag after the owner and group makes the change recursive, which puts "and all that's in
    // it" into the explanation.
    sheet.askChange(QStringLiteral("/srv/data"), box.id, AdminTarget::chown(QStringLiteral("www-data:www-data"), true), files,
                    [&] { finished = true; });
    ASSERT_TRUE(sheet.shown());
    EXPECT_EQ(sheet.title(), QStringLiteral("Change as Administrator"));
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Change"));
    EXPECT_EQ(sheet.explanation(),
              QStringLiteral("Vantle passes it to sudo over this connection to make www-data:www-data "
                             "the owner and group of data and all that's in it. It isn't kept."));
    EXPECT_EQ(sheet.fieldLabel(), QStringLiteral("Password for ann"));
    EXPECT_FALSE(sheet.canSubmit());
    // A QPointer, because closing the sheet may delete the opening. The check after the close
    // accepts either outcome: the object gone, or its password emptied.
    QPointer<AdminOpening> opening = sheet.opening();
    opening->setPassword(QStringLiteral("secret"));
    EXPECT_TRUE(sheet.canSubmit());
    sheet.close();
    EXPECT_FALSE(sheet.shown());
    EXPECT_TRUE(!opening || opening->password().isEmpty());
    // Closing the sheet isn't a success, so the callback doesn't run.
    EXPECT_FALSE(finished);

    // A pane on this computer that asks gets no sheet; a server pane's question opens one.
    FilePane local(FileLocation::thisDevice(), files);
    // Asked before the sheet gets its pane, so the sheet has to look at a waiting question and not
    // just at later changes. It is cleared without a sheet, or it would stay open on the pane for
    // good.
    local.setAskingAdmin(AdminAsk::forFolder(QStringLiteral("/root")));
    AdminSheetModel localSheet;
    localSheet.setPane(&local);
    EXPECT_FALSE(localSheet.shown());
    EXPECT_FALSE(local.askingAdmin());
    FilePane server(FileLocation::server(box.id), files);
    AdminSheetModel serverSheet;
    serverSheet.setPane(&server);
    // Here the question comes after setPane, so it reaches the sheet as a change of the pane.
    server.setAskingAdmin(AdminAsk::forFolder(QStringLiteral("/root")));
    ASSERT_TRUE(serverSheet.shown());
    EXPECT_EQ(serverSheet.title(), QStringLiteral("Open as Administrator"));
    EXPECT_TRUE(
        serverSheet.explanation().startsWith(QStringLiteral("Vantle passes it to sudo over this connection to list root,")));
    serverSheet.close();
    // Closing the sheet also takes the question off the pane; otherwise it would still count as
    // asked.
    EXPECT_FALSE(server.askingAdmin());
}

// The password sheet stays up while sudo answers: a refused password (here the saved one, since
// changed on the server) is said on the sheet, whose field is emptied for another try; the sheet
// goes once sudo took the password, and the pane is then in administrator mode.
TEST_F(PaneViews, TheAdministratorSheetSaysARefusedPasswordAndGoesOnlyOnceSudoTookOne)
{
    const Server box = fixture.add(QStringLiteral("Box"));
    // Declared before the scoped object that puts it to use, so it is destroyed after that one and
    // is valid for as long as it can be called.
    FakeSshConnector connector;
    ScopedSshConnector scopedSsh(connector);
    FakeSshConnector::Server server;
    server.hostKey = box.hostKey;
    server.password = QStringLiteral("login-pw");
    // The sudo password differs from the login password. The saved one therefore gets the
    // connection but is refused by sudo, which is the case under test.
    server.prepare = [](FakeSshSession &session) {
        session.sudoPassword = QStringLiteral("sudo-pw");
        session.adminFiles.insert(QStringLiteral("/srv/secret.conf"), "root only");
    };
    connector.addServer(box.host, box.port, server);
    fixture.app->passwords().save(QStringLiteral("login-pw"), QStringLiteral("login-pw"), box.id);

    FilePane pane(FileLocation::server(box.id), files);
    QObject *sheets = load(QStringLiteral("Vantle.Files"), QStringLiteral("AdminSheets"),
                           {{QStringLiteral("pane"), QVariant::fromValue(&pane)}}, QSize(640, 480));
    ASSERT_TRUE(sheets);
    pane.setAskingAdmin(AdminAsk::forFile(sampleItem(QStringLiteral("secret.conf"))));
    // Both read the live properties at each call, so the waits below can poll them.
    const auto shown = [&] { return property(QStringLiteral("adminPasswordSheet"), "opened").toBool(); };
    const auto field = [&] { return property(QStringLiteral("adminPassword"), "text").toString(); };
    // Open as the button box hears it (its click, wherever the sheet's layout has put it).
    const auto open = [&] {
        // Signals can be invoked by name like methods, so this sends the click itself and needs no
        // position on the screen.
        QMetaObject::invokeMethod(item(QStringLiteral("adminConfirm")), "clicked");
        view_test::drain();
    };
    // The first try asks sudo without a password; the field then holds the saved one.
    ASSERT_TRUE(view_test::waitFor([&] { return shown() && field() == QStringLiteral("login-pw"); }, 30000))
        << field().toStdString();

    open();
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("adminProblem")); }, 30000));
    EXPECT_TRUE(shown());
    EXPECT_EQ(text(QStringLiteral("adminProblem")), QStringLiteral("That password didn't work."));
    // The refused password is gone from the field, so the next try starts empty and the typed keys
    // aren't appended to it.
    EXPECT_EQ(field(), QString());
    EXPECT_FALSE(pane.inAdminMode());

    // Key events go to the window, which hands them to the item with the focus; without this line
    // they could miss the field.
    item(QStringLiteral("adminPassword"))->forceActiveFocus();
    for (const char key : std::string_view("sudo-pw"))
        QTest::keyClick(window(), key);
    // The button is enabled only once the typed text has reached the sheet's model, so this wait
    // comes before the click.
    ASSERT_TRUE(view_test::waitFor([&] { return enabled(QStringLiteral("adminConfirm")); }, 30000));
    open();
    ASSERT_TRUE(view_test::waitFor([&] { return pane.inAdminMode(); }, 30000));
    // The pane keeps the password that sudo took and not the saved one, as later work in this mode
    // needs it.
    EXPECT_EQ(pane.admin()->password, std::optional<QString>(QStringLiteral("sudo-pw")));
    // The sheet closes in a step of its own after the pane has changed mode, so it is waited for
    // separately.
    EXPECT_TRUE(view_test::waitFor([&] { return !shown(); }, 30000));
}

// A reply's file read as administrator: the sheet asks to read that file, and what sudo read
// opens beside the chat as a document holding it in memory.
TEST_F(PaneViews, AFileReadAsAdministratorForAChatOpensBesideItWithWhatWasRead)
{
    const Server box = fixture.add(QStringLiteral("Box"));
    AdminSheetModel sheet;
    sheet.askReadBeside(QStringLiteral("/srv/secret.md"), box.id, QStringLiteral("chat-1"), files);
    ASSERT_TRUE(sheet.shown());
    EXPECT_EQ(sheet.opening()->path(), QStringLiteral("/srv/secret.md"));
    EXPECT_EQ(sheet.opening()->target().kind, AdminTarget::Kind::file);
    // Closed without an answer. The second half hands over the content directly, so it needs
    // neither a connection nor a password.
    sheet.close();

    AdminSheetModel::openReadBeside(*files, box.id, QStringLiteral("chat-1"), QStringLiteral("/srv/secret.md"), "# Root only\n");
    const QList<BrowserItem> items = fixture.app->browserItems().items();
    // An ASSERT, because the lines below take the first item and would be undefined on an empty
    // list.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().kind, BrowserItem::Kind::document(QStringLiteral("/srv/secret.md")));
    EXPECT_EQ(items.first().fromChat, QStringLiteral("chat-1"));
    // The content is kept under the item's id and not in the item, which holds just the path.
    EXPECT_EQ(fixture.app->adminDocuments().contents(items.first().id), std::optional<QByteArray>("# Root only\n"));
    const ChatPane pane = fixture.app->chatOpenings().pane(box.id, QStringLiteral("chat-1"));
    EXPECT_TRUE(pane.tabs.contains(ChatOpening::browser(box.id, items.first().id)));
    EXPECT_TRUE(pane.shown);
}

TEST_F(PaneViews, TheFilesViewLoadsItsPanesAndAnswersGoToRequests)
{
    const Server box = fixture.add(QStringLiteral("Box"));
    FilesItem item = fixture.app->fileItems().add(box.id);
    // The places are stored before the model is made, as it takes the folders to open from the
    // item.
    fixture.app->fileItems().update(item.id, [&](FilesItem &stored) {
        stored.left = FilesPlace{FileLocation::thisDevice(), dir.path(), std::nullopt};
        stored.right = FilesPlace{FileLocation::thisDevice(), dir.filePath("src"), std::nullopt};
    });
    FilesViewModel model;
    model.setApp(fixture.app.get());
    model.setItemID(item.id.toString());
    // QML calls this once the properties are set. Here it is called by hand, after the app and the
    // id, since loading needs both.
    model.componentComplete();
    // The order of the conditions matters: the right pane is asked for its path only once the
    // model has loaded.
    ASSERT_TRUE(view_test::waitFor([&] { return model.loaded() && model.right()->path() == dir.filePath("src"); }));
    EXPECT_EQ(model.active(), QStringLiteral("right"));
    EXPECT_EQ(model.title(), QStringLiteral("Files"));
    EXPECT_EQ(model.subtitle(), QStringLiteral("Box"));
    EXPECT_EQ(model.minimumWidth(), 680);

    // The place menus' servers: named groups by name, the group without a name last.
    fixture.add(QStringLiteral("Zed"), QStringLiteral("b"));
    fixture.add(QStringLiteral("Ada"), QStringLiteral("a"));
    QStringList places;
    // A group's name comes as an entry of its own before its servers, so headings and servers are
    // in one flat list. Ada was added after Zed but her group "a" sorts first; Box has no group
    // and comes last, under "Servers".
    for (const QVariant &entry : model.servers())
        places << entry.toMap().value("name").toString();
    EXPECT_EQ(places, (QStringList{"a", "Ada", "b", "Zed", "Servers", "Box"}));

    // Hidden files: the right pane's value, set on both.
    model.left()->setShowHidden(true);
    EXPECT_FALSE(model.showHidden());
    // Setting it through the model changes both panes, so they agree again after the left one was
    // changed alone.
    model.setShowHidden(true);
    EXPECT_TRUE(model.left()->showHidden() && model.right()->showHidden());

    // Go to Folder fills the field with the active pane's path; moves are stored.
    model.setActive(QStringLiteral("left"));
    model.openGoTo();
    EXPECT_EQ(model.goingTo(), QStringLiteral("left"));
    EXPECT_EQ(model.goToPath(), dir.path());
    // A relative path is taken from the folder of the active pane, so "src" leads to src inside
    // the test folder.
    model.setGoToPath(QStringLiteral("src"));
    model.goToFolder();
    EXPECT_EQ(model.goingTo(), QString());
    ASSERT_TRUE(view_test::waitFor([&] { return model.left()->path() == dir.filePath("src"); }));
    // The item in the store follows the move, so opening it again would start in the new folder.
    EXPECT_EQ(fixture.app->fileItems().item(item.id)->left.path, dir.filePath("src"));

    // A request for this view reloads it and selects the entry in the right pane.
    FilePane *before = model.right();
    // The request names a file, so the pane has to open the file's folder and select the file in
    // it.
    fixture.app->setFilesGoTo(FilesGoTo{item.id, QUuid::createUuid(), dir.filePath("src/inner.txt")});
    // The reload replaces the panes. The old pointer is compared but not followed, and the
    // selection is awaited too, since it can be made only once the folder is listed.
    ASSERT_TRUE(view_test::waitFor([&] { return model.right() != before && !model.right()->selection().isEmpty(); }));
    EXPECT_EQ(model.active(), QStringLiteral("right"));
    EXPECT_EQ(model.right()->selection(), (QSet<QString>{dir.filePath("src/inner.txt")}));

    // Beside a chat whose pane is narrow: the right pane alone, no copy to another pane.
    model.setInChatPane(true);
    // No width has been given yet, and beside a chat that counts as narrow.
    EXPECT_FALSE(model.wide());
    EXPECT_EQ(model.minimumWidth(), 300);
    EXPECT_EQ(model.minimumHeight(), 240);
    EXPECT_EQ(model.transferListHeight(), 96);
    EXPECT_EQ(model.hiddenLabel(), QStringLiteral("Hidden"));
    EXPECT_FALSE(model.rightCommands()->hasOther());
    // A pane wide enough for both sides shows both, and copies between them.
    model.setAvailableWidth(FilesViewModel::bothSidesWidth - 1);
    EXPECT_FALSE(model.wide());
    // The limit itself is wide enough; one less isn't.
    model.setAvailableWidth(FilesViewModel::bothSidesWidth);
    EXPECT_TRUE(model.wide());
    EXPECT_TRUE(model.rightCommands()->hasOther());
    EXPECT_EQ(model.minimumWidth(), 300) << "the width the view has doesn't raise its minimum";
    model.setAvailableWidth(400);
    EXPECT_FALSE(model.rightCommands()->hasOther());
    // The width is still 400, so the expanded chat pane alone brings the second side back.
    model.setChatPaneExpanded(true);
    EXPECT_TRUE(model.rightCommands()->hasOther());

    // The transfers control counts the running ones; the list shows only with transfers.
    EXPECT_FALSE(model.transferListShown());
    EXPECT_EQ(model.transfersHelp(), QStringLiteral("Copies in progress and done"));
    TransferQueue &queue = fixture.app->files().transfers();
    auto *finished = new Transfer(QStringLiteral("a"));
    auto *failed = new Transfer(QStringLiteral("b"));
    queue.insert(finished);
    queue.insert(failed);
    // The third transfer is left running, so the count below is 1 although three are listed.
    queue.insert(new Transfer(QStringLiteral("c")));
    finished->finish(Transfer::State::finished);
    failed->finish(Transfer::State::failed, QStringLiteral("No room."));
    // Outside a real run nobody tells the queue that a transfer ended, so the test does. The last
    // note is taken from here and not from finish().
    queue.noteEnded(failed);
    EXPECT_TRUE(model.transferListShown());
    EXPECT_EQ(model.transfersHelp(), QStringLiteral("1 running: copies in progress and done"));
    EXPECT_EQ(model.runningNote(), QStringLiteral("1 running"));
    EXPECT_EQ(model.lastNote(), QStringLiteral("Couldn't copy b: No room."));
    model.setShowingTransfers(false);
    EXPECT_FALSE(model.transferListShown());
    EXPECT_EQ(model.transfersLabel(), QStringLiteral("Transfers"));
    model.setInChatPane(true);
    model.setChatPaneExpanded(false);
    // With one side again there is no room for the note, but the help text still gives the count.
    EXPECT_EQ(model.runningNote(), QString());
    EXPECT_EQ(model.transfersHelp(), QStringLiteral("1 running: copies in progress and done"));

    // With the item gone the model keeps a title and still counts as loaded, so a view doesn't
    // wait for something that can't come.
    fixture.app->fileItems().remove(item.id);
    EXPECT_EQ(model.title(), QStringLiteral("Files"));
    EXPECT_TRUE(model.loaded());
}

// Each pane's place menu offers this computer and every saved server from the start (the view
// finds its app only once it is made), whichever side the pane shows, and follows the server list.
TEST_F(PaneViews, ThePlaceMenusOfferTheServersAfterThePaneMovesAndTheListChanges)
{
    // Added before the view is loaded, so the first check shows that the menus pick up servers
    // that were there already.
    const Server box = fixture.add(QStringLiteral("Box"));
    FilesItem item = fixture.app->fileItems().add(box.id);
    fixture.app->fileItems().update(item.id, [&](FilesItem &stored) {
        stored.left = FilesPlace{FileLocation::thisDevice(), dir.path(), std::nullopt};
        stored.right = FilesPlace{FileLocation::thisDevice(), dir.filePath("src"), std::nullopt};
    });
    QObject *view = load(QStringLiteral("Vantle.Files"), QStringLiteral("FilesView"),
                         {{QStringLiteral("itemID"), item.id.toString()}}, QSize(1100, 640));
    ASSERT_TRUE(view);
    auto *model = view->property("model").value<FilesViewModel *>();
    ASSERT_TRUE(view_test::waitFor([&] { return model->loaded(); }));
    view_test::drain();
    // Collects the texts of every place menu, one list per pane. Entries are fetched with itemAt
    // by index, as QML made them.
    const auto offered = [&] {
        QList<QStringList> menus;
        for (QObject *menu : view_test::findAll(root(), QStringLiteral("placeMenuItems"))) {
            QStringList texts;
            for (int i = 0; i < menu->property("count").toInt(); ++i) {
                QQuickItem *entry = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
                // A separator has no text property and gives an empty string, which is where the
                // "" in the expected lists comes from. An entry that wasn't made gives "(none)",
                // so the two can't be confused.
                texts << (entry ? entry->property("text").toString() : QStringLiteral("(none)"));
            }
            menus << texts;
        }
        return menus;
    };
    const QStringList withBox{"This Computer", "", "Servers", "Box", "", "Go to Folder…"};
    EXPECT_EQ(offered(), (QList<QStringList>{withBox, withBox}));

    // The right pane changes its place and a server is added while the view is open; both menus
    // have to follow, not just that of the pane that moved.
    model->rightCommands()->showThisDevice();
    fixture.add(QStringLiteral("Cy"));
    view_test::drain();
    const QStringList withBoth{"This Computer", "", "Servers", "Box", "Cy", "", "Go to Folder…"};
    EXPECT_EQ(offered(), (QList<QStringList>{withBoth, withBoth}));
}

TEST_F(PaneViews, TheViewShowsBothPanesRowsAndTheCommandBar)
{
    const Server box = fixture.add(QStringLiteral("Box"));
    FilesItem item = fixture.app->fileItems().add(box.id);
    fixture.app->fileItems().update(item.id, [&](FilesItem &stored) {
        stored.left = FilesPlace{FileLocation::thisDevice(), dir.path(), std::nullopt};
        stored.right = FilesPlace{FileLocation::thisDevice(), dir.filePath("src"), std::nullopt};
    });
    QObject *view = load(QStringLiteral("Vantle.Files"), QStringLiteral("FilesView"),
                         {{QStringLiteral("itemID"), item.id.toString()}}, QSize(1100, 640));
    ASSERT_TRUE(view);
    auto *model = view->property("model").value<FilesViewModel *>();
    ASSERT_TRUE(view_test::waitFor([&] { return model->loaded() && model->right()->path() == dir.filePath("src"); }));
    // Lets the events still waiting run, so bindings and layouts have caught up with the model
    // before anything is read from the screen.
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("leftPane")));
    EXPECT_TRUE(visible(QStringLiteral("rightPane")));
    EXPECT_EQ(text(QStringLiteral("filesSubtitle")), QStringLiteral("Box"));
    // Nothing has been copied yet, so the list takes no room.
    EXPECT_FALSE(visible(QStringLiteral("transferList")));
    EXPECT_EQ(text(QStringLiteral("hiddenFiles")), QStringLiteral("Hidden Files"));

    // The right pane is active: a selection there fills the command bar.
    model->right()->setSelection({dir.filePath("src/inner.txt")});
    view_test::drain();
    EXPECT_EQ(model->rightCommands()->bar()->titles().first(), QStringLiteral("Open"));
    EXPECT_EQ(model->active(), QStringLiteral("right"));
    EXPECT_FALSE(view_test::findAll(root(), QStringLiteral("action_open")).isEmpty());

    // Return opens the name field in the row.
    model->right()->setRenaming(dir.filePath("src/inner.txt"));
    view_test::drain();
    // The field belongs to the row, which the table makes on demand, so it is searched for in the
    // whole tree.
    EXPECT_FALSE(view_test::findAll(root(), QStringLiteral("renameField")).isEmpty());
    model->right()->setRenaming(std::nullopt);

    // A transfer shows the list, with its row.
    auto *transfer = new Transfer(QStringLiteral("notes.txt"));
    fixture.app->files().transfers().insert(transfer);
    // Rendering a frame makes the list create and lay out its rows; the title looked for below
    // belongs to such a row.
    grab();
    EXPECT_TRUE(visible(QStringLiteral("transferList")));
    const QList<QObject *> titles = view_test::findAll(root(), QStringLiteral("transferTitle"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.first()->property("text").toString(), QStringLiteral("notes.txt"));
    EXPECT_EQ(text(QStringLiteral("runningNote")), QStringLiteral("1 running"));
    transfer->finish(Transfer::State::finished);

    // Properties shows the sheet with the entry's facts.
    model->rightCommands()->menuFor({dir.filePath("src/inner.txt")})->run(QStringLiteral("getInfo"));
    view_test::drain();
    // The sheet may not exist until it is first needed, so finding none counts as closed.
    const auto sheetOpen = [&] {
        const QList<QObject *> sheets = view_test::findAll(root(), QStringLiteral("fileInfoSheet"));
        return !sheets.isEmpty() && sheets.first()->property("visible").toBool();
    };
    ASSERT_TRUE(view_test::waitFor(sheetOpen));
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("modeText")).size(), 1);
    model->rightCommands()->closeInfo();
    view_test::drain();
    // Closing hides the sheet, whether or not its object stays in the tree.
    EXPECT_FALSE(sheetOpen());

    // A listing that failed shows the problem bar with its ways on.
    model->right()->goToPath(dir.filePath("missing"));
    // The problem text must be there and the loading over, so a listing still on its way isn't
    // taken for the result.
    ASSERT_TRUE(view_test::waitFor([&] { return !model->right()->problemText().isEmpty() && !model->right()->loading(); }));
    grab();
    // The class name is needed because the local variable "item", the stored entry, hides the
    // test's method of that name.
    QQuickItem *rightPane = ViewTest::item(QStringLiteral("rightPane"));
    // Both panes use the same object names, so the search is limited to the right one. It goes
    // through all matches and asks for a visible one, as a bar's parts may exist while hidden.
    const auto shownIn = [&](const QString &name) {
        for (QObject *found : view_test::findAll(rightPane, name))
            if (auto *quick = qobject_cast<QQuickItem *>(found); quick && quick->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(shownIn(QStringLiteral("problemBar")));
    EXPECT_TRUE(shownIn(QStringLiteral("tryAgain")));
    EXPECT_TRUE(shownIn(QStringLiteral("chooseFolder")));
    // A folder that doesn't exist can't be helped by logging in or by an administrator's rights,
    // so those two ways aren't offered.
    EXPECT_FALSE(shownIn(QStringLiteral("logIn")));
    EXPECT_FALSE(shownIn(QStringLiteral("openAsAdmin")));

    // Files closed elsewhere: the view says so instead of loading for ever.
    EXPECT_FALSE(visible(QStringLiteral("filesClosed")));
    // The item is removed while its view is still on screen, as happens when it is closed from
    // another place.
    fixture.app->fileItems().remove(item.id);
    grab();
    EXPECT_TRUE(visible(QStringLiteral("filesClosed")));
    EXPECT_FALSE(visible(QStringLiteral("loadingFiles")));
    QObject *closed = find(QStringLiteral("filesClosed"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->property("title").toString(), QStringLiteral("Files Closed"));
    EXPECT_EQ(closed->property("description").toString(),
              QStringLiteral("These Files were closed. New Files is in the server's menu."));

    // Takes what was gathered over the whole test, so a binding that failed in any step above
    // fails the test here, with its text in the message.
    const QStringList warnings = view_test::takeWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}
