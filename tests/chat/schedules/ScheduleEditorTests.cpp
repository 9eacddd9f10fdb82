// The schedule editor: filled once from the schedule as listed, saved whole with one
// "schedules.update" (the lists read again after it); the repeats offered by the daemon's version;
// the footers; and the key section's choice between the server's API key and the signed-in plan.

#include "ScheduleFixture.h"

#include "chat/schedules/ScheduleEditor.h"

#include <QSignalSpy>

namespace {
using namespace schedule_test;

// Adds saving and scripted agents to the fixture. A test links the connection before it saves,
// unless the save is meant to fail.
class ScheduleEditorTest : public ScheduleTest {
protected:
    // Clearing the calls first makes the result cover this save alone. The save may still be
    // running when save() returns, so the params are read after working() turns false. An update
    // that was never sent comes back as an empty object.
    QJsonObject saved(ScheduleEditor &editor)
    {
        daemon->calls.clear();
        editor.save();
        EXPECT_TRUE(testing_support::eventually([&] { return !editor.working(); }));
        return sent(QStringLiteral("schedules.update"));
    }
    static AgentInfo agent(const QString &id, std::optional<AgentPlan> plan = std::nullopt)
    {
        AgentInfo a;
        a.id = id;
        a.name = id.toUpper();
        a.ready = true;
        a.plan = std::move(plan);
        return a;
    }
    // The id ends up in a key choice as "plan:chatgpt", the name in the footer. Pass an empty
    // `replaces` for a plan that names no variable to stand in for.
    static AgentPlan plan(bool signedIn, QStringList replaces = {QStringLiteral("OPENAI_API_KEY")})
    {
        AgentPlan p;
        p.id = QStringLiteral("chatgpt");
        p.name = QStringLiteral("ChatGPT plan");
        p.signedIn = signedIn;
        p.replaces = std::move(replaces);
        return p;
    }
};
} // namespace

