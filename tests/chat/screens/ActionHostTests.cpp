// The action host: the texts of its rename alerts and confirmation dialogs, what it carries out at
// once and what it asks first, the requests behind each performer, and the failure alert.

#include "ActionsFixture.h"

#include "chat/looks/ChatLookStore.h"
#include "forwards/ForwardLibrary.h"

namespace {

using namespace actions_test;
using namespace SessionActions;

// Each row sets one action and compares the dialog made from it. Nothing is confirmed here, so the
// made-up ids need not exist.
TEST_F(ActionsTest, EachDialogSaysWhatItIsAbout)
{
    const SessionSelection c = selection(QStringLiteral("c1"));
    const TerminalSelection t{server.id, QStringLiteral("t1")};
    const ForwardSelection f{server.id, QUuid::createUuid()};
    // The values inside an action choose the wording: CloseTerminal with a program's name says
    // "vim is still running.", without one it falls back to "A program is still running in it."
    // Archive is the one confirmation not marked destructive, as the chat can be restored.
    const struct {
        SessionAction action;
        ActionDialog::Kind kind;
        const char *title;
        const char *message;
        const char *button;
        bool destructive;
    } cases[] = {
        {Rename{c, QStringLiteral("Notes")}, ActionDialog::Kind::rename, "Rename Chat", "", "Rename", false},
        {RenameTerminal{t, QStringLiteral("zsh")}, ActionDialog::Kind::rename, "Rename Terminal",
         "Leave it empty to follow the shell's own title.", "Rename", false},
        {RenameForward{f, QStringLiteral("web")}, ActionDialog::Kind::rename, "Rename Forwarding", "", "Rename", false},
        {DeleteForward{f, QStringLiteral("web")}, ActionDialog::Kind::confirm, "Delete \u201Cweb\u201D?",
         "It's removed from all your devices, and stops here.", "Delete", true},
        {CloseTerminal{t, QStringLiteral("zsh"), true, QStringLiteral("vim")}, ActionDialog::Kind::confirm,
         "Close \u201Czsh\u201D?", "vim is still running.", "Close Terminal", true},
        {CloseTerminal{t, QStringLiteral("zsh"), true, std::nullopt}, ActionDialog::Kind::confirm, "Close \u201Czsh\u201D?",
         "A program is still running in it.", "Close Terminal", true},
        {Archive{c, true}, ActionDialog::Kind::confirm, "Archive this chat while the agent is working?",
         "The agent stops where it is. The chat goes to the archive, where you can restore it.", "Archive", false},
        {Delete{c, QStringLiteral("Notes"), QStringLiteral("Box")}, ActionDialog::Kind::confirm,
         "Delete \u201CNotes\u201D for good?", "Its history is removed from Box.", "Delete", true},
        {DeleteChat{c, QStringLiteral("Notes")}, ActionDialog::Kind::confirm, "Delete \u201CNotes\u201D?",
         "Its history goes for good. Archive keeps it instead.", "Delete", true},
        {Close{c, true}, ActionDialog::Kind::confirm, "Close this chat while the agent is working?",
         "The agent stops where it is. The history stays, and your next message starts it again.", "Close Chat", true},
    };
    // Inside the loop `t` is the table row and hides the terminal selection of the same name;
    // after the loop `t` is the terminal again.
    for (const auto &t : cases) {
        host->setAction(t.action);
        const ActionDialog d = host->dialog();
        EXPECT_EQ(d.kind, t.kind) << t.title;
        EXPECT_EQ(d.title, QString::fromUtf8(t.title));
        EXPECT_EQ(d.message, QString::fromUtf8(t.message));
        EXPECT_EQ(d.confirmTitle, QString::fromUtf8(t.button));
        EXPECT_EQ(d.destructive, t.destructive) << t.title;
        host->dismiss();
        EXPECT_EQ(host->dialog().kind, ActionDialog::Kind::none);
    }
    // A rename opens with the current name filled in.
    host->setAction(RenameTerminal{t, QStringLiteral("zsh")});
    EXPECT_EQ(host->newTitle(), QStringLiteral("zsh"));
}

// The flag in Archive says whether the agent is working, and it decides between acting at once and
// asking first. Stop carries no flag and is carried out without a question.
TEST_F(ActionsTest, IdleChatsArchiveAndStopAtOnceWorkingOnesAsk)
{
    live(QJsonArray{chatJson(QStringLiteral("c1")), chatJson(QStringLiteral("c2"))});
    answers.insert(QStringLiteral("session.archive"), [](const QString &params) {
        // One answer serves both chats, so it picks the id from the params; the reply has to
        // describe the chat that was archived.
        QJsonObject chat = chatJson(params.contains(QLatin1String("c1")) ? QStringLiteral("c1") : QStringLiteral("c2"));
        chat.insert("archived_at", "2024-05-02T10:00:00Z");
        return text(QJsonObject{{"session", chat}});
    });
    app->setSelection(selection(QStringLiteral("c1")));

    host->setAction(Archive{selection(QStringLiteral("c1")), false});
    // Checked before settleTasks(): an action that needs no question is dropped as soon as it is
    // set, while its request is left to finish as a task.
    EXPECT_FALSE(host->action().has_value());
    settleTasks();
    EXPECT_EQ(sent(QStringLiteral("session.archive")), (QStringList{QStringLiteral(R"({"session_id":"c1"})")}));
    EXPECT_EQ(app->selection(), selection(QStringLiteral("c1"))); // archiving keeps the selection

    host->setAction(Archive{selection(QStringLiteral("c2")), true});
    ASSERT_TRUE(host->action().has_value());
    EXPECT_EQ(host->dialog().kind, ActionDialog::Kind::confirm);
    // Settling before confirm() gives a request sent too early the chance to show up; the count
    // must still be 1, from c1.
    settleTasks();
    EXPECT_EQ(sent(QStringLiteral("session.archive")).size(), 1);
    host->confirm();
    settleTasks();
    EXPECT_EQ(sent(QStringLiteral("session.archive")).size(), 2);
    EXPECT_FALSE(host->action().has_value());

    host->setAction(Stop{selection(QStringLiteral("c2"))});
    settleTasks();
    EXPECT_EQ(sent(QStringLiteral("session.cancel")), (QStringList{QStringLiteral(R"({"session_id":"c2"})")}));
    EXPECT_FALSE(host->action().has_value());
}

TEST_F(ActionsTest, DeletingALiveChatArchivesFirstAndSaysWhenItWasLeftArchived)
{
    live(QJsonArray{chatJson(QStringLiteral("c1"))});
    // The look serves as a marker: it may go only once the chat is really deleted, so each attempt
    // below checks whether it is still there.
    app->chatLooks().setLook(ChatLook{{QStringLiteral("body"), QStringLiteral("teal")}}, server.id, QStringLiteral("c1"));
    app->setSelection(selection(QStringLiteral("c1")));

    // The archive is refused: nothing is deleted, the look stays, the alert gives the reason.
    answers.insert(QStringLiteral("session.archive"),
                   [](const QString &) -> QString { throw CoreError::daemonError(-32000, QStringLiteral("Archive refused")); });
    host->setAction(DeleteChat{selection(QStringLiteral("c1")), QStringLiteral("Notes")});
    host->confirm();
    EXPECT_FALSE(app->selection().has_value()); // cleared before anything is sent
    settleTasks();
    // The order is archive, then delete, and a refused archive ends the run before the delete is
    // sent. The chat never reached the archive, so the alert must not say it was left there.
    EXPECT_TRUE(sent(QStringLiteral("session.delete")).isEmpty());
    ASSERT_TRUE(host->problem().has_value());
    EXPECT_FALSE(host->problem()->contains(SessionActionHost::leftArchivedText()));
    EXPECT_TRUE(app->chatLooks().looks().contains(ChatLookStore::key(server.id, QStringLiteral("c1"))));
    host->dismissProblem();

    // Archived, but the delete fails: the alert says the chat was left in the archive.
    answers.insert(QStringLiteral("session.archive"), [](const QString &) {
        return text(QJsonObject{{"session", chatJson(QStringLiteral("c1"))}});
    });
    answers.insert(QStringLiteral("session.delete"),
                   [](const QString &) -> QString { throw CoreError::daemonError(-32000, QStringLiteral("Disk full")); });
    host->setAction(DeleteChat{selection(QStringLiteral("c1")), QStringLiteral("Notes")});
    host->confirm();
    settleTasks();
    ASSERT_TRUE(host->problem().has_value());
    // The reason comes first and the sentence about the archive is added behind it, because the
    // archive step is not undone when the delete fails.
    EXPECT_TRUE(host->problem()->endsWith(SessionActionHost::leftArchivedText())) << host->problem()->toStdString();
    EXPECT_TRUE(app->chatLooks().looks().contains(ChatLookStore::key(server.id, QStringLiteral("c1"))));

    // Both go through: archive, delete, then the look goes.
    answers.insert(QStringLiteral("session.delete"), [](const QString &) { return QStringLiteral("{}"); });
    host->dismissProblem();
    host->setAction(DeleteChat{selection(QStringLiteral("c1")), QStringLiteral("Notes")});
    host->confirm();
    settleTasks();
    EXPECT_FALSE(host->problem().has_value());
    // The counts run over all three attempts: archive was sent each time (refused, accepted,
    // accepted), delete only in the last two (failed, accepted).
    EXPECT_EQ(sent(QStringLiteral("session.archive")).size(), 3);
    EXPECT_EQ(sent(QStringLiteral("session.delete")).size(), 2);
    EXPECT_FALSE(app->chatLooks().looks().contains(ChatLookStore::key(server.id, QStringLiteral("c1"))));
}

TEST_F(ActionsTest, RenamesTrimAndSendNothingForABlankChatName)
{
    live(QJsonArray{chatJson(QStringLiteral("c1"))});
    // The answer has a fixed title whatever is asked for, so the trimming is proved by the params
    // sent, not by the title in the list.
    answers.insert(QStringLiteral("session.rename"), [](const QString &) {
        QJsonObject chat = chatJson(QStringLiteral("c1"));
        chat.insert("title", "Release notes");
        return text(QJsonObject{{"session", chat}});
    });
    host->setAction(Rename{selection(QStringLiteral("c1")), QString()});
    // Spaces and a line break trim down to nothing. The rename is then dropped without a request,
    // but the alert still closes.
    host->setNewTitle(QStringLiteral("   \n"));
    host->confirm();
    settleTasks();
    EXPECT_TRUE(sent(QStringLiteral("session.rename")).isEmpty());
    EXPECT_FALSE(host->action().has_value());

    host->setAction(Rename{selection(QStringLiteral("c1")), QString()});
    host->setNewTitle(QStringLiteral("  Release notes \n"));
    host->confirm();
    settleTasks();
    EXPECT_EQ(sent(QStringLiteral("session.rename")),
              (QStringList{QStringLiteral(R"({"session_id":"c1","title":"Release notes"})")}));
    EXPECT_EQ(app->connection(server.id).sessions().at(0).title, QStringLiteral("Release notes"));

    // A terminal's empty title is sent: it follows the shell's own title again.
    host->setAction(RenameTerminal{TerminalSelection{server.id, QStringLiteral("t1")}, QStringLiteral("zsh")});
    // The trimming is the same but the rule differs: two spaces become an empty title, which is
    // sent, where a chat's blank name is dropped.
    host->setNewTitle(QStringLiteral("  "));
    host->confirm();
    settleTasks();
    EXPECT_EQ(sent(QStringLiteral("terminal.rename")), (QStringList{QStringLiteral(R"({"terminal_id":"t1","title":""})")}));
}

TEST_F(ActionsTest, AForwardsNewNameFoldsLineBreaksAndIsSavedOnce)
{
    SavedForward forward = SavedForward::newFor(server.id);
    forward.name = QStringLiteral("web");
    forward.listenPort = 8080;
    // The forward is put in before onChange is wrapped, so this first save is not counted.
    app->forwards().put(forward);
    const QUuid id = forward.id;
    int saves = 0;
    // The earlier handler is copied before onChange is overwritten, and called from the new one,
    // so whatever already listened to changes still hears of them.
    const auto previous = app->forwards().onChange;
    app->forwards().onChange = [&](const ForwardChange &change) {
        saves += change.kind == ForwardChange::Kind::saved;
        if (previous)
            previous(change);
    };
    // A fixed time makes the stamp checkable: the rename must set updatedAt to exactly this
    // moment.
    time.clock.setNow(Date::fromUnix(1'700'000'000));
    host->setAction(RenameForward{ForwardSelection{server.id, id}, QStringLiteral("web")});
    host->setNewTitle(QStringLiteral("\n  staging\r\nsite \n"));
    host->confirm();
    const SavedForward saved = app->forwards().forwards(server.id).at(0);
    // Each line break character becomes a space and the ends are trimmed, so the "\r\n" between
    // the words leaves two spaces, which are not merged. There is no settleTasks() before this,
    // since the rename is complete when confirm() returns.
    EXPECT_EQ(saved.name, QStringLiteral("staging  site"));
    EXPECT_EQ(saved.listenPort, 8080);
    EXPECT_EQ(saved.updatedAt, Date::fromUnix(1'700'000'000));
    EXPECT_EQ(saves, 1);

    // A name of line breaks alone changes nothing.
    host->setAction(RenameForward{ForwardSelection{server.id, id}, QStringLiteral("x")});
    // These three characters fold to spaces and trim to nothing, so no save happens and the count
    // stays at 1.
    host->setNewTitle(QStringLiteral("\n\r\n"));
    host->confirm();
    EXPECT_EQ(app->forwards().forwards(server.id).at(0).name, QStringLiteral("staging  site"));
    EXPECT_EQ(saves, 1);
}

TEST_F(ActionsTest, WithTheServerOfflineTheAlertGivesTheConnectionsWords)
{
    // live() is not called in this test, so the server is offline. Stop asks nothing and goes
    // straight to a request, whose failure shows once the tasks settle.
    host->setAction(Stop{selection(QStringLiteral("c1"))});
    settleTasks();
    ASSERT_TRUE(host->problem().has_value());
    EXPECT_FALSE(host->problem()->isEmpty());
    EXPECT_FALSE(host->action().has_value());
}

} // namespace
