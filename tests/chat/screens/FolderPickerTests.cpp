// The folder picker under "Change Folder…" and "Move to Folder…": how the listing's answer reads,
// going up and into folders, typed paths, and only the latest listing shown.

#include "GuardedTask.h"
#include "TestSupport.h"

#include "core/Async.h"
#include "core/Errors.h"
#include "core/ssh/SshTypes.h"
#include "files/FolderPicker.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds what a finished remote command leaves behind, so the reading of a listing can be tested
// without a server. Error output is empty unless given.
CommandResult answer(int status, const QByteArray &out, const QByteArray &err = {})
{
    CommandResult r;
    r.exitStatus = status;
    r.stdOut = out;
    r.stdErr = err;
    return r;
}

TEST(FolderPickerTest, TheListingReadsAsSortedFoldersOrTheSentenceForItsStatus)
{
    // Digit runs by their value and letters without regard to case, whatever the locale.
    const QLocale before;
    // The default locale belongs to the whole process. It is set for this one call and put back
    // straight after, before any check, so other tests keep theirs.
    QLocale::setDefault(QLocale::c());
    // The blank line and the "*", which a shell leaves when a pattern matches nothing, are
    // dropped. The rest sorts as a1, A2, a10, b; plain byte order would put A2 first, and
    // comparing digits as text would put a10 before A2.
    const RemoteFolderList listed = FolderPicker::readSubfolders(QStringLiteral("/srv"), answer(0, "b\na10\n*\nA2\n\na1\n"));
    QLocale::setDefault(before);
    EXPECT_EQ(listed,
              (RemoteFolderList{QStringLiteral("/srv"),
                                {QStringLiteral("a1"), QStringLiteral("A2"), QStringLiteral("a10"), QStringLiteral("b")}}));
    // Status 0 with no output is a folder without subfolders, not a failure.
    EXPECT_TRUE(FolderPicker::readSubfolders(QStringLiteral("/"), answer(0, {})).folders.isEmpty());

    // Status 2 has a sentence of its own for a path that isn't a folder. Status 1 gives the
    // general one, and the command's own error text, "sh: broken", isn't shown to the person.
    const struct {
        CommandResult result;
        const char *words;
    } failures[] = {
        {answer(2, {}), "/nope isn't a folder on the server."},
        {answer(1, {}, "sh: broken\n"), "Couldn't open /nope."},
    };
    for (const auto &f : failures) {
        try {
            FolderPicker::readSubfolders(QStringLiteral("/nope"), f.result);
            // Reached only when nothing was thrown. Without it a listing that wrongly succeeded
            // would skip the catch block and pass unnoticed.
            ADD_FAILURE() << f.words;
        } catch (const CoreError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(f.words));
        }
    }

    // A slash at the end is ignored, so the parent is "/home" and not "/home/ann". Going up from a
    // top folder gives "/", and a child of "/" gets no second slash.
    EXPECT_EQ(FolderPicker::parentOf(QStringLiteral("/home/ann/")), QStringLiteral("/home"));
    EXPECT_EQ(FolderPicker::parentOf(QStringLiteral("/home")), QStringLiteral("/"));
    EXPECT_EQ(FolderPicker::childOf(QStringLiteral("/"), QStringLiteral("srv")), QStringLiteral("/srv"));
    EXPECT_EQ(FolderPicker::childOf(QStringLiteral("/srv"), QStringLiteral("www")), QStringLiteral("/srv/www"));
}

