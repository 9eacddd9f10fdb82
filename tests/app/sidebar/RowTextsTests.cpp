// The texts and marks of the sidebar's rows: checked-ago and relative times, chat rows, schedule
// rows, items and sheet identities.

#include "SidebarWorld.h"

#include "app/model/SidebarSheet.h"
#include "app/sidebar/CheckedAgo.h"
#include "app/sidebar/DisplayNames.h"
#include "app/sidebar/RelativeTime.h"
#include "app/sidebar/ScheduleRowContent.h"
#include "app/sidebar/SessionRowContent.h"
#include "app/sidebar/SidebarItem.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace sidebar_test;

namespace {

// Compares the sidebar's row texts and marks with exact strings, from values built in memory.
// Everything that depends on time is measured from this one fixed instant, which is passed in as
// an argument, so the results don't shift with the real clock. The small builders further down
// make plain records, and the tests copy them and change a field or two, so a wrong result points
// at the field that changed. The display name test also touches the process environment, which it
// has to put back in order.
const Date now = Date::fromReference(800000000.0);

TEST(CheckedAgo, MinutesHoursAndDaysInBothForms)
{
    // secondsAgo counts backwards from now, so a negative value is a check time that lies ahead,
    // and nullopt is a server that has not been checked at all.
    struct Case {
        std::optional<double> secondsAgo;
        const char *shortForm;
        const char *longForm;
    };
    // The rows sit on both sides of each change of unit, and units round down: 59 * 60 + 59 is
    // 3599 seconds and still 59 minutes, 119 minutes are 1 hour, 1439 minutes are 23 hours, and
    // 1440 make the first day.
    const Case cases[] = {
        {std::nullopt, "Not checked yet", "Not checked yet"},
        {59, "Checked just now", "Checked just now"},
        {-300, "Checked just now", "Checked just now"},
        {60, "Checked 1 min ago", "Checked 1 minute ago"},
        {59 * 60 + 59, "Checked 59 min ago", "Checked 59 minutes ago"},
        {60 * 60, "Checked 1 hr ago", "Checked 1 hour ago"},
        {119 * 60, "Checked 1 hr ago", "Checked 1 hour ago"},
        {120 * 60, "Checked 2 hr ago", "Checked 2 hours ago"},
        {1439 * 60, "Checked 23 hr ago", "Checked 23 hours ago"},
        {1440 * 60, "Checked 1 d ago", "Checked 1 day ago"},
        {2880 * 60, "Checked 2 d ago", "Checked 2 days ago"},
    };
    for (const Case &c : cases) {
        // The optional is only dereferenced when it holds a value; an empty one is passed on as
        // "no check time".
        const auto checked = c.secondsAgo ? std::optional<Date>(now.addingSeconds(-*c.secondsAgo)) : std::nullopt;
        EXPECT_EQ(checkedAgoText(checked, now, false), QString::fromUtf8(c.shortForm));
        // The last argument selects the long form. It spells the unit out and needs a plural, so 1
        // minute and 59 minutes both have a row above.
        EXPECT_EQ(checkedAgoText(checked, now, true), QString::fromUtf8(c.longForm));
    }
}

TEST(RelativeTime, RowTimeIsNowWithinAMinuteAndNeverAhead)
{
    // Times ahead of now stay "now" however far off they are, as -600 shows. The larger units
    // round down too: 15 days are 2 weeks and a day, 65 days a little over 2 months, 800 days a
    // little over 2 years.
    const struct {
        double secondsAgo;
        const char *text;
    } cases[] = {
        {59, "now"},           {-59, "now"},           {-600, "now"},           {61, "1m ago"},          {3600 * 3 + 5, "3h ago"},
        {86400 * 2, "2d ago"}, {86400 * 15, "2w ago"}, {86400 * 65, "2mo ago"}, {86400 * 800, "2y ago"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rowTimeText(now.addingSeconds(-c.secondsAgo), now), QString::fromUtf8(c.text)) << c.secondsAgo;
}

TEST(RelativeTime, NamedTimesSayTomorrowAndYesterday)
{
    // Unlike the row time, the named form keeps past and future apart, so both directions are
    // tried. Only a gap of less than a minute reads as "now".
    EXPECT_EQ(namedRelativeTime(now.addingSeconds(20), now), QStringLiteral("now"));
    EXPECT_EQ(namedRelativeTime(now.addingSeconds(60), now), QStringLiteral("in 1 minute"));
    // 310 seconds are 5 minutes and 10 seconds; the remainder is dropped.
    EXPECT_EQ(namedRelativeTime(now.addingSeconds(5 * 60 + 10), now), QStringLiteral("in 5 minutes"));
    EXPECT_EQ(namedRelativeTime(now.addingSeconds(2 * 3600), now), QStringLiteral("in 2 hours"));
    // 30 hours are one whole day and a rest, so the day's name replaces a count of hours. The same
    // gap backwards gives "yesterday", and 8 days back give one week, "last week".
    EXPECT_EQ(namedRelativeTime(now.addingSeconds(30 * 3600), now), QStringLiteral("tomorrow"));
    EXPECT_EQ(namedRelativeTime(now.addingSeconds(-30 * 3600), now), QStringLiteral("yesterday"));
    EXPECT_EQ(namedRelativeTime(now.addingSeconds(3 * 86400), now), QStringLiteral("in 3 days"));
    EXPECT_EQ(namedRelativeTime(now.addingSeconds(-8 * 86400), now), QStringLiteral("last week"));
}

// With the defaults the schedule has neither a last result nor a next run, so a test passes only
// the part it is about.
ScheduleInfo schedule(bool enabled, std::optional<QString> lastResult = std::nullopt, std::optional<Date> next = std::nullopt)
{
    ScheduleInfo s;
    s.name = QStringLiteral("Nightly tests");
    s.every.value = ScheduleEvery::Daily{QStringLiteral("02:30")};
    s.enabled = enabled;
    s.lastResult = std::move(lastResult);
    s.nextRunAt = next;
    return s;
}

TEST(ScheduleRow, FailureFirstThenPausedOrNext)
{
    // The expected summary comes from the record itself, so this test fixes how a subtitle is put
    // together and leaves the wording of the daily rule free to change.
    const QString summary = schedule(true).every.summary();
    // A paused schedule whose last run failed shows the failure, with the pause mark.
    const ScheduleInfo pausedFailed = schedule(false, QStringLiteral("failed: exit 2"));
    EXPECT_TRUE(ScheduleRowContent::failed(pausedFailed));
    EXPECT_EQ(ScheduleRowContent::subtitle(pausedFailed, now), QStringLiteral("Last run failed: exit 2"));
    // Symbol and subtitle are decided separately: the failure takes over the text, while the
    // symbol still tells that the schedule is paused.
    EXPECT_EQ(ScheduleRowContent::symbol(pausedFailed), QStringLiteral("pause.circle"));
    // "Failed" with a capital is no failure here, and other results are not shown.
    const ScheduleInfo capital = schedule(true, QStringLiteral("Failed"));
    EXPECT_FALSE(ScheduleRowContent::failed(capital));
    EXPECT_EQ(ScheduleRowContent::subtitle(capital, now), summary);
    EXPECT_EQ(ScheduleRowContent::symbol(capital), QStringLiteral("clock.arrow.circlepath"));
    // A result that is no failure leaves the subtitle to the pause, which goes in front of the
    // summary.
    EXPECT_EQ(ScheduleRowContent::subtitle(schedule(false, QStringLiteral("ok")), now), QStringLiteral("Paused · ") + summary);
    // The next run goes after the summary and uses the named relative time, in which 30 hours
    // ahead is "tomorrow".
    EXPECT_EQ(ScheduleRowContent::subtitle(schedule(true, std::nullopt, now.addingSeconds(30 * 3600)), now),
              summary + QStringLiteral(" · next tomorrow"));
}

// The agent is left as chat() sets it; the help texts below count on it reading "Claude".
SessionInfo info(SessionStatus status)
{
    return chat(QStringLiteral("c"), QStringLiteral("Fix the build"), status, 0);
}

GoalState goal(GoalPhase phase)
{
    GoalState g;
    g.text = QStringLiteral("ship");
    g.state = phase;
    return g;
}

// The current value need not be one of the two choices, which is how the help text test makes a
// model that can't be named. Choices pair an id with a label, "opus" with "Opus", and the help
// shows the label.
ConfigOption modelOption(const QString &current)
{
    ConfigOption option;
    option.id = QStringLiteral("model");
    option.name = QStringLiteral("Model");
    option.type = QStringLiteral("select");
    option.currentValue = JSONValue::fromJson(QJsonValue(current));
    option.options = QList<ConfigOption::Choice>{{QStringLiteral("opus"), QStringLiteral("Opus"), {}, {}},
                                                 {QStringLiteral("haiku"), QStringLiteral("Haiku"), {}, {}}};
    return option;
}

TEST(SessionRow, StatusMarksInTheirOrder)
{
    // One row per rule. Later sessions are often copies of earlier ones with one more field set,
    // so a pair of rows shows which of two conditions wins.
    struct Case {
        SessionInfo session;
        const char *symbol;
        const char *color;
        bool pulsing;
    };
    QList<Case> cases;
    cases << Case{info(SessionStatus::error), "exclamationmark.octagon.fill", "red", false};
    SessionInfo question = info(SessionStatus::needsApproval);
    question.pendingQuestions = 2;
    cases << Case{question, "questionmark.bubble.fill", "orange", false};
    // With an approval pending as well, the hand wins.
    SessionInfo both = question;
    both.pendingApprovals = 1;
    cases << Case{both, "hand.raised.fill", "orange", false};
    // The status alone is enough for the hand; no pending count has to be set.
    cases << Case{info(SessionStatus::needsApproval), "hand.raised.fill", "orange", false};
    SessionInfo workingGoal = info(SessionStatus::working);
    workingGoal.goal = goal(GoalPhase::running);
    cases << Case{workingGoal, "flag.fill", "tint", true};
    // A finished goal no longer earns the flag, so the working chat falls back to the filled
    // bubble, still pulsing.
    SessionInfo workingDone = info(SessionStatus::working);
    workingDone.goal = goal(GoalPhase::complete);
    cases << Case{workingDone, "bubble.left.fill", "tint", true};
    // A blocked goal gives no flag either; the idle chat keeps its outlined bubble.
    SessionInfo idleBlocked = info(SessionStatus::idle);
    idleBlocked.goal = goal(GoalPhase::blocked);
    cases << Case{idleBlocked, "bubble.left", "tint", false};
    // Same blocked goal, now unread: the bubble is filled but doesn't pulse, since pulsing belongs
    // to the working rows.
    SessionInfo unread = idleBlocked;
    unread.unread = true;
    cases << Case{unread, "bubble.left.fill", "tint", false};
    // The running goal shows even on a closed session, as an outlined flag at rest instead of the
    // filled, pulsing one of a working chat.
    SessionInfo idleGoal = info(SessionStatus::closed);
    idleGoal.goal = goal(GoalPhase::running);
    cases << Case{idleGoal, "flag", "tint", false};
    for (const Case &c : cases) {
        const SessionStatusMark mark = SessionRowContent::statusMark(c.session);
        EXPECT_EQ(mark.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(mark.color, QString::fromLatin1(c.color));
        EXPECT_EQ(mark.pulsing, c.pulsing) << c.symbol;
    }
    // An unread chat's mark is labelled; a read idle one is hidden from accessibility.
    EXPECT_EQ(SessionRowContent::statusMark(unread).accessibilityLabel, QStringLiteral("Unread"));
    EXPECT_TRUE(SessionRowContent::statusMark(info(SessionStatus::idle)).accessibilityLabel.isEmpty());
}

TEST(SessionRow, HelpTextNamesAgentModelAndWhatItWaitsFor)
{
    SessionInfo failed = info(SessionStatus::error);
    failed.config = {modelOption(QStringLiteral("opus"))};
    EXPECT_EQ(SessionRowContent{failed}.helpText(), QStringLiteral("Claude · Opus · Error"));
    // Idle adds no word of its own, so the text ends after the model.
    SessionInfo idle = failed;
    idle.status = SessionStatus::idle;
    EXPECT_EQ(SessionRowContent{idle}.helpText(), QStringLiteral("Claude · Opus"));
    // A current value that matches no choice names no model.
    SessionInfo unknownModel = idle;
    unknownModel.config = {modelOption(QStringLiteral("sonnet"))};
    EXPECT_EQ(SessionRowContent{unknownModel}.helpText(), QStringLiteral("Claude"));
    SessionInfo plain = info(SessionStatus::idle);
    // An agent name of several words gets a capital on each of them, and without a model option no
    // model part appears.
    plain.agent = QStringLiteral("qwen code");
    EXPECT_EQ(SessionRowContent{plain}.helpText(), QStringLiteral("Qwen Code"));
    // Approvals and questions both pending: the help says the question.
    SessionInfo both = info(SessionStatus::needsApproval);
    both.pendingApprovals = 1;
    both.pendingQuestions = 2;
    EXPECT_EQ(SessionRowContent{both}.helpText(), QStringLiteral("Claude · Question for you"));
    SessionInfo approval = info(SessionStatus::needsApproval);
    EXPECT_EQ(SessionRowContent{approval}.helpText(), QStringLiteral("Claude · Needs approval"));
    // The goal is named here although the mark gives a blocked goal no sign.
    SessionInfo blocked = info(SessionStatus::idle);
    blocked.goal = goal(GoalPhase::blocked);
    EXPECT_EQ(SessionRowContent{blocked}.helpText(), QStringLiteral("Claude · Goal blocked"));
}

TEST(SessionRow, TitleBoldWrenAndEquality)
{
    SessionInfo untitled = info(SessionStatus::idle);
    untitled.title.reset();
    SessionRowContent row{untitled};
    EXPECT_EQ(row.title(), QStringLiteral("New chat"));
    EXPECT_FALSE(row.bold());
    row.session.unread = true;
    EXPECT_TRUE(row.bold());
    // Wrens need a server to be drawn for; plain icons never draw one.
    EXPECT_FALSE(row.showsWren());
    // A default server will do: what counts is that one is present, not what it says.
    row.server = Server{};
    EXPECT_TRUE(row.showsWren());
    row.chatIcons = ChatIconStyle::plain;
    EXPECT_FALSE(row.showsWren());
    // The fold takes part by its value.
    SessionRowContent a{untitled, std::nullopt, true};
    SessionRowContent b{untitled, std::nullopt, true};
    EXPECT_EQ(a, b);
    // The fold is optional, so a true one must differ both from false and from none at all.
    b.fold = false;
    EXPECT_NE(a, b);
    b.fold.reset();
    EXPECT_NE(a, b);
}

TEST(SidebarItems, KeysAndHashesSeparateKindsAndServers)
{
    // The ids are reused on purpose. Two servers each have a chat "a", one of them also a terminal
    // "a", and the files, browser and forward items share the same pair of ids, so only the kind
    // or the server can tell them apart.
    const QUuid one = QUuid::createUuid(), two = QUuid::createUuid();
    const QList<SidebarItem> items{
        SidebarItem::server(one),
        SidebarItem::server(two),
        SidebarItem::session({one, QStringLiteral("a")}),
        SidebarItem::session({two, QStringLiteral("a")}),
        SidebarItem::terminal({one, QStringLiteral("a")}),
        SidebarItem::draft(),
        SidebarItem::files({one, two}),
        SidebarItem::browser({one, two}),
        SidebarItem::forward({one, two}),
        SidebarItem::page(AppModel::Page::keys),
        SidebarItem::page(AppModel::Page::servers),
    };
    QSet<QString> keys;
    QSet<SidebarItem> set;
    for (const SidebarItem &item : items) {
        keys.insert(item.key());
        set.insert(item);
    }
    // The sizes match only if no two items gave the same key. The second set does the same for
    // equality and hash; it drops equal items only, so two unequal items that share a hash still
    // pass.
    EXPECT_EQ(keys.size(), items.size());
    EXPECT_EQ(set.size(), items.size());
    EXPECT_EQ(SidebarItem::session({one, QStringLiteral("a")}), SidebarItem::session({one, QStringLiteral("a")}));
    EXPECT_EQ(SidebarItem::page(AppModel::Page::keys).key(), QStringLiteral("page:keys"));
}

TEST(SidebarSheets, IdentityNamesKindServerAndKey)
{
    Server server;
    // The id is written in lower case here and expected in upper case below, so the sheet identity
    // must not depend on how the text was typed.
    server.id = QUuid(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    ManagedKey key;
    key.fingerprint = QStringLiteral("SHA256:abc");
    EXPECT_EQ(SidebarSheet::copyKey(server, key).id(),
              QStringLiteral("copy-key-E621E1F8-C36C-495A-93FC-0C247A3E6E5F-SHA256:abc"));
    EXPECT_EQ(SidebarSheet::of(SidebarSheet::Kind::color, server).id(),
              QStringLiteral("color-E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(SidebarSheet::of(SidebarSheet::Kind::setUp, server).id(),
              QStringLiteral("setup-E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // One kind for one server is one sheet, whatever else its record says.
    Server renamed = server;
    renamed.name = QStringLiteral("other");
    EXPECT_EQ(SidebarSheet::logIn(server).id(), SidebarSheet::logIn(renamed).id());
}

TEST(DisplayNames, AppNameFromTheEnvironmentOrVantle)
{
    // Cleared first, because the environment the tests are started in may already set it.
    qunsetenv("VANTLE_DISPLAY_NAME");
    EXPECT_EQ(appDisplayName(), QStringLiteral("Vantle"));
    qputenv("VANTLE_DISPLAY_NAME", "Vantle Beta");
    EXPECT_EQ(appDisplayName(), QStringLiteral("Vantle Beta"));
    // Cleared again, or the changed name would reach whatever runs later in this process.
    qunsetenv("VANTLE_DISPLAY_NAME");
    EXPECT_EQ(agentDisplayName(QStringLiteral("gemini")), QStringLiteral("Gemini"));
    EXPECT_EQ(agentDisplayName(QString()), QString());
}

} // namespace
