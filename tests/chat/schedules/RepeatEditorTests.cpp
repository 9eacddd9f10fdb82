// A chat's repeat: the banner over the composer follows the connection's list, and the editor
// saves message and timing, pauses, resumes and stops, closing on success and saying why on a
// failure.

#include "ScheduleFixture.h"

#include "chat/schedules/RepeatBanner.h"
#include "chat/schedules/RepeatEditor.h"
#include "chat/session/SessionModel.h"

#include <QSignalSpy>
#include <QTimeZone>

namespace {
using namespace schedule_test;
using E = ScheduleEvery;

class RepeatEditorTest : public ScheduleTest {
protected:
    // The chat's repeat, daily at 09:00, with `fields` over it.
    ScheduleInfo repeat(const QString &fields = QString())
    {
        // The extra fields are bare JSON members without braces. The comma is added only when
        // there are some, so "enabled":false follows the chat id without leaving a stray comma in
        // the plain case.
        return schedule(QStringLiteral(R"("chat_id":"c1")") + (fields.isEmpty() ? QString() : QStringLiteral(",") + fields));
    }
    // Waits for the end of the editor's action.
    void finish(RepeatEditor &editor)
    {
        // Actions end later than the call that starts them, so nothing about their outcome may be
        // checked before this.
        ASSERT_TRUE(testing_support::eventually([&] { return !editor.working(); }));
    }
    // The daemon's answer to "schedules.update" from a repeat editor: the schedule as saved.
    void answerUpdates()
    {
        // The answer is the same whatever was sent, so what an editor asked for has to be read
        // from sent().
        replies.insert(
            QStringLiteral("schedules.update"),
            QStringLiteral(R"({"schedule":{"id":"s1","name":"Report","agent":"claude","cwd":"/srv","prompt":"New words",)"
                           R"("every":{"kind":"hourly","minute":0},"time_zone":"UTC","enabled":true,"chat_id":"c1"}})"));
    }
};
} // namespace

