// Schedules end to end: the app's connection logs in through a real sshd to vantled, which runs
// the scripted ACP agent. A chat's message repeats: its banner follows the daemon's list while the
// repeat editor pauses, resumes, edits and stops it, and Run Now has the agent answer in the chat.
// A schedule of its own is changed in the schedule editor and runs, in a chat of its own.

#include "LiveConnectionFixture.h"

#include "chat/schedules/RepeatBanner.h"
#include "chat/schedules/RepeatEditor.h"
#include "chat/schedules/ScheduleActions.h"
#include "chat/schedules/ScheduleEditor.h"
#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"
#include "connection/wire/RequestParams.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using testing_support::awaitGuarded;
using testing_support::eventually;
using E = ScheduleEvery;

// The agent's replies in a chat, settled and live.
QStringList agentReplies(const SessionModel &model)
{
    QStringList out;
    for (const auto *rows : {&model.settledRows(), &model.liveRows()})
        for (const auto &row : *rows)
            if (const auto *item = row.itemValue())
                if (const auto *agent = item->as<AgentMessageItem>())
                    out << agent->text;
    return out;
}

class SchedulesVantled
    : public live_connection::Fixture<testing_support::LiveConnectionApp, testing_support::ScriptedAgentVantled> {
protected:
    ServerConnection *connection = nullptr;

    void SetUp() override
    {
        connection = &authorizedServer();
        ASSERT_TRUE(connect(*connection) && connection->state().is(Kind::connected)) << live_connection::describe(*connection);
    }
    // The chat's model once the connection lists the chat and the model has its history.
    SessionModel *attached(const QString &id)
    {
        const bool listed = eventually([&] {
            const auto &chats = connection->sessions();
            return std::any_of(chats.cbegin(), chats.cend(), [&](const SessionInfo &s) { return s.id == id; });
        });
        if (!listed)
            return nullptr;
        SessionModel *model = connection->model(id);
        if (!model || !eventually([&] { return model->isAttached() && !model->awaitingHistory(); }))
            return nullptr;
        return model;
    }
    // Waits until the agent's reply has settled in the chat, showing streamed events on the
    // manual clock.
    bool replied(SessionModel &model, const QString &words)
    {
        return eventually([&] {
            if (!model.streamed.isEmpty())
                advance(SessionModel::flushDelayShort);
            return agentReplies(model).contains(words);
        });
    }
    // Runs an editor action to its end; whether it closed the editor.
    template <typename Editor>
    bool closes(Editor &editor, const std::function<void()> &act)
    {
        QSignalSpy dismissed(&editor, &Editor::dismissed);
        act();
        return eventually([&] { return !editor.working(); }) && dismissed.count() == 1;
    }
};
} // namespace

TEST_F(SchedulesVantled, AChatsRepeatIsPausedResumedRunEditedAndStoppedFromItsBannerAndEditor)
{
    const QString chat = live_connection::object(
                             awaitGuarded(connection->sendText(QStringLiteral("session.create"),
                                                               QStringLiteral(R"({"agent":"scripted","cwd":"/tmp"})"))))
                             .value("session")
                             .toObject()
                             .value("id")
                             .toString();
    SessionModel *model = attached(chat);
    ASSERT_NE(model, nullptr);
    RepeatBanner banner(connection, model);
    EXPECT_FALSE(banner.shown());

    const ScheduleInfo made = awaitGuarded(
        connection->createRepeat(chat, QStringLiteral("Tidy the repository"), E{E::Daily{QStringLiteral("09:00")}}, false));
    ASSERT_TRUE(banner.shown());
    EXPECT_EQ(banner.title(), QStringLiteral("Repeats ") + RepeatChoice::phrase(E{E::Daily{QStringLiteral("09:00")}}));

    // Pause, then resume: the banner follows the daemon's list.
    {
        RepeatEditor editor(*banner.schedule(), connection);
        ASSERT_TRUE(closes(editor, [&] { editor.togglePaused(); })) << editor.problem().toStdString();
    }
    EXPECT_TRUE(banner.paused());
    EXPECT_TRUE(banner.title().startsWith(QStringLiteral("Paused: repeats ")));
    {
        RepeatEditor editor(*banner.schedule(), connection);
        EXPECT_EQ(editor.pauseTitle(), QStringLiteral("Resume"));
        ASSERT_TRUE(closes(editor, [&] { editor.togglePaused(); })) << editor.problem().toStdString();
    }
    EXPECT_FALSE(banner.paused());

    // Run Now sends the message into the chat, and the agent answers there.
    const auto shown = awaitGuarded(ScheduleActions::runNowShowing(connection, made));
    EXPECT_EQ(shown, chat);
    EXPECT_TRUE(replied(*model, QStringLiteral("I removed the build leftovers.")))
        << agentReplies(*model).join(" | ").toStdString();

    // A new message and timing are saved together.
    {
        RepeatEditor editor(*banner.schedule(), connection);
        editor.setPrompt(QStringLiteral("Tidy the repository, then report "));
        editor.setRepeatKind(QStringLiteral("hourly"));
        ASSERT_TRUE(editor.canSave());
        ASSERT_TRUE(closes(editor, [&] { editor.save(); })) << editor.problem().toStdString();
    }
    ASSERT_TRUE(banner.schedule());
    EXPECT_EQ(banner.schedule()->prompt, QStringLiteral("Tidy the repository, then report"));
    EXPECT_EQ(banner.schedule()->every, (E{E::Hourly{0}}));
    EXPECT_EQ(banner.title(), QStringLiteral("Repeats every hour"));

    // Stopping it takes the banner away.
    {
        RepeatEditor editor(*banner.schedule(), connection);
        editor.setConfirmingStop(true);
        ASSERT_TRUE(closes(editor, [&] { editor.stop(); })) << editor.problem().toStdString();
    }
    EXPECT_FALSE(banner.shown());
    EXPECT_TRUE(connection->schedules().isEmpty());
}

