// The sheet that fixes a schedule's model and effort: the schedule goes back to its daemon as it
// was listed with only the options changed, and a save that fails keeps the sheet open saying why.

#include "app/window/ScheduleOptionsEditor.h"
#include "core/Errors.h"

#include "GuardedTask.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Drives one editor with callbacks standing in for the daemon: one offers no options, one records
// what it is sent and fails on demand, and one turns an error into text. The same editor saves
// twice, first failing and then succeeding, which shows that the choice survives a failure and the
// old problem is cleared. Loading and saving are coroutines, so each step waits for the one before
// it.
ScheduleInfo weeklyReport()
{
    ScheduleInfo s;
    s.id = QStringLiteral("s1");
    s.name = QStringLiteral("Report");
    s.agent = QStringLiteral("codex");
    s.cwd = QStringLiteral("/srv");
    s.prompt = QStringLiteral("Write the report");
    s.timeZone = QStringLiteral("Europe/Paris");
    s.permissions = Permissions::full;
    // The config mixes a text and a boolean, because the editor has to turn both into text.
    s.config = QMap<QString, JSONValue>{{QStringLiteral("model"), JSONValue(QStringLiteral("gpt-5"))},
                                        {QStringLiteral("fast"), JSONValue(true)}};
    s.goal = true;
    s.freshSession = true;
    s.enabled = false;
    s.keys = StringMap{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("plan:chatgpt")}};
    return s;
}

TEST(ScheduleOptions, ASaveSendsTheScheduleAsListedWithTheOptionsChosen)
{
    const ScheduleInfo schedule = weeklyReport();
    // A stored true becomes the text "on", the form in which it is also sent back.
    EXPECT_EQ(ScheduleOptionsEditor::configOf(schedule),
              (QMap<QString, QString>{{QStringLiteral("model"), QStringLiteral("gpt-5")}, {QStringLiteral("fast"), QStringLiteral("on")}}));

    std::optional<ScheduleParams> sent;
    bool failing = true;
    ScheduleOptionsEditor editor(
        schedule, QStringLiteral("Codex"), [](QString) -> QCoro::Task<QList<ConfigOption>> { co_return QList<ConfigOption>(); },
        [&](ScheduleParams params) -> QCoro::Task<void> {
            // Recorded before the throw, so a failed attempt fills it too. The done signal, not
            // this value, tells that a save succeeded.
            sent = params;
            if (failing)
                throw CoreError::notConnected();
            co_return;
        },
        [](const std::exception &) { return QStringLiteral("Not connected."); });
    QSignalSpy done(&editor, &ScheduleOptionsEditor::done);
    ASSERT_TRUE(testing_support::eventually([&] { return editor.options()->loaded(); }));
    editor.options()->pick(QStringLiteral("model"), QStringLiteral("o3"));

    editor.save();
    // A failed save never signals done, so the wait is for the work to end.
    ASSERT_TRUE(testing_support::eventually([&] { return !editor.working(); }));
    EXPECT_EQ(editor.problem(), QStringLiteral("Not connected."));
    EXPECT_EQ(done.count(), 0);

    failing = false;
    editor.save();
    ASSERT_TRUE(testing_support::eventually([&] { return done.count() == 1; }));
    EXPECT_TRUE(editor.problem().isEmpty());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->scheduleId, QStringLiteral("s1"));
    // Only the model was picked. The untouched "fast" is still sent, as "on".
    EXPECT_EQ(sent->config, (StringMap{{QStringLiteral("model"), QStringLiteral("o3")}, {QStringLiteral("fast"), QStringLiteral("on")}}));
    EXPECT_EQ(sent->prompt, schedule.prompt);
    EXPECT_EQ(sent->timeZone, schedule.timeZone);
    EXPECT_EQ(sent->permissions, Permissions::full);
    EXPECT_TRUE(sent->goal);
    EXPECT_TRUE(sent->freshSession);
    EXPECT_FALSE(sent->enabled);
    EXPECT_EQ(sent->keys, schedule.keys);
    // The schedule never sets this field, so the check is that it goes back just as it was.
    EXPECT_EQ(sent->every, schedule.every);
}

} // namespace
