// What a click on a file a reply names does, whether a saved copy may go to the default
// application, and what a file card shows in each state.

#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyFileCardTexts.h"
#include "chat/reply/ReplyFileFlow.h"
#include "chat/reply/ReplyFileOpening.h"
#include "files/Transfer.h"
#include "testing/FakeServerFileHost.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The stored text must match a known word exactly, including its case. A missing value, an empty
// one, an unknown word and "Open" with a capital O all give beside, so a bad setting never fails a
// click.
TEST(ReplyFileOpening, StoredChoiceFallsBackToBeside)
{
    EXPECT_EQ(ReplyFileOpenings::fromRaw(QStringLiteral("open")), ReplyFileOpening::open);
    EXPECT_EQ(ReplyFileOpenings::fromRaw(QStringLiteral("showInFiles")), ReplyFileOpening::showInFiles);
    for (const auto &raw : {std::optional<QString>(), std::optional<QString>(QString()),
                            std::optional<QString>(QStringLiteral("default")), std::optional<QString>(QStringLiteral("Open"))})
        EXPECT_EQ(ReplyFileOpenings::fromRaw(raw), ReplyFileOpening::beside);
}

// One row of the table below: a file on the server, the stored preference, whether the click came
// from a chat, and the action expected from those three.
struct ActionCase {
    const char *path;
    ReplyFileOpening preference;
    bool inChat;
    ReplyFileAction action;
};

class ReplyFileActions : public testing::TestWithParam<ActionCase> {};

// Runs once for each row of the table. The path is added to the failure message because a plain
// struct is otherwise printed by GoogleTest only as raw bytes.
TEST_P(ReplyFileActions, FollowThePreferenceForFilesTheAppCanShow)
{
    const ActionCase &c = GetParam();
    EXPECT_EQ(replyFileAction(QString::fromUtf8(c.path), c.preference, c.inChat), c.action) << c.path;
}

// The preference counts only for files the app can show: archive.zip is downloaded even under
// open. Beside and showInFiles also need a chat, so diagram.png and app.ts become plain downloads
// when the third value is false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyFileActions,
    testing::Values(ActionCase{"/srv/notes.txt", ReplyFileOpening::open, true, ReplyFileAction::downloadAndOpen},
                    ActionCase{"/srv/archive.zip", ReplyFileOpening::open, true, ReplyFileAction::download},
                    ActionCase{"/srv/diagram.png", ReplyFileOpening::beside, true, ReplyFileAction::openBeside},
                    ActionCase{"/srv/diagram.png", ReplyFileOpening::beside, false, ReplyFileAction::download},
                    ActionCase{"/srv/src/app.ts", ReplyFileOpening::showInFiles, true, ReplyFileAction::showInFiles},
                    ActionCase{"/srv/src/app.ts", ReplyFileOpening::showInFiles, false, ReplyFileAction::download},
                    // Known by name, by extension in any case, or by document kind.
                    ActionCase{"/srv/Makefile", ReplyFileOpening::beside, true, ReplyFileAction::openBeside},
                    ActionCase{"/srv/LICENSE", ReplyFileOpening::beside, true, ReplyFileAction::openBeside},
                    ActionCase{"/srv/Procfile", ReplyFileOpening::beside, true, ReplyFileAction::openBeside},
                    ActionCase{"/srv/build.LOG", ReplyFileOpening::beside, true, ReplyFileAction::openBeside},
                    ActionCase{"/srv/image.HEIC", ReplyFileOpening::beside, true, ReplyFileAction::openBeside},
                    ActionCase{"/srv/data.bin", ReplyFileOpening::beside, true, ReplyFileAction::download}));

