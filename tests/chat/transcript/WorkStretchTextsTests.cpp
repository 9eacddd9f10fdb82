// What a folded stretch of agent work shows: summary, now line, counts, duration, pictures.

#include "TranscriptTestSupport.h"

#include "chat/transcript/DurationTexts.h"
#include "chat/transcript/WorkStretchTexts.h"

#include <gtest/gtest.h>

namespace {

// Checks the functions that put a stretch of work into words and numbers, mostly through tables
// whose rows pair an input with the expected text. The builders below make the items and draw on
// this shared counter for ids, so items in one stretch do not collide. The numbers depend on which
// tests ran before, so no test compares a generated id.
int nextId = 0;

// A call is finished unless told otherwise. Passing std::nullopt as the status makes one that is
// still running, and std::nullopt as the kind makes one of no known kind.
ToolCallItem call(std::optional<QString> kind, std::optional<QString> status = QStringLiteral("completed"),
                  QString title = QStringLiteral("do it"))
{
    ToolCallItem item;
    item.id = QStringLiteral("tool:call-%1").arg(++nextId);
    item.kind = std::move(kind);
    item.status = std::move(status);
    item.title = std::move(title);
    return item;
}

// The kind "think" together with this exact title is what makes a call count as a review; the
// output is where the judged action is read from.
ToolCallItem review(std::optional<QString> status = QStringLiteral("completed"), std::optional<QString> output = {})
{
    ToolCallItem item = call(QStringLiteral("think"), std::move(status), QStringLiteral("Guardian Review"));
    item.output = std::move(output);
    return item;
}

// Makes one diff per path and keeps repeats, so a.txt given twice is one call with two diffs. An
// empty list gives an edit without diffs, which can only be counted as a call.
ToolCallItem edit(QStringList paths)
{
    ToolCallItem item = call(QStringLiteral("edit"));
    for (const QString &path : paths)
        item.diffs.append(ToolCallItem::Diff{path, QString(), QStringLiteral("x"), std::nullopt});
    return item;
}

ThoughtItem thought()
{
    return ThoughtItem{QStringLiteral("th%1").arg(++nextId), QStringLiteral("hmm"), std::nullopt, std::nullopt};
}

NoticeItem warning()
{
    return NoticeItem{QStringLiteral("n%1").arg(++nextId), NoticeItem::AgentWarning{QStringLiteral("careful")}};
}

WorkStretch stretch(QList<TranscriptItem> items)
{
    return WorkStretch{std::move(items)};
}

const QString ellipsis = QStringLiteral("\u2026");

} // namespace