TEST_F(SchedulesVantled, AScheduleChangedInTheEditorIsSavedAndRunsInAChatOfItsOwn)
{
    // A schedule of its own, as another client makes one.
    ScheduleParams made;
    made.name = QStringLiteral("Nightly tidy");
    made.agent = QStringLiteral("scripted");
    made.cwd = QStringLiteral("/tmp");
    made.prompt = QStringLiteral("Look around");
    made.every = E{E::Daily{QStringLiteral("03:00")}};
    made.timeZone = QStringLiteral("Europe/Berlin");
    made.freshSession = true;
    awaitGuarded(connection->saveSchedule(made));
    ASSERT_EQ(connection->schedules().size(), 1);
    const ScheduleInfo listed = connection->schedules().constFirst();

    ScheduleEditor editor(listed, QStringLiteral("box"), connection);
    EXPECT_EQ(editor.repeatKindText(), QStringLiteral("daily"));
    EXPECT_EQ(editor.timeText(), QStringLiteral("03:00"));
    editor.setPrompt(QStringLiteral("Tidy the repository"));
    editor.setRepeatKindText(QStringLiteral("weekly"));
    editor.setWeekday(QStringLiteral("friday"));
    editor.setTimeText(QStringLiteral("7:30"));
    editor.setPermissionsText(QStringLiteral("ask"));
    ASSERT_TRUE(closes(editor, [&] { editor.save(); })) << editor.problem().toStdString();
    ASSERT_EQ(connection->schedules().size(), 1);
    const ScheduleInfo saved = connection->schedules().constFirst();
    EXPECT_EQ(saved.id, listed.id);
    EXPECT_EQ(saved.prompt, QStringLiteral("Tidy the repository"));
    EXPECT_EQ(saved.every, (E{E::Weekly{QStringLiteral("friday"), QStringLiteral("07:30")}}));
    // The editor keeps the schedule's own zone.
    EXPECT_EQ(saved.timeZone, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(saved.permissions, Permissions::ask);
    EXPECT_TRUE(saved.enabled);
    EXPECT_TRUE(saved.nextRunAt.has_value());

    // Run Now: a chat of its own, where the agent answers the saved prompt.
    const auto shown = awaitGuarded(ScheduleActions::runNowShowing(connection, saved));
    ASSERT_TRUE(shown.has_value());
    SessionModel *model = attached(*shown);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(replied(*model, QStringLiteral("I removed the build leftovers.")))
        << agentReplies(*model).join(" | ").toStdString();
    EXPECT_EQ(connection->schedules().constFirst().lastResult, QStringLiteral("Sent."));

    awaitGuarded(ScheduleActions::remove(connection, saved.id));
    EXPECT_TRUE(connection->schedules().isEmpty());
}
