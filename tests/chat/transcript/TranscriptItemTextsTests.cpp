// The notice lines, switch texts, labels and text parts of the transcript item view, and the
// rules of the user's message blocks.

#include "TranscriptTestSupport.h"

#include "chat/transcript/TranscriptItemTexts.h"
#include "chat/transcript/UserMessageTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Checks the wording the transcript puts around messages: notices, agent switches, goals, repeats,
// forks and long user texts, along with the file paths in a message. Most functions under test
// turn plain values into a string or an empty optional, where empty means there is nothing to
// show. Numbers and times depend on the default locale, so a test either builds its expected text
// with that locale or runs in the fixture that fixes it. The helper wraps a notice kind in an item
// with a set id.
NoticeItem notice(NoticeItem::Kind kind)
{
    return NoticeItem{QStringLiteral("n1"), std::move(kind)};
}

// Makes a session with a single option, the model. Each choice pairs a stored value with the name
// shown, so "haiku" reads as "Haiku".
SessionInfo withModel(std::optional<QString> current)
{
    SessionInfo info;
    ConfigOption model;
    model.id = QStringLiteral("model");
    model.name = QStringLiteral("Model");
    model.category = QStringLiteral("model");
    model.type = QStringLiteral("select");
    model.options = QList<ConfigOption::Choice>{{QStringLiteral("opus"), QStringLiteral("Opus 4"), {}, {}},
                                                {QStringLiteral("haiku"), QStringLiteral("Haiku"), {}, {}}};
    // Without a current value the choices are still there, but none is selected; the switch text
    // then has to look elsewhere for a name.
    if (current)
        model.currentValue = JSONValue(*current);
    info.config = {model};
    return info;
}

// Fixes US English so that 1234 is written as "1,234" on any machine. The default locale belongs
// to the whole process, so it is set back to that of the system after each test, or later tests
// would inherit it.
class LocaleFixture : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST(TranscriptItemTexts, StopReasons)
{
    // A reason without a text of its own is shown after "Stopped:", with its underscores turned
    // into spaces. Known reasons match in exact case, so "Cancelled" takes this path too.
    const std::pair<const char *, const char *> cases[] = {
        {"cancelled", "Stopped"},
        {"max_tokens", "Stopped: the reply hit its length limit"},
        {"refusal", "The agent declined"},
        {"tool_use_limit", "Stopped: tool use limit"},
        {"Cancelled", "Stopped: Cancelled"},
    };
    for (const auto &[reason, text] : cases)
        EXPECT_EQ(stopText(QString::fromLatin1(reason)), QString::fromLatin1(text)) << reason;
}

TEST(TranscriptItemTexts, NoticeLinesAndTheNoticesThatHaveViewsOfTheirOwn)
{
    using S = NoticeLine::Style;
    // An empty line means that the notice is not drawn as a plain notice line.
    struct Case {
        NoticeItem::Kind kind;
        std::optional<NoticeLine> line;
    };
    const Case cases[] = {
        {NoticeItem::Stopped{QStringLiteral("cancelled")}, NoticeLine{"stop.circle", "Stopped", S::captionSecondary, false}},
        {NoticeItem::Error{QStringLiteral("It broke")},
         NoticeLine{"exclamationmark.triangle.fill", "It broke", S::calloutRed, false}},
        {NoticeItem::NeedsCredential{QStringLiteral("claude"), QStringLiteral("Sign in first")},
         NoticeLine{"key", "Sign in first", S::captionSecondary, false}},
        {NoticeItem::Moved{QStringLiteral("/srv/app")},
         NoticeLine{"folder", "Now working in /srv/app", S::captionSecondary, false}},
        {NoticeItem::AgentWarning{QStringLiteral("Slow")},
         NoticeLine{"exclamationmark.triangle", "Slow", S::captionSecondary, true}},
        {NoticeItem::Status{QStringLiteral("Compacted"), QStringLiteral("archivebox")},
         NoticeLine{"archivebox", "Compacted", S::captionSecondary, true}},
        {NoticeItem::KeysChanged{}, NoticeLine{"key", "API key changed", S::captionSecondary, false}},
        {NoticeItem::GoalContinues{},
         NoticeLine{"arrow.turn.down.right", "Continuing the goal\u2026", S::captionTertiary, false}},
        {NoticeItem::SwitchedAgent{QStringLiteral("Codex")}, std::nullopt},
        {NoticeItem::Forked{QStringLiteral("c0"), QString()}, std::nullopt},
        {NoticeItem::ConnectionRequest{QStringLiteral("r1"), QStringLiteral("why")}, std::nullopt},
        {NoticeItem::ConnectionsChanged{QStringLiteral("line"), {}}, std::nullopt},
        {NoticeItem::AgentOutdatedNotice{}, std::nullopt},
    };
    // The index of the variant is printed on failure, as the kind itself has no text to show.
    for (const Case &c : cases)
        EXPECT_EQ(noticeLine(notice(c.kind)), c.line) << c.kind.index();
}