TEST(WorkStretchTexts, SummaryCountsEachCallOnceInItsOrder)
{
    // Edited files are counted by distinct path where there are diffs: a call without diffs beside
    // one that touches a and b gives 2, not 3. Only when no edit has a diff does each call count
    // as a file. Reviews, thoughts and warnings are left unsaid as soon as a command, search or
    // other tool can be named.
    const struct {
        const char *name;
        QList<TranscriptItem> items;
        // Only the first part begins with a capital. The parts keep a fixed order whatever the
        // order of the calls: the long case lists its calls from the unknown kind to the command,
        // and the text runs the other way.
        QString summary;
    } cases[] = {
        {"commands and one file edited twice",
         {call(QStringLiteral("execute")), call(QStringLiteral("execute")),
          edit({QStringLiteral("a.txt"), QStringLiteral("a.txt")})},
         QStringLiteral("Ran 2 commands, edited 1 file")},
        {"the set of paths wins over the call count",
         {edit({}), edit({QStringLiteral("a"), QStringLiteral("b")})},
         QStringLiteral("Edited 2 files")},
        {"edits without diffs count by call", {edit({}), edit({})}, QStringLiteral("Edited 2 files")},
        {"reviews only", {review(), review(), review()}, QStringLiteral("Reviewed 3 actions")},
        {"a review is not named beside a command", {review(), call(QStringLiteral("execute"))}, QStringLiteral("Ran 1 command")},
        {"think that is no review is another tool", {review(), call(QStringLiteral("think"))}, QStringLiteral("Used 1 tool")},
        {"one search", {call(QStringLiteral("search")), thought()}, QStringLiteral("Searched once")},
        {"two searches", {call(QStringLiteral("search")), call(QStringLiteral("search"))}, QStringLiteral("Searched 2 times")},
        {"every kind in the fixed order",
         {call(std::nullopt), call(QStringLiteral("move")), call(QStringLiteral("delete")), call(QStringLiteral("fetch")),
          call(QStringLiteral("fetch")), call(QStringLiteral("read")), call(QStringLiteral("execute"))},
         QStringLiteral("Ran 1 command, read 1 file, fetched 2 pages, deleted 1 file, moved 1 file, used 1 tool")},
        {"two thoughts", {thought(), thought()}, QStringLiteral("Thought")},
        {"warnings only", {warning(), warning()}, QStringLiteral("2 warnings")},
        {"one warning and a thought", {warning(), thought()}, QStringLiteral("Thought")},
        {"empty", {}, QStringLiteral("Thought")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(summary(stretch(c.items)), c.summary) << c.name;

    // With no first item to take an id from, an empty stretch still has one of its own.
    EXPECT_EQ(stretch({}).id(), QStringLiteral("work"));
    EXPECT_EQ(summary(stretch({warning()})), QStringLiteral("1 warning"));
}

TEST(WorkStretchTexts, ActivityAndNowLines)
{
    // The backticks around the title go, and a command gets "Running" in front; the read below
    // keeps its title as it is.
    ToolCallItem tests = call(QStringLiteral("execute"), std::nullopt, QStringLiteral("`npm test`"));
    EXPECT_EQ(activityText(tests), QStringLiteral("Running npm test") + ellipsis);
    // The title is a \` b` once C++ has read the literal. The escaped backtick stays as a plain
    // one and the bare one is dropped.
    EXPECT_EQ(activityText(call(QStringLiteral("read"), std::nullopt, QStringLiteral("a \\` b`"))),
              QStringLiteral("a ` b") + ellipsis);
    // A title of nothing but white space counts as none, so a general word takes its place.
    EXPECT_EQ(activityText(call(QStringLiteral("edit"), std::nullopt, QStringLiteral(" \n\t"))),
              QStringLiteral("Working") + ellipsis);
    // A review is named by what it judges: the Action line is picked out of the output and loses
    // its leading "shell exec". Without such a line only the verb is left.
    EXPECT_EQ(activityText(review(std::nullopt, QStringLiteral("Thinking\n\nAction: shell exec rm -rf build\n"))),
              QStringLiteral("Reviewing rm -rf build") + ellipsis);
    EXPECT_EQ(activityText(review(std::nullopt, QStringLiteral("no action here"))), QStringLiteral("Reviewing") + ellipsis);

    // The last call still running speaks, however many ended after it.
    ToolCallItem running = call(QStringLiteral("read"), std::nullopt, QStringLiteral("Read a.txt"));
    EXPECT_EQ(nowText(stretch({running, call(QStringLiteral("execute"))})), QStringLiteral("Read a.txt") + ellipsis);
    // No call is running and the last item is a thought, so the agent is thinking. With an ended
    // call last, as below, there is nothing to say, and "failed" counts as ended.
    EXPECT_EQ(nowText(stretch({call(QStringLiteral("execute")), thought()})), QStringLiteral("Thinking") + ellipsis);
    EXPECT_EQ(nowText(stretch({thought(), call(QStringLiteral("execute"), QStringLiteral("failed"))})), std::nullopt);
}

TEST(WorkStretchTexts, GuardianReviewsAndTheActionTheyJudge)
{
    // Neither the kind nor the title fits a review here, so the id alone has to decide. The last
    // check shows that the title is matched with its capitals.
    ToolCallItem byId = call(QStringLiteral("other"));
    byId.id = QStringLiteral("tool:guardian_assessment:42");
    EXPECT_TRUE(isGuardianReview(byId));
    EXPECT_TRUE(isGuardianReview(review()));
    EXPECT_FALSE(isGuardianReview(call(QStringLiteral("think"), QStringLiteral("completed"), QStringLiteral("guardian review"))));

    // "shell" is dropped before "exec", so "shell exec ls" leaves "ls" while "exec shell ls" loses
    // only its first word. The first Action line counts even when nothing follows it, which is an
    // empty action and not a missing one. The line has to start at the margin.
    const struct {
        std::optional<QString> output;
        std::optional<QString> action;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("Action: shell exec ls"), QStringLiteral("ls")},
        {QStringLiteral("Action: exec shell ls"), QStringLiteral("shell ls")},
        {QStringLiteral("x\nAction: \nAction: two"), QString()},
        {QStringLiteral(" Action: indented"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reviewedAction(review(QStringLiteral("completed"), c.output)), c.action)
            << c.output.value_or("none").toStdString();
}

TEST(WorkStretchTexts, FailedDeniedDurationAndPictures)
{
    ToolCallItem failedCall = call(QStringLiteral("execute"), QStringLiteral("failed"));
    failedCall.at = Date::fromReference(100);
    failedCall.updatedAt = Date::fromReference(160.5);
    failedCall.images = {ChatPicture{QStringLiteral("image/png"), ChatPicture::Base64{QStringLiteral("AA")}}};
    ThoughtItem early = thought();
    early.at = Date::fromReference(99);
    ToolCallItem later = call(QStringLiteral("read"), std::nullopt);
    later.images = {ChatPicture{QStringLiteral("image/jpeg"), ChatPicture::Base64{QStringLiteral("BB")}}};
    const WorkStretch work = stretch({early, failedCall, review(QStringLiteral("failed")), later, warning()});

    // Two items have failed, but a failed review is a denial: it adds to deniedCount and not to
    // failedCount.
    EXPECT_EQ(failedCount(work), 1);
    EXPECT_EQ(deniedCount(work), 1);
    // From the earliest start, the thought at 99, to the latest end, the call at 160.5. The items
    // without times do not matter.
    EXPECT_EQ(duration(work), 61.5);
    // Pictures come in the order of the calls, from failed and running ones alike.
    ASSERT_EQ(images(work).size(), 2);
    EXPECT_EQ(images(work)[1].mimeType, QStringLiteral("image/jpeg"));

    ToolCallItem quick = call(QStringLiteral("read"));
    quick.at = Date::fromReference(10);
    quick.updatedAt = Date::fromReference(10.6);
    // 0.6 seconds is too short to be shown; after the reset below there is no end to measure to.
    EXPECT_EQ(duration(stretch({quick})), std::nullopt);
    quick.updatedAt.reset();
    EXPECT_EQ(duration(stretch({quick})), std::nullopt);
}

TEST(DurationTexts, SecondsMinutesAndHours)
{
    // Seconds are rounded first, so 59.5 becomes 60 and reads "1m". Minutes drop a zero rest,
    // while hours keep it, as in "1h 0m". From an hour on seconds are cut: 8130 is 2h 15m 30s and
    // reads "2h 15m".
    const struct {
        double seconds;
        const char *text;
    } cases[] = {{0, "0s"},      {45, "45s"},       {59.4, "59s"},   {59.5, "1m"},    {60, "1m"},
                 {125, "2m 5s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {3725, "1h 2m"}, {8130, "2h 15m"}};
    for (const auto &c : cases)
        EXPECT_EQ(durationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;

    // Takes minutes, not seconds. Only whole hours are written as hours, so 90 stays "90m".
    EXPECT_EQ(shortDuration(15), QStringLiteral("15m"));
    EXPECT_EQ(shortDuration(60), QStringLiteral("1h"));
    EXPECT_EQ(shortDuration(90), QStringLiteral("90m"));
    EXPECT_EQ(shortDuration(120), QStringLiteral("2h"));
    EXPECT_EQ(shortDuration(480), QStringLiteral("8h"));
}