// The table runs without a connection, as it only asks whether saving is offered; the second half
// connects and looks at the request.
TEST_F(RepeatEditorTest, SaveIsOfferedForAChangedMessageOrTimingAndSendsTheTrimmedMessage)
{
    struct Case {
        const char *name;
        QString fields;
        std::function<void(RepeatEditor &)> change;
        bool canSave;
    };
    // The message is compared as typed, so trailing spaces count as a change although they are
    // trimmed when sent. An empty message or an unreadable time blocks saving.
    const Case cases[] = {
        {"unchanged", QString(), [](RepeatEditor &) {}, false},
        {"only trailing spaces", QString(), [](RepeatEditor &e) { e.setPrompt(QStringLiteral("Check the build  ")); }, true},
        {"emptied", QString(), [](RepeatEditor &e) { e.setPrompt(QString()); }, false},
        {"spaces only", QString(), [](RepeatEditor &e) { e.setPrompt(QStringLiteral(" \n ")); }, false},
        {"another time", QString(), [](RepeatEditor &e) { e.setRepeatTime(QStringLiteral("7:30")); }, true},
        {"a time that is none", QString(), [](RepeatEditor &e) { e.setRepeatTime(QStringLiteral("99:99")); }, false},
        // The choice cannot say minute 5: it is saved as minute 0 at once.
        {"hourly at :05", QStringLiteral(R"("every":{"kind":"hourly","minute":5})"), [](RepeatEditor &) {}, true},
        {"monthly, unchanged", QStringLiteral(R"("every":{"kind":"monthly","day":1,"time":"09:00"})"), [](RepeatEditor &) {},
         false},
    };
    for (const Case &c : cases) {
        RepeatEditor editor(repeat(c.fields), &conn);
        c.change(editor);
        EXPECT_EQ(editor.canSave(), c.canSave) << c.name;
    }

    link();
    answerUpdates();
    RepeatEditor trailing(repeat(), &conn);
    trailing.setPrompt(QStringLiteral("Check the build  "));
    trailing.setRepeatKind(QStringLiteral("weekly"));
    trailing.setRepeatWeekday(QStringLiteral("friday"));
    // The spy has to exist before save(), or it could miss the signal.
    QSignalSpy dismissed(&trailing, &RepeatEditor::dismissed);
    trailing.save();
    finish(trailing);
    const QJsonObject params = sent(QStringLiteral("schedules.update"));
    EXPECT_EQ(params.value("schedule_id").toString(), QStringLiteral("s1"));
    EXPECT_EQ(params.value("prompt").toString(), QStringLiteral("Check the build"));
    // The time was never set here: 09:00 comes from the daily repeat and survives the change of
    // kind.
    EXPECT_EQ(params.value("every").toObject(), (QJsonObject{{"kind", "weekly"}, {"weekday", "friday"}, {"time", "09:00"}}));
    // Saving moves the repeat to this computer's zone.
    EXPECT_EQ(params.value("time_zone").toString(), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    // The daemon's answer has another message and timing than were sent, and the editor closes all
    // the same.
    EXPECT_EQ(dismissed.count(), 1);

    // A timing set elsewhere stays as it was: only the message changes.
    RepeatEditor monthly(repeat(QStringLiteral(R"("every":{"kind":"monthly","day":1,"time":"09:00"})")), &conn);
    // A monthly timing has no matching choice, so the editor keeps the original and sends it back
    // whole.
    EXPECT_FALSE(monthly.hasChoice());
    EXPECT_EQ(monthly.summary(), QStringLiteral("Monthly on day 1 at 09:00"));
    monthly.setPrompt(QStringLiteral("Check the release"));
    monthly.save();
    finish(monthly);
    // This is the second update in the test, so sent() has to give the latest one and not the
    // weekly timing from before.
    EXPECT_EQ(sent(QStringLiteral("schedules.update")).value("every").toObject(),
              (QJsonObject{{"kind", "monthly"}, {"day", 1}, {"time", "09:00"}}));
}

TEST_F(RepeatEditorTest, SavingReplacesTheListedRepeatWithTheDaemonsAnswer)
{
    link();
    // The edited repeat stands second, which shows that the answer replaces it in its place and
    // leaves the other schedule alone.
    conn.setSchedules({schedule(QStringLiteral(R"("id":"other")")), repeat()});
    answerUpdates();
    RepeatEditor editor(repeat(), &conn);
    editor.setPrompt(QStringLiteral("New words"));
    editor.setRepeatKind(QStringLiteral("hourly"));
    editor.save();
    finish(editor);
    ASSERT_EQ(conn.schedules().size(), 2);
    EXPECT_EQ(conn.schedules().at(1).prompt, QStringLiteral("New words"));
    EXPECT_EQ(conn.schedules().at(1).every, (E{E::Hourly{0}}));
    // The answer to the update is enough, so the list is not asked for again, unlike after a pause
    // or a stop.
    EXPECT_FALSE(methods().contains(QStringLiteral("schedules.list")));
}

TEST_F(RepeatEditorTest, PauseResumeAndStopSendTheirRequestThenReadTheListsAgain)
{
    link();
    struct Case {
        const char *name;
        QString fields;
        std::function<void(RepeatEditor &)> act;
        QString method;
        QJsonObject params;
    };
    // Pause and resume are the same call; the schedule's own "enabled" decides which way it goes.
    // The parameters are compared whole, so a pause must not send the message or the timing along.
    const Case cases[] = {
        {"pause", QString(), [](RepeatEditor &e) { e.togglePaused(); }, QStringLiteral("schedules.update"),
         QJsonObject{{"schedule_id", "s1"}, {"enabled", false}}},
        {"resume", QStringLiteral(R"("enabled":false)"), [](RepeatEditor &e) { e.togglePaused(); },
         QStringLiteral("schedules.update"), QJsonObject{{"schedule_id", "s1"}, {"enabled", true}}},
        {"stop", QString(), [](RepeatEditor &e) { e.stop(); }, QStringLiteral("schedules.delete"),
         QJsonObject{{"schedule_id", "s1"}}},
    };
    for (const Case &c : cases) {
        // Calls of the case before, and those made while connecting, would otherwise be found
        // first.
        daemon->calls.clear();
        RepeatEditor editor(repeat(c.fields), &conn);
        QSignalSpy dismissed(&editor, &RepeatEditor::dismissed);
        c.act(editor);
        finish(editor);
        EXPECT_EQ(sent(c.method), c.params) << c.name;
        const QStringList asked = methods();
        // indexOf() gives -1 for a missing name, so this also fails when the list was never asked
        // for.
        EXPECT_GT(asked.indexOf(QStringLiteral("schedules.list")), asked.indexOf(c.method)) << c.name;
        EXPECT_EQ(dismissed.count(), 1) << c.name;
        EXPECT_TRUE(editor.problem().isEmpty()) << c.name;
    }
    // Both editors get a next run, so the empty footer comes from the pause and not from a missing
    // time.
    RepeatEditor paused(repeat(QStringLiteral(R"("enabled":false,"next_run_at":"2025-06-03T07:00:00Z")")), &conn);
    EXPECT_EQ(paused.pauseTitle(), QStringLiteral("Resume"));
    EXPECT_EQ(paused.pauseSymbol(), QStringLiteral("play"));
    EXPECT_TRUE(paused.footer().isEmpty());
    RepeatEditor running(repeat(QStringLiteral(R"("next_run_at":"2025-06-03T07:00:00Z")")), &conn);
    EXPECT_EQ(running.pauseTitle(), QStringLiteral("Pause"));
    EXPECT_TRUE(running.footer().startsWith(QStringLiteral("Next: ")));
    EXPECT_TRUE(running.footer().endsWith(QStringLiteral(". A run that comes due while the chat is working is skipped.")));
}

TEST_F(RepeatEditorTest, AFailureShowsItsWordsKeepsTheEditorOpenAndAllowsAnotherTry)
{
    // Not connected: no daemon session.
    RepeatEditor editor(repeat(), &conn);
    QSignalSpy dismissed(&editor, &RepeatEditor::dismissed);
    // Without a connection the action still has to end, with a problem to show and no dismissal.
    editor.togglePaused();
    finish(editor);
    EXPECT_FALSE(editor.problem().isEmpty());
    EXPECT_EQ(dismissed.count(), 0);

    // The confirmation only asks; confirming stops.
    editor.setConfirmingStop(true);
    // Covers the failed pause as well: neither it nor the question reached the daemon.
    EXPECT_TRUE(daemon->calls.isEmpty());
    link();
    editor.stop();
    // Checked before finish(), as stop() takes the question back at once and not when the answer
    // comes.
    EXPECT_FALSE(editor.confirmingStop());
    finish(editor);
    // The same editor succeeds after its failure, and the one signal is from the stop.
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(sent(QStringLiteral("schedules.delete")).value("schedule_id").toString(), QStringLiteral("s1"));
}

TEST_F(RepeatEditorTest, WeekdaysAreOfferedByNewerDaemonsOrWhileTheyAreTheRepeatsKind)
{
    // Each row is a map; only its "value" is compared, so the titles shown to the user play no
    // part.
    const auto kinds = [](const RepeatEditor &editor) {
        QStringList out;
        for (const auto &row : editor.repeatKinds())
            out << row.toMap().value("value").toString();
        return out;
    };
    const QStringList all{"hourly", "daily", "weekdays", "weekly"};
    const QStringList older{"hourly", "daily", "weekly"};
    // One editor is kept through three greetings, which shows that the kinds follow the
    // connection's current greeting and are not fixed when the editor is made.
    RepeatEditor greeted(repeat(), &conn);
    EXPECT_EQ(kinds(greeted), older); // no greeting yet
    // The two versions stand on either side of the limit: 0.5.1 offers weekdays, 0.5.0 does not.
    link(QStringLiteral("0.5.1"));
    EXPECT_EQ(kinds(greeted), all);
    conn.setHello(hello(QStringLiteral("0.5.0")));
    EXPECT_EQ(kinds(greeted), older);
    // The daemon is still the older one here, so weekdays are listed only because the repeat uses
    // them.
    RepeatEditor weekdays(repeat(QStringLiteral(R"("every":{"kind":"weekdays","time":"08:00"})")), &conn);
    EXPECT_EQ(kinds(weekdays), all);
    // The kind picked now counts, not the stored one: after the switch to daily, weekdays are no
    // longer offered.
    weekdays.setRepeatKind(QStringLiteral("daily"));
    EXPECT_EQ(kinds(weekdays), older);
    EXPECT_TRUE(weekdays.repeatOptionsNote().startsWith(QStringLiteral("Sends it daily at ")));
}

TEST_F(RepeatEditorTest, TheBannerShowsTheChatsRepeatWhileTheConnectionListsIt)
{
    SessionInfo info;
    info.id = QStringLiteral("c1");
    // The session is added first so that the connection has a chat to give a model for.
    conn.insertSession(info);
    SessionModel *chat = conn.model(QStringLiteral("c1"));
    ASSERT_NE(chat, nullptr);
    RepeatBanner banner(&conn, chat);
    QSignalSpy changed(&banner, &RepeatBanner::changed);
    EXPECT_FALSE(banner.shown());

    // The schedule of another chat comes first, so the banner has to go by the chat's id and not
    // by position.
    conn.setSchedules({schedule(QStringLiteral(R"("id":"other","chat_id":"c2")")), repeat()});
    EXPECT_TRUE(banner.shown());
    // At least one signal is required; how many a new list causes is left open.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(banner.symbol(), QStringLiteral("arrow.clockwise"));
    // The time is worded for the locale, so the expected text is built with the same function.
    EXPECT_EQ(banner.title(), QStringLiteral("Repeats ") + RepeatChoice::phrase(E{E::Daily{"09:00"}}));
    EXPECT_EQ(banner.detail(), QStringLiteral("· Check the build"));

    // The new list replaces the old one whole, and the banner that is already there has to follow
    // it.
    conn.setSchedules({repeat(QStringLiteral(R"("enabled":false)"))});
    EXPECT_EQ(banner.symbol(), QStringLiteral("pause.circle"));
    EXPECT_TRUE(banner.title().startsWith(QStringLiteral("Paused: repeats daily at ")));

    // The editor is made from the repeat as listed; the banner closes it once an action went.
    banner.edit();
    ASSERT_NE(banner.editor(), nullptr);
    // The paused state comes from the latest list, not from the one the banner first showed.
    EXPECT_FALSE(banner.editor()->scheduleEnabled());
    banner.closeEditor();
    EXPECT_EQ(banner.editor(), nullptr);

    // A draft never shows one; a repeat gone gives the composer's control back.
    chat->setIsDraft(true);
    // The repeat is still listed, so only the draft hides it.
    EXPECT_FALSE(banner.shown());
    chat->setIsDraft(false);
    conn.setSchedules({});
    // The draft is switched off before the list is emptied, so the empty list alone accounts for
    // the hidden banner.
    EXPECT_FALSE(banner.shown());
}