TEST(FolderPickerTest, ThePersonWalksTheFoldersAndChoosesTheShownOne)
{
    // Declared before the picker, as is the tree, because the listing function refers to both and
    // the picker may call it for as long as it lives.
    QStringList asked;
    // The answer for "~/work" names the absolute folder. The picker has to show the path from the
    // answer, not the one it asked for, or the later steps up and down would start from "~/work".
    const QHash<QString, RemoteFolderList> tree{
        {QStringLiteral("~/work"), {QStringLiteral("/home/ann/work"), {QStringLiteral("app")}}},
        {QStringLiteral("/home/ann/work/app"), {QStringLiteral("/home/ann/work/app"), {}}},
        {QStringLiteral("/home/ann/work"), {QStringLiteral("/home/ann/work"), {QStringLiteral("app")}}},
    };
    FolderPicker picker(
        [&](QString path) -> QCoro::Task<RemoteFolderList> {
            // Recorded before the lookup, so paths that fail are in the list as well.
            asked << path;
            if (!tree.contains(path))
                throw CoreError::failed(QStringLiteral("There is no folder %1 on the server.").arg(path));
            co_return tree.value(path);
        },
        QStringLiteral("Move Chat"), false, QStringLiteral("~/work"));
    QSignalSpy chosen(&picker, &FolderPicker::chosen);

    // Nothing has been listed yet, so there is no folder to choose.
    EXPECT_FALSE(picker.canChoose());
    picker.start();
    ASSERT_TRUE(testing_support::eventually([&] { return !picker.loading(); }));
    EXPECT_EQ(picker.path(), QStringLiteral("/home/ann/work"));
    EXPECT_EQ(picker.typed(), QStringLiteral("/home/ann/work"));

    picker.open(QStringLiteral("not listed")); // only a listed folder opens
    picker.open(QStringLiteral("app"));
    ASSERT_TRUE(testing_support::eventually([&] { return !picker.loading(); }));
    EXPECT_EQ(picker.path(), QStringLiteral("/home/ann/work/app"));

    // A typed path that fails keeps the shown folder, says why and cannot be chosen.
    picker.setTyped(QStringLiteral("/nope"));
    picker.goTyped();
    ASSERT_TRUE(testing_support::eventually([&] { return !picker.loading(); }));
    EXPECT_EQ(picker.problem(), QStringLiteral("There is no folder /nope on the server."));
    EXPECT_EQ(picker.path(), QStringLiteral("/home/ann/work/app"));
    EXPECT_EQ(picker.typed(), QStringLiteral("/nope"));
    // The earlier folder is still on show, but the last listing failed, so choose() must not emit
    // anything.
    picker.choose();
    EXPECT_EQ(chosen.count(), 0);

    // A path typed without "/" or "~" is under the shown folder.
    picker.setTyped(QStringLiteral(" app "));
    picker.goTyped();
    ASSERT_TRUE(testing_support::eventually([&] { return !picker.loading(); }));
    EXPECT_EQ(asked.last(), QStringLiteral("/home/ann/work/app/app"));

    // Goes up from the shown "/home/ann/work/app", not from the typed path that failed. The
    // listing succeeds, which clears the problem and allows choosing again.
    picker.goUp();
    ASSERT_TRUE(testing_support::eventually([&] { return !picker.loading(); }));
    EXPECT_TRUE(picker.problem().isEmpty());
    picker.choose();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("/home/ann/work"));
    // The full record of listings also proves what was not asked: "not listed" never reached the
    // server.
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("~/work"), QStringLiteral("/home/ann/work/app"), QStringLiteral("/nope"),
                           QStringLiteral("/home/ann/work/app/app"), QStringLiteral("/home/ann/work")}));
}

TEST(FolderPickerTest, OnlyTheLatestListingIsShown)
{
    // The first listing answers only after the second.
    Promise<void> gate;
    // The listing for "/slow" stops at the gate until the test opens it, while others answer at
    // once. This forces the answers into the opposite order to the requests.
    FolderPicker picker(
        [&](QString path) -> QCoro::Task<RemoteFolderList> {
            if (path == QLatin1String("/slow"))
                co_await gate;
            co_return RemoteFolderList{path, {}};
        },
        QStringLiteral("Move Chat"), false, QStringLiteral("/slow"));
    picker.start();
    picker.setTyped(QStringLiteral("/fast"));
    picker.goTyped();
    // Loading ends with the latest listing, although the first is still held at the gate.
    ASSERT_TRUE(testing_support::eventually([&] { return !picker.loading(); }));
    gate.fulfil();
    // Lets the late answer for "/slow" arrive. Without this the check below could run before it
    // and would prove nothing about its being ignored.
    testing_support::drainEvents();
    EXPECT_EQ(picker.path(), QStringLiteral("/fast"));
}

} // namespace