TEST(TranscriptItemTexts, OnlyTheLatestSwitchNamesTheModel)
{
    const QString codex = QStringLiteral("Codex");
    EXPECT_EQ(switchText(codex, true, withModel(QStringLiteral("haiku")), QStringLiteral("Opus 4")),
              QStringLiteral("Switched to Codex \u00b7 Haiku"));
    // No current choice yet: the model chosen but not confirmed.
    EXPECT_EQ(switchText(codex, true, withModel(std::nullopt), QStringLiteral("Opus 4")),
              QStringLiteral("Switched to Codex \u00b7 Opus 4"));
    // With neither a current choice nor a chosen model, the text ends after the agent.
    EXPECT_EQ(switchText(codex, true, SessionInfo(), std::nullopt), QStringLiteral("Switched to Codex"));
    // An earlier switch leaves the model out even though both sources could name one.
    EXPECT_EQ(switchText(codex, false, withModel(QStringLiteral("haiku")), QStringLiteral("Opus 4")),
              QStringLiteral("Switched to Codex"));
}

TEST(TranscriptItemTexts, GoalLabels)
{
    EXPECT_EQ(goalLabel(std::nullopt), QStringLiteral("Goal"));
    // Only whole hours are written as hours: 120 minutes become "2h", but 90 stay "90m".
    EXPECT_EQ(goalLabel(120), QStringLiteral("Goal \u00b7 2h"));
    EXPECT_EQ(goalLabel(90), QStringLiteral("Goal \u00b7 90m"));
    EXPECT_EQ(goalLabel(30), QStringLiteral("Goal \u00b7 30m"));
}

TEST(TranscriptItemTexts, RepeatLabelShowsTheShortTimeInTheZone)
{
    const Date at = Date::fromQDateTime(QDateTime(QDate(2026, 5, 1), QTime(14, 5), Qt::UTC));
    // The zone lies 3,600 seconds east of UTC, so 14:05 becomes 15:05.
    const QString label = repeatLabel(at, QTimeZone(3600));
    // The time is formatted here by the default locale as well, so both 12-hour and 24-hour clocks
    // pass.
    EXPECT_EQ(label, QStringLiteral("Repeat \u00b7 ") + QLocale().toString(QTime(15, 5), QLocale::ShortFormat));
}

TEST(TranscriptItemTexts, TextPartsAreTypedThenPastedAndKeepTheirPositions)
{
    UserMessageItem message;
    // Only texts are counted for the ids, not the image: "typed" is 0, the empty text 1 and
    // "pasted" 2, hence "u2" below.
    message.content = {Content{Content::Text{QStringLiteral("typed")}},
                       Content{Content::Image{QStringLiteral("image/png"), QString()}}, Content{Content::Text{QString()}},
                       Content{Content::Text{QStringLiteral("pasted")}}};
    const auto parts = userTextParts(message);
    ASSERT_EQ(parts.size(), 2);
    // The first text counts as typed; the flag is set for the pasted one after it.
    EXPECT_EQ(parts[0], (UserTextPart{QStringLiteral("typed"), false, QStringLiteral("u0")}));
    // The empty part has no block but keeps its place among the text parts.
    EXPECT_EQ(parts[1], (UserTextPart{QStringLiteral("pasted"), true, QStringLiteral("u2")}));
}