// Gives each test real files on disk. GoogleTest builds a new fixture for each test, so every test
// starts with an empty folder, which QTemporaryDir removes together with its files.
class SavedCopies : public testing::Test {
protected:
    // Returns the full path of the new file. The QFile closes when it goes out of scope, so the
    // content is on disk before the caller inspects it. Writing the same name again replaces the
    // content. The check is an EXPECT because ASSERT macros can't be used in a function that
    // returns a value.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(SavedCopies, ScriptsProgramsLaunchersPagesAndSvgNeverGoStraightToTheDefaultApplication)
{
    // The literal is split after \x7f because the E that follows is itself a hex digit and would
    // be read as part of the escape. The length is given because QByteArray would otherwise stop
    // at the first zero byte and keep 7 bytes instead of 20.
    const QByteArray elf("\x7f"
                         "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x3e\x00",
                         20);
    struct Case {
        QString name;
        QByteArray content;
        bool risky;
    };
    // Either the name or the content is enough to make a file risky. deploy.sh has no interpreter
    // line and is caught by its extension alone, index.HTML shows that case is ignored, and
    // page.txt.html is judged by its last extension although it holds only a plain word.
    const QList<Case> cases{
        {QStringLiteral("report.pdf"), "%PDF-1.4\n", false},
        {QStringLiteral("notes.txt"), "plain words\n", false},
        {QStringLiteral("photo.png"), "\x89PNG\r\n\x1a\n", false},
        {QStringLiteral("deploy.sh"), "echo hi\n", true},
        {QStringLiteral("tool.py"), "print(1)\n", true},
        {QStringLiteral("app.desktop"), "[Desktop Entry]\nExec=rm -rf ~\n", true},
        {QStringLiteral("index.HTML"), "<html></html>", true},
        {QStringLiteral("logo.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>", true},
        // Caught by content under a harmless name.
        {QStringLiteral("readme"), "#!/bin/sh\nrm -rf /\n", true},
        {QStringLiteral("picture"), elf, true},
        {QStringLiteral("page.txt.html"), "hello", true},
    };
    // Each case has its own name, so no file overwrites another in the shared folder.
    for (const Case &c : cases)
        EXPECT_EQ(isRiskyToOpen(write(c.name, c.content)), c.risky) << c.name.toStdString();

    const QString svg = write(QStringLiteral("logo2.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
    // A risky file isn't handed to the system. The SVG goes beside when the last argument is true
    // and needs a question when it is false; setup.exe needs the question even with true. Only the
    // PDF, which is not risky, gives system.
    EXPECT_EQ(savedFileOpening(svg, QStringLiteral("/srv/logo2.svg"), true), SavedFileOpening::beside);
    EXPECT_EQ(savedFileOpening(svg, QStringLiteral("/srv/logo2.svg"), false), SavedFileOpening::ask);
    const QString exe = write(QStringLiteral("setup.exe"), "MZ");
    EXPECT_EQ(savedFileOpening(exe, QStringLiteral("/srv/setup.exe"), true), SavedFileOpening::ask);
    EXPECT_EQ(savedFileOpening(write(QStringLiteral("a.pdf"), "%PDF-1.4\n"), QStringLiteral("/a.pdf"), true),
              SavedFileOpening::system);
}

TEST(ReplyFileCardTexts, SizesKindsAndFailures)
{
    using namespace ReplyFileCardTexts;
    EXPECT_EQ(fileSizeText(0), QStringLiteral("0 KB"));
    // An extension with no known kind leaves just the size, without a separator. Sizes use decimal
    // units: 1,200,000 bytes read as 1.2 MB.
    EXPECT_EQ(kindAndSize(QStringLiteral("data.qqqzz"), 1200000), QStringLiteral("1.2 MB"));
    const QString pdf = kindAndSize(QStringLiteral("report.pdf"), 2400000);
    // The wording of the kind is left open; only the capital letter at its start and the size
    // after the separator are fixed.
    EXPECT_TRUE(pdf.endsWith(QStringLiteral(" · 2.4 MB"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.at(0).isUpper()) << pdf.toStdString();

    // The administrator refusal is turned into a sentence: its first letter is raised and a full
    // stop is added, unless it already ends in a mark such as "!". Other messages, like "no route
    // to host", come back unchanged.
    EXPECT_EQ(failureSentence(QStringLiteral("only an administrator can open /etc/shadow")),
              QStringLiteral("Only an administrator can open /etc/shadow."));
    EXPECT_EQ(failureSentence(QStringLiteral("only an administrator can open /x!")),
              QStringLiteral("Only an administrator can open /x!"));
    EXPECT_EQ(failureSentence(QStringLiteral("no route to host")), QStringLiteral("no route to host"));

    // While running, the text depends on the byte counts: 3,100,000 of 12,000,000 gives both
    // sizes, and zero of zero means nothing is known yet. A finished transfer still reads as
    // saving, since its bytes have arrived but the card has not yet moved to the saved state.
    EXPECT_EQ(transferStatus(Transfer::State::running, 3100000, 12000000, {}), QStringLiteral("3.1 MB of 12 MB"));
    EXPECT_EQ(transferStatus(Transfer::State::running, 0, 0, {}), QStringLiteral("Starting…"));
    EXPECT_EQ(transferStatus(Transfer::State::finished, 5, 5, {}), QStringLiteral("Saving…"));
    EXPECT_EQ(transferStatus(Transfer::State::stopped, 5, 9, {}), QStringLiteral("Stopped."));
    EXPECT_EQ(transferStatus(Transfer::State::failed, 0, 9, QStringLiteral("no route")),
              QStringLiteral("Couldn't get it: no route"));
    // The administrator refusal is a full sentence of its own, so it replaces the "Couldn't get
    // it:" prefix that other failures get.
    EXPECT_EQ(transferStatus(Transfer::State::failed, 0, 9, QStringLiteral("only an administrator can open /x")),
              QStringLiteral("Only an administrator can open /x."));
}

TEST(ReplyFileCardTexts, SavedLineNamesTheDownloadsFolderOrTheFile)
{
    QTemporaryDir root;
    const QString downloads = QDir(root.path()).filePath(QStringLiteral("Downloads"));
    QDir().mkpath(downloads);
    QFile file(QDir(downloads).filePath(QStringLiteral("report 2.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file really has this size, because savedLine is given only a URL and a folder and must
    // take the size from the disk. It is closed first so that no buffered bytes are missing from
    // the count.
    file.write(QByteArray(2400000, 'x'));
    file.close();
    EXPECT_EQ(ReplyFileCardTexts::savedLine(QUrl::fromLocalFile(file.fileName()), downloads),
              QStringLiteral("Saved to Downloads · 2.4 MB"));
    // With the parent folder passed as the downloads folder, the file lies one level too deep to
    // count as saved there, so the line names the file instead.
    EXPECT_EQ(ReplyFileCardTexts::savedLine(QUrl::fromLocalFile(file.fileName()), root.path()),
              QStringLiteral("Saved as report 2.pdf · 2.4 MB"));
    // A file that is no longer there still gets its line, but without a size.
    EXPECT_EQ(ReplyFileCardTexts::savedLine(QUrl::fromLocalFile(root.path() + QStringLiteral("/gone.txt")), downloads),
              QStringLiteral("Saved as gone.txt"));
}

// Keeps the order of the commands, so comparing the result checks the order of the menu as well as
// its entries.
QStringList actionsOf(const ReplyFileCardLook &look)
{
    QStringList actions;
    for (const ReplyFileCommand &command : look.commands)
        actions << command.action;
    return actions;
}

// The two flags passed to ReplyFileCardLook::of are, in order, whether the card is in a chat on
// the file's server and whether something was just copied.
TEST(ReplyFileCardLook, CommandsAndControlsFollowTheStateAndTheChat)
{
    using State = ServerFileDownloads::State;
    using Controls = ReplyFileCardLook::Controls;
    const QString path = QStringLiteral("/srv/app/report.pdf");

    const auto available = ReplyFileCardLook::of(State::available(10), path, true, false, {});
    EXPECT_EQ(available.name, QStringLiteral("report.pdf"));
    EXPECT_EQ(available.controls, Controls::actions);
    EXPECT_EQ(actionsOf(available),
              (QStringList{"open", "download", "showInFiles", "copyPath", "saveCopy", "copy", "openBeside"}));
    // Outside such a chat only openBeside disappears; the other commands keep their places.
    const auto elsewhere = ReplyFileCardLook::of(State::available(10), path, false, false, {});
    EXPECT_EQ(actionsOf(elsewhere), (QStringList{"open", "download", "showInFiles", "copyPath", "saveCopy", "copy"}));
    // Once the file is saved, the second command shows the local copy instead of downloading it
    // again.
    const auto saved = ReplyFileCardLook::of(State::saved(QUrl::fromLocalFile("/tmp/none/report.pdf")), path, true, false, {});
    EXPECT_EQ(actionsOf(saved).at(1), QStringLiteral("showInFinder"));
    // The copied flag takes over the line that would otherwise tell where the file was saved.
    EXPECT_EQ(ReplyFileCardLook::of(State::saved(QUrl::fromLocalFile("/tmp/x.pdf")), path, true, true, {}).line,
              QStringLiteral("Copied"));

    EXPECT_EQ(ReplyFileCardLook::of(State::checking(), path, true, false, {}).line,
              QStringLiteral("Getting it from the server…"));
    const auto confirming = ReplyFileCardLook::of(State::confirming(150000000), path, true, false, {});
    EXPECT_EQ(confirming.line, QStringLiteral("150 MB · Download it?"));
    EXPECT_EQ(confirming.controls, Controls::confirm);

    // "Open as Administrator…" only for the exact refusal, in a chat on the file's server.
    const auto refused = State::failed(QStringLiteral("only an administrator can open /srv/app/report.pdf"));
    EXPECT_TRUE(ReplyFileCardLook::of(refused, path, true, false, {}).offerAdmin);
    EXPECT_FALSE(ReplyFileCardLook::of(refused, path, false, false, {}).offerAdmin);
    // The refusal is matched by its exact wording, so this similar sentence with a capital O
    // offers no administrator command. It is still shown as a failure that can be dismissed.
    const auto other = ReplyFileCardLook::of(State::failed(QStringLiteral("Only an administrator can open it")), path, true,
                                             false, {});
    EXPECT_FALSE(other.offerAdmin);
    EXPECT_EQ(other.controls, Controls::dismiss);
    EXPECT_TRUE(other.failure);

    // The state holds a pointer to this transfer, so the transfer must outlive each state made
    // from it. The look reads its current numbers: 50 of 200 bytes gives 0.25.
    Transfer transfer(QStringLiteral("report.pdf"));
    transfer.update(50, 200, {});
    const auto running = ReplyFileCardLook::of(State::running(&transfer), path, true, false, {});
    EXPECT_EQ(running.controls, Controls::progress);
    EXPECT_DOUBLE_EQ(running.fraction, 0.25);
    // The card's state is still running; the failure is read from the transfer itself, and gives
    // the same controls and administrator offer as a failed state.
    transfer.finish(Transfer::State::failed, QStringLiteral("only an administrator can open /srv/app/report.pdf"));
    const auto failedTransfer = ReplyFileCardLook::of(State::running(&transfer), path, true, false, {});
    EXPECT_EQ(failedTransfer.controls, Controls::dismiss);
    EXPECT_TRUE(failedTransfer.offerAdmin);
    // Stopping replaces the earlier failure, so the refusal recorded before no longer offers the
    // administrator command.
    transfer.finish(Transfer::State::stopped);
    EXPECT_FALSE(ReplyFileCardLook::of(State::running(&transfer), path, true, false, {}).offerAdmin);
}

} // namespace

namespace flow {

// Stands in for the places a file can be opened in. Each opening call adds one line to the log, so
// a test can check which place was asked, with what, and in which order.
class RecordingPlaces : public ReplyFilePlaces {
public:
    QStringList log;
    std::optional<QString> home(const QUuid &) override { return QStringLiteral("/home/ada"); }
    void openDocumentBeside(const QUuid &, const QString &chatID, const QString &path) override
    {
        log << QStringLiteral("beside %1 %2").arg(chatID, path);
    }
    void openWebBeside(const QUuid &, const QString &chatID, const QUrl &url) override
    {
        log << QStringLiteral("web %1 %2").arg(chatID, url.toString());
    }
    void showFileBesideChat(const QString &folder, const std::optional<QString> &select, const QString &, const QString &chatID,
                            const QUuid &) override
    {
        // A missing selection is logged as "-", which keeps it apart from a selected path.
        log << QStringLiteral("files %1 %2 %3").arg(chatID, folder, select.value_or(QStringLiteral("-")));
    }
    // The local URL is left out of the log because it lies in a temporary folder whose name
    // changes with each run.
    void openSaved(const QUuid &, const std::optional<QString> &, const QString &path, const QUrl &) override
    {
        log << QStringLiteral("open %1").arg(path);
    }
};

class ReplyFileFlowTest : public testing::Test {
protected:
    // Saved copies go to the temporary folder, so the tests leave nothing in the person's own
    // downloads.
    void SetUp() override { downloads.setSaveFolder(folder.path()); }
    // Waits until the whole flow has ended, so a test can check the log and the states on the next
    // line. The default block is the one under which a resulting card is offered.
    void click(const QString &path, ReplyFileOpening preference, std::optional<QString> chat,
               std::optional<QString> block = QStringLiteral("r1/c0.b0"), QStringList alternatives = {})
    {
        testing_support::wait(
            ReplyFileFlow::openServerPath(&downloads, &places, preference, server, chat, path, alternatives, block));
    }
    // Empty when the path has no card.
    std::optional<ServerFileDownloads::State> stateOf(const QString &path) { return downloads.state(server, path); }

    QTemporaryDir folder;
    // Must stay above downloads, which is built from it: members are built in the order they are
    // declared and destroyed in reverse.
    FakeServerFileHost host;
    ServerFileDownloads downloads{host};
    RecordingPlaces places;
    QUuid server = QUuid::createUuid();
};

TEST_F(ReplyFileFlowTest, OpensByThePersonsChoice)
{
    host.ssh->files.insert(QStringLiteral("/srv/notes.txt"), "n");
    host.ssh->files.insert(QStringLiteral("/srv/archive.zip"), "z");
    host.ssh->files.insert(QStringLiteral("/srv/diagram.png"), "p");
    host.ssh->files.insert(QStringLiteral("/srv/src/app.ts"), "t");

    click(QStringLiteral("/srv/notes.txt"), ReplyFileOpening::open, QStringLiteral("chat"));
    click(QStringLiteral("/srv/archive.zip"), ReplyFileOpening::open, QStringLiteral("chat"));
    click(QStringLiteral("/srv/diagram.png"), ReplyFileOpening::beside, QStringLiteral("chat"));
    click(QStringLiteral("/srv/src/app.ts"), ReplyFileOpening::showInFiles, QStringLiteral("chat"));
    // Four clicks give three lines: the archive can't be shown by the app, so it is only saved and
    // no place is asked to open it.
    EXPECT_EQ(places.log,
              (QStringList{"open /srv/notes.txt", "beside chat /srv/diagram.png", "files chat /srv/src /srv/src/app.ts"}));
    EXPECT_EQ(stateOf(QStringLiteral("/srv/archive.zip"))->kind, ServerFileDownloads::State::Kind::saved);
    // Locating leaves no card behind.
    EXPECT_FALSE(stateOf(QStringLiteral("/srv/diagram.png")));

    // Outside a chat a viewable file is only downloaded.
    click(QStringLiteral("/srv/diagram.png"), ReplyFileOpening::beside, std::nullopt);
    EXPECT_EQ(stateOf(QStringLiteral("/srv/diagram.png"))->kind, ServerFileDownloads::State::Kind::saved);
    // Still the three lines from before, so the download outside a chat opened nothing.
    EXPECT_EQ(places.log.size(), 3);
}

TEST_F(ReplyFileFlowTest, AFileThatCannotBeLocatedIsFetchedSoItsCardSaysWhy)
{
    // A folder with a file's name: by its extension it could be shown beside the chat, and only
    // looking on the server tells that it is a folder.
    host.ssh->folders << QStringLiteral("/srv/docs.md");
    click(QStringLiteral("/srv/gone.md"), ReplyFileOpening::beside, QStringLiteral("chat"));
    EXPECT_EQ(stateOf(QStringLiteral("/srv/gone.md"))->message, QStringLiteral("Couldn't find /srv/gone.md on build box."));
    // The failed file is offered under the block that was clicked, which is where its card can
    // tell the reason.
    EXPECT_EQ(downloads.offeredKeys(QStringLiteral("r1/c0.b0")).size(), 1);

    // A folder is shown in Files instead of beside the chat.
    click(QStringLiteral("/srv/docs.md"), ReplyFileOpening::beside, QStringLiteral("chat"));
    EXPECT_EQ(host.shownFolders, QStringList{QStringLiteral("/srv/docs.md")});
    EXPECT_TRUE(places.log.isEmpty());

    // The alternatives are tried in order.
    host.ssh->files.insert(QStringLiteral("/home/ada/app.ts"), "t");
    // Nothing exists at /srv/app.ts, so the second path is the one opened. The log was empty until
    // here, so it must hold exactly this line.
    click(QStringLiteral("/srv/app.ts"), ReplyFileOpening::beside, QStringLiteral("chat"), std::nullopt,
          {QStringLiteral("/srv/app.ts"), QStringLiteral("/home/ada/app.ts")});
    EXPECT_EQ(places.log, QStringList{QStringLiteral("beside chat /home/ada/app.ts")});
}

TEST(ReplyFileOffers, EachKnownFileOnceUnderItsFirstBlock)
{
    ReplyBuilder::Style style;
    const QList<ReplyPiece> pieces = ReplyBuilder::pieces(
        QStringLiteral("See `out/report.pdf`, [the data](data.csv) and `src/app.ts`.\n\nAgain `out/report.pdf`, "
                       "the folder `out/` and [a site](https://example.com)."),
        {}, style);
    // Relative paths are resolved against the first folder, so data.csv becomes /srv/data.csv. The
    // source file, the folder and the web address give no offer.
    const auto offers = ReplyFileFlow::offers(pieces, QStringLiteral("/srv"), QStringLiteral("/home/ada"));
    ASSERT_EQ(offers.size(), 2);
    EXPECT_EQ(offers[0].path, QStringLiteral("/srv/out/report.pdf"));
    // The report is named again in the second paragraph, c1.b0, but keeps the block where it came
    // first.
    EXPECT_EQ(offers[0].blockKey, QStringLiteral("c0.b0"));
    EXPECT_EQ(offers[1].path, QStringLiteral("/srv/data.csv"));
}

} // namespace flow