TEST_F(ScheduleEditorTest, AScheduleSavedUnchangedGoesBackAsItWasWithItsTimesWritten)
{
    link();
    // The fixture's JSON already has an "every", and these fields add a second one behind it; the
    // later one counts, so the editor starts as weekly and not as daily.
    ScheduleEditor editor(
        schedule(
            QStringLiteral(R"("every":{"kind":"weekly","weekday":"friday","time":"7:30"},"permissions":"full",)"
                           R"("config":{"model":"o3","fast":true,"budget":2,"tags":["a"]},"goal":true,"fresh_session":false)")),
        QStringLiteral("box"), &conn);
    EXPECT_EQ(editor.repeatKindText(), QStringLiteral("weekly"));
    EXPECT_EQ(editor.weekday(), QStringLiteral("friday"));
    EXPECT_EQ(editor.timeText(), QStringLiteral("07:30"));
    QSignalSpy dismissed(&editor, &ScheduleEditor::dismissed);
    const QJsonObject params = saved(editor);
    // Whole objects are compared, so an extra key fails as well as a missing one. The config goes
    // out as text: true becomes "on", the number 2 becomes "2.0", and the list under "tags" is
    // left out. "keys" is sent as an empty object when the schedule has none.
    EXPECT_EQ(params,
              (QJsonObject{{"schedule_id", "s1"},
                           {"name", "Report"},
                           {"agent", "claude"},
                           {"cwd", "/srv"},
                           {"prompt", "Check the build"},
                           {"every", QJsonObject{{"kind", "weekly"}, {"weekday", "friday"}, {"time", "07:30"}}},
                           {"time_zone", "Europe/Berlin"},
                           {"permissions", "full"},
                           {"config", QJsonObject{{"model", "o3"}, {"fast", "on"}, {"budget", "2.0"}}},
                           {"goal", true},
                           {"fresh_session", false},
                           {"enabled", true},
                           {"keys", QJsonObject{}}}));
    EXPECT_TRUE(methods().contains(QStringLiteral("schedules.list")));
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(ScheduleEditorTest, EveryRepeatIsReadIntoItsFieldsAndWrittenBack)
{
    struct Case {
        const char *every;
        const char *shown;
        QJsonObject sent;
    };
    const Case cases[] = {
        {R"({"kind":"minutes","minutes":45})", "minutes", QJsonObject{{"kind", "minutes"}, {"minutes", 45}}},
        {R"({"kind":"hourly","minute":7})", "hourly", QJsonObject{{"kind", "hourly"}, {"minute", 7}}},
        {R"({"kind":"daily","time":"9:05"})", "daily", QJsonObject{{"kind", "daily"}, {"time", "09:05"}}},
        {R"({"kind":"weekdays","time":"18:00"})", "weekdays", QJsonObject{{"kind", "weekdays"}, {"time", "18:00"}}},
        {R"({"kind":"monthly","day":31,"time":"23:59"})", "monthly",
         QJsonObject{{"kind", "monthly"}, {"day", 31}, {"time", "23:59"}}},
        // A repeat this app does not know is shown, and saved, as daily at 09:00.
        {R"({"kind":"cron","spec":"* * * * *"})", "daily", QJsonObject{{"kind", "daily"}, {"time", "09:00"}}},
        // A time that does not read keeps 09:00.
        {R"({"kind":"daily","time":"25:00"})", "daily", QJsonObject{{"kind", "daily"}, {"time", "09:00"}}},
    };
    link();
    for (const Case &c : cases) {
        // The form is filled in the constructor, so each case needs an editor of its own; the
        // connection and the daemon are shared.
        ScheduleEditor editor(schedule(QStringLiteral(R"("every":%1)").arg(QString::fromLatin1(c.every))), QStringLiteral("box"),
                              &conn);
        EXPECT_EQ(editor.repeatKindText(), QString::fromLatin1(c.shown)) << c.every;
        EXPECT_EQ(saved(editor).value("every").toObject(), c.sent) << c.every;
    }
    // An hour without minutes reads as the full hour, so "9" gives 09:00. Text without numbers
    // gives no time at all, not midnight.
    EXPECT_EQ(ScheduleEditor::timeOfDay(QStringLiteral("9")), QTime(9, 0));
    EXPECT_FALSE(ScheduleEditor::timeOfDay(QStringLiteral("x:y")));
}

TEST_F(ScheduleEditorTest, WeekdaysAreOfferedByDaemonsFromOhFiveOneOrWhileTheScheduleHasThem)
{
    // Labels are collected in the order offered, so the comparisons also check that "Weekdays"
    // stands between "Daily" and "Weekly".
    const auto offered = [](const ScheduleEditor &editor) {
        QStringList out;
        for (const auto kind : editor.offeredRepeats())
            out << ScheduleEditor::label(kind);
        return out;
    };
    const QStringList without{"Every few minutes", "Hourly", "Daily", "Weekly", "Monthly"};
    const QStringList with{"Every few minutes", "Hourly", "Daily", "Weekdays", "Weekly", "Monthly"};
    // link() is left out so that both editors exist before the daemon's version is known. The
    // repeats they offer must follow the connection's newest greeting, not its state at
    // construction.
    ScheduleEditor daily(schedule(), QStringLiteral("box"), &conn);
    ScheduleEditor weekdays(schedule(QStringLiteral(R"("every":{"kind":"weekdays","time":"08:00"})")), QStringLiteral("box"),
                            &conn);
    EXPECT_EQ(offered(daily), without); // before the greeting
    EXPECT_EQ(offered(weekdays), with);
    // The threshold is 0.5.1 itself, and 0.6.0-beta.2 passes it despite its suffix. 0.4.9 comes
    // last, after versions that have the repeat, so the list must also shrink again.
    const std::pair<const char *, bool> versions[] = {
        {"0.5.0", false}, {"0.5.1", true}, {"0.6.0-beta.2", true}, {"0.4.9", false}};
    for (const auto &[version, offersWeekdays] : versions) {
        conn.setHello(hello(QString::fromLatin1(version)));
        EXPECT_EQ(offered(daily), offersWeekdays ? with : without) << version;
        // A schedule that already repeats on weekdays keeps the choice even under 0.4.9; without
        // it the list would lack the schedule's own repeat.
        EXPECT_EQ(offered(weekdays), with) << version;
    }
}

TEST_F(ScheduleEditorTest, SaveNeedsEveryTextFieldAndSendsThemAsTyped)
{
    link();
    ScheduleEditor editor(schedule(), QStringLiteral("box"), &conn);
    // One field is blanked at a time and restored before the next, so each refusal comes from that
    // field alone. Spaces with a line break count as blank, just like empty text.
    for (const QString &blank : {QString(), QStringLiteral("  \n")}) {
        editor.setName(blank);
        EXPECT_FALSE(editor.canSave());
        editor.setName(QStringLiteral("Report"));
        editor.setFolder(blank);
        EXPECT_FALSE(editor.canSave());
        editor.setFolder(QStringLiteral("/srv"));
        editor.setPrompt(blank);
        EXPECT_FALSE(editor.canSave());
        editor.setPrompt(QStringLiteral("Check the build"));
    }
    // Outer spaces matter only when judging whether a field is blank: " Report " passes, and is
    // sent further down with its spaces.
    editor.setName(QStringLiteral(" Report "));
    ASSERT_TRUE(editor.canSave());

    // The footers follow the goal toggle and the permissions.
    EXPECT_EQ(editor.goalFooter(), QStringLiteral("Each run sends this once and lets the agent reply."));
    editor.setAsGoal(true);
    EXPECT_EQ(editor.goalFooter(),
              QStringLiteral("Each run works as a goal: the agent keeps going until it's done or needs you."));
    EXPECT_TRUE(editor.runFooter().startsWith(QStringLiteral("Runs on box, even while your devices are off. ")));
    EXPECT_TRUE(editor.runFooter().endsWith(QStringLiteral("The agent decides what's safe, and asks about the rest.")));
    editor.setPermissionsText(QStringLiteral("full"));
    EXPECT_TRUE(editor.runFooter().endsWith(QStringLiteral("skip. Never asks.")));

    const QJsonObject params = saved(editor);
    EXPECT_EQ(params.value("name").toString(), QStringLiteral(" Report "));
    EXPECT_TRUE(params.value("goal").toBool());
    EXPECT_EQ(params.value("permissions").toString(), QStringLiteral("full"));
    // Not given before: fresh chats and auto permissions are the editor's defaults.
    ScheduleEditor bare(schedule(), QStringLiteral("box"), &conn);
    EXPECT_TRUE(bare.freshSession());
    EXPECT_EQ(bare.permissionsText(), QStringLiteral("auto"));
}

TEST_F(ScheduleEditorTest, AFailedSaveSaysWhyWithTheServersNameAndKeepsTheFields)
{
    // There is no link() yet, so the connection has no daemon to send to and the save must end in
    // a problem.
    ScheduleEditor editor(schedule(), QStringLiteral("box"), &conn);
    QSignalSpy dismissed(&editor, &ScheduleEditor::dismissed);
    editor.setPrompt(QStringLiteral("Check the release"));
    editor.save();
    ASSERT_TRUE(testing_support::eventually([&] { return !editor.working(); }));
    EXPECT_FALSE(editor.problem().isEmpty());
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_EQ(editor.prompt(), QStringLiteral("Check the release"));

    link();
    // The same editor is saved again once linked. The spy has watched both saves, so a total of 1
    // means that only the second one dismissed it.
    EXPECT_EQ(saved(editor).value("prompt").toString(), QStringLiteral("Check the release"));
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(ScheduleEditorTest, TheKeySectionChoosesBetweenTheServersKeyAndTheSignedInPlan)
{
    link();
    // Three cases in one list: claude has no plan, codex has one that is signed in and replaces
    // OPENAI_API_KEY, other has one that is not signed in and names no variable.
    const QList<AgentInfo> agents{agent(QStringLiteral("claude")), agent(QStringLiteral("codex"), plan(true)),
                                  agent(QStringLiteral("other"), plan(false, {}))};
    conn.setAgents(agents);
    // A save reads the daemon's lists again, whose scripted agent list is empty: list them again.
    const auto saveThenList = [&](ScheduleEditor &editor) {
        const QJsonObject params = saved(editor);
        conn.setAgents(agents);
        return params;
    };

    // No plan: no section, and the stored keys go back as they came.
    ScheduleEditor noPlan(schedule(QStringLiteral(R"("keys":{"ANTHROPIC_API_KEY":"fp:1"})")), QStringLiteral("box"), &conn);
    EXPECT_FALSE(noPlan.hasKeySection());
    EXPECT_EQ(saveThenList(noPlan).value("keys").toObject(), (QJsonObject{{"ANTHROPIC_API_KEY", "fp:1"}}));

    // A signed-in plan: the picker, on the server's default until the plan is picked.
    ScheduleEditor editor(schedule(QStringLiteral(R"("agent":"codex")")), QStringLiteral("box"), &conn);
    ASSERT_TRUE(editor.hasKeySection());
    EXPECT_TRUE(editor.keyPicker());
    EXPECT_EQ(editor.keyChoiceText(), QString());
    EXPECT_TRUE(editor.planFooter().isEmpty());
    editor.setKeyChoiceText(QStringLiteral("plan:chatgpt"));
    EXPECT_EQ(editor.keys(), (StringMap{{"OPENAI_API_KEY", "plan:chatgpt"}}));
    EXPECT_EQ(editor.planFooter(), QStringLiteral("Signed in on box. Each run uses your ChatGPT plan instead of an API key."));
    // Going back to the default removes the entry itself, so the save carries an empty object and
    // no blank value for the variable.
    editor.setKeyChoiceText(QString());
    EXPECT_EQ(saveThenList(editor).value("keys").toObject(), QJsonObject());

    // Not signed in but already chosen: the sign-in button with the footer; a sign-in that went
    // well picks the plan for the variable it was asked for.
    ScheduleEditor other(schedule(QStringLiteral(R"("agent":"other","keys":{"OPENAI_API_KEY":"plan:chatgpt"})")),
                         QStringLiteral("box"), &conn);
    EXPECT_FALSE(other.keyPicker());
    EXPECT_EQ(other.signInTitle(), QStringLiteral("Use your ChatGPT plan…"));
    EXPECT_FALSE(other.planFooter().isEmpty());
    EXPECT_EQ(other.keyVariable(), QStringLiteral("OPENAI_API_KEY")); // the plan replaces nothing named
    QSignalSpy asked(&other, &ScheduleEditor::signInRequested);
    other.signIn();
    ASSERT_EQ(asked.count(), 1);
    // The signal carries the agent's id, the variable and the plan's id, in that order;
    // planSignedIn() takes the last two back after the sign-in.
    EXPECT_EQ(asked.at(0), (QVariantList{"other", "OPENAI_API_KEY", "chatgpt"}));
    // The stored choice is cleared first; otherwise the check below would pass even if
    // planSignedIn() did nothing.
    other.setKeyChoiceText(QString());
    other.planSignedIn(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("chatgpt"));
    EXPECT_EQ(other.keys(), (StringMap{{"OPENAI_API_KEY", "plan:chatgpt"}}));

    // Picking an agent takes the server's key choices for it; one not listed has none. Filling
    // the form is no pick: the stored choices stay.
    Server withPlan = record;
    withPlan.storedKeyChoices = StringMap{{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("plan:chatgpt")}};
    app.saveServer(withPlan);
    ScheduleEditor picking(schedule(QStringLiteral(R"("keys":{"X":"y"})")), QStringLiteral("box"), &conn);
    EXPECT_EQ(picking.keys(), (StringMap{{"X", "y"}}));
    picking.pickAgent(QStringLiteral("codex"));
    // The picked agent's choices replace the old map as a whole: "X" came with the schedule for
    // claude and is not carried over to codex.
    EXPECT_EQ(picking.keys(), (StringMap{{"OPENAI_API_KEY", "plan:chatgpt"}}));
    picking.pickAgent(QStringLiteral("gone"));
    // "gone" is not in the agent list, so the choices and the section both vanish instead of
    // codex's staying behind.
    EXPECT_TRUE(picking.keys().isEmpty());
    EXPECT_FALSE(picking.hasKeySection());
}