TEST(TranscriptItemTexts, ForkedDividerNamesTheSourceChat)
{
    SessionInfo listed, archived;
    listed.id = QStringLiteral("other");
    listed.title = QStringLiteral("Other");
    archived.id = QStringLiteral("source");
    archived.title = QStringLiteral("Fix the login page");
    // The source is only in the second list, so the lookup must go on past the first.
    const auto source = forkSource(QStringLiteral("source"), {listed}, {archived});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->id, QStringLiteral("source"));
    EXPECT_EQ(forkedCaption(QString(), source), QStringLiteral("Forked from \u201cFix the login page\u201d"));
    // A title kept in the notice goes before the title the source chat has now.
    EXPECT_EQ(forkedCaption(QStringLiteral("Kept title"), source), QStringLiteral("Forked from \u201cKept title\u201d"));
    EXPECT_EQ(forkSource(QStringLiteral("gone"), {listed}, {archived}), std::nullopt);
    EXPECT_EQ(forkedCaption(QString(), std::nullopt), QStringLiteral("Forked from \u201canother chat\u201d"));
}

TEST_F(LocaleFixture, LongUserTexts)
{
    const QString forty = QStringList(40, QStringLiteral("x")).join(u'\n');
    EXPECT_FALSE(isLongUserText(forty));
    // The 41st line makes the text long; forty are still short.
    EXPECT_TRUE(isLongUserText(forty + QStringLiteral("\nx")));
    // Size is a limit of its own, whatever the number of lines: 6,000 bytes pass and 6,001 do not.
    // An "é" takes two bytes, so 3,001 of them make 6,002.
    EXPECT_FALSE(isLongUserText(QString(6000, u'a')));
    EXPECT_TRUE(isLongUserText(QString(6001, u'a')));
    // Bytes of UTF-8, not characters.
    EXPECT_TRUE(isLongUserText(QString(3001, QChar(0xE9))));
    // An empty text has no lines here, while any text without a line feed has one.
    EXPECT_EQ(userTextLineCount(QString()), 0);
    EXPECT_EQ(longUserTextLabel(QString(6001, u'a'), false), QStringLiteral("Long message \u00b7 1 lines"));
    // The flag chooses between "Pasted text" and "Long message"; the count is grouped by the
    // locale of the fixture.
    EXPECT_EQ(longUserTextLabel(QStringList(1234, QStringLiteral("l")).join(u'\n'), true),
              QStringLiteral("Pasted text \u00b7 1,234 lines"));
    // The preview keeps the first six lines, and the blank one counts among them.
    EXPECT_EQ(longUserTextPreview(QStringLiteral("1\n\n3\n4\n5\n6\n7\n8")), QStringLiteral("1\n\n3\n4\n5\n6"));
}

TEST(UserMessageTexts, DrivePathsBecomeServerPaths)
{
    // A drive path is a letter and a colon, followed by a slash, a backslash or the end. It gets a
    // slash in front and forward slashes throughout, and the letter keeps its case. "C:file" has
    // no separator after the colon and stays as it is, and a relative path even keeps its
    // backslash.
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\Users\\me\\a.txt", "/C:/Users/me/a.txt"},
        {"C:\\", "/C:/"},
        {"C:", "/C:/"},
        {"d:/work", "/d:/work"},
        {"/home/me/a.txt", "/home/me/a.txt"},
        {"C:file", "C:file"},
        {"relative\\path", "relative\\path"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(messageFileServerPath(QString::fromLatin1(path)), QString::fromLatin1(expected)) << path;
}
