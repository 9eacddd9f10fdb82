// Transcript items, tool call merging and notice texts.

#include "ChatTestSupport.h"

#include "chat/session/NoticeTexts.h"
#include "chat/session/SessionState.h"
#include "chat/session/TranscriptRow.h"

#include <gtest/gtest.h>

using namespace chat_test;

// pictures() walks the content and yields an entry for each image part, skipping text. Where an
// image has no data, the entry points to the message's seq instead, so that the picture can still
// be found through its event.
TEST(TranscriptItem, PicturesReferToTheEventWhenTheDataWasLeftOut)
{
    UserMessageItem message;
    message.id = QStringLiteral("42");
    // One text, one image without data and one with data: the text gives no picture, so two are
    // expected, in content order.
    message.content = {text(QStringLiteral("look")), image(QString()), image(QStringLiteral("QUJD"))};
    message.seq = 42;
    const auto pictures = message.pictures();
    // An ASSERT rather than an EXPECT, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures[0].source, ChatPicture::Source(ChatPicture::Omitted{42}));
    EXPECT_EQ(pictures[1].source, ChatPicture::Source(ChatPicture::Base64{QStringLiteral("QUJD")}));

    // Without a seq there is no event to refer to, so the same image falls back to a Base64 source
    // that holds its empty data.
    message.seq.reset();
    EXPECT_EQ(message.pictures()[0].source, ChatPicture::Source(ChatPicture::Base64{QString()}));
}

// scalarText() passes strings through, turns booleans into "on" and "off" and writes numbers with
// a decimal part even when they are whole, so 3.0 stays "3.0". Arrays, objects and null have no
// scalar text and give nullopt, which callers must tell apart from a text.
TEST(TranscriptItem, ScalarTextsOfJsonValues)
{
    const struct {
        JSONValue value;
        std::optional<QString> text;
    } cases[] = {
        {JSONValue(QStringLiteral("ls -la")), QStringLiteral("ls -la")},
        {JSONValue(true), QStringLiteral("on")},
        {JSONValue(false), QStringLiteral("off")},
        {JSONValue(3.0), QStringLiteral("3.0")},
        {JSONValue(1000000.0), QStringLiteral("1000000.0")},
        {JSONValue(0.5), QStringLiteral("0.5")},
        {JSONValue(-2.25), QStringLiteral("-2.25")},
        {JSONValue(JSONValue::Array{JSONValue(QStringLiteral("a"))}), std::nullopt},
        {JSONValue(JSONValue::Object{}), std::nullopt},
        {JSONValue(), std::nullopt},
    };
    // The label printed on failure is the expected text; the rows that expect nullopt all print
    // "none".
    for (const auto &c : cases)
        EXPECT_EQ(scalarText(c.value), c.text) << c.text.value_or(QStringLiteral("none")).toStdString();
}

// Covers two lookups on an approval: the description taken out of the raw input, and the option
// that belongs to the stored option ID.
TEST(TranscriptItem, ApprovalInputDescriptionAndChosenOption)
{
    // Builds a fresh item for each input with nothing else set, so the description can come only
    // from rawInput.
    const auto withInput = [](std::optional<JSONValue> input) {
        ApprovalItem item;
        item.request.rawInput = std::move(input);
        return item.inputDescription();
    };
    // Wraps a value under the "description" key, the place where inputDescription() looks.
    const auto object = [](JSONValue description) {
        return JSONValue(JSONValue::Object{{QStringLiteral("description"), description}});
    };
    // The value under the key follows the scalar rules tested above: true reads "on", 3.0 reads
    // "3.0", and an array gives no description.
    EXPECT_EQ(withInput(object(JSONValue(true))), QStringLiteral("on"));
    EXPECT_EQ(withInput(object(JSONValue(3.0))), QStringLiteral("3.0"));
    EXPECT_EQ(withInput(object(JSONValue(JSONValue::Array{JSONValue(QStringLiteral("a"))}))), std::nullopt);
    // A bare string is not an object, so it has no description even though its text equals the
    // key.
    EXPECT_EQ(withInput(JSONValue(QStringLiteral("description"))), std::nullopt);
    EXPECT_EQ(withInput(std::nullopt), std::nullopt);

    ApprovalItem item;
    item.request.options = {ApprovalOption{QStringLiteral("allow"), QStringLiteral("Allow"), QStringLiteral("allow_once")}};
    // chosenOption() searches the offered options by ID. No stored ID and an ID that was not
    // offered ("deny") both give nullopt, so a caller can't tell these two apart by this result.
    EXPECT_EQ(item.chosenOption(), std::nullopt);
    item.chosenOptionID = QStringLiteral("deny");
    EXPECT_EQ(item.chosenOption(), std::nullopt);
    item.chosenOptionID = QStringLiteral("allow");
    EXPECT_EQ(item.chosenOption()->name, QStringLiteral("Allow"));
}

// Items are compared and hashed by their contents and not just by id: a changed text or another
// kind of notice under the same id must count as a different item.
TEST(TranscriptItem, EqualityHashingAndWork)
{
    const TranscriptItem a = AgentMessageItem{QStringLiteral("5"), QStringLiteral("Hello"), eventTime(5)};
    const TranscriptItem longer = AgentMessageItem{QStringLiteral("5"), QStringLiteral("Hello there"), eventTime(5)};
    EXPECT_NE(a, longer);
    // Unequal values may share a hash in general, so this check holds for these fixed values. It
    // fails if the text no longer takes part in the hash.
    EXPECT_NE(qHash(a), qHash(longer));
    // An item built afresh from equal parts must hash the same, as Qt's hash containers require of
    // equal keys.
    EXPECT_EQ(qHash(a), qHash(TranscriptItem(AgentMessageItem{QStringLiteral("5"), QStringLiteral("Hello"), eventTime(5)})));

    // Both notices have id "7", so the difference must come from which kind they hold.
    const TranscriptItem keys = NoticeItem{QStringLiteral("7"), NoticeItem::KeysChanged{}};
    const TranscriptItem goal = NoticeItem{QStringLiteral("7"), NoticeItem::GoalContinues{}};
    EXPECT_NE(keys, goal);
    EXPECT_NE(qHash(keys), qHash(goal));

    // A thought and an agent message with the same id and text differ by their case.
    EXPECT_NE(qHash(TranscriptItem(ThoughtItem{QStringLiteral("5"), QStringLiteral("Hello"), {}, {}})), qHash(a));

    // For notices, isWork() depends on the kind: an agent warning counts as work, an error does
    // not. Thoughts and tool calls count as work too, while an agent message does not.
    EXPECT_TRUE(TranscriptItem(NoticeItem{QStringLiteral("1"), NoticeItem::AgentWarning{QStringLiteral("w")}}).isWork());
    EXPECT_FALSE(TranscriptItem(NoticeItem{QStringLiteral("1"), NoticeItem::Error{QStringLiteral("e")}}).isWork());
    EXPECT_TRUE(TranscriptItem(ThoughtItem{}).isWork());
    EXPECT_TRUE(TranscriptItem(ToolCallItem{}).isWork());
    EXPECT_FALSE(a.isWork());
}

// A row takes its id from what it holds: a single item lends its own id and a work stretch that of
// its first item. A stretch therefore keeps its id while further items are added at its end.
TEST(TranscriptRow, Identities)
{
    const TranscriptItem first = ThoughtItem{QStringLiteral("3"), QStringLiteral("hm"), {}, {}};
    const TranscriptItem second = toolItem(QStringLiteral("tool:a"));
    EXPECT_EQ(TranscriptRow::item(first).id(), QStringLiteral("3"));
    EXPECT_EQ(TranscriptRow::work(WorkStretch{{first, second}}).id(), QStringLiteral("3"));
    // An empty stretch has no first item to borrow from, so it falls back to the fixed id "work".
    EXPECT_EQ(TranscriptRow::work(WorkStretch{}).id(), QStringLiteral("work"));
    // Both rows have the id "3", yet they are unequal: equality also looks at whether a row is an
    // item or a stretch.
    EXPECT_NE(TranscriptRow::item(first), TranscriptRow::work(WorkStretch{{first}}));
}

// ---- Tool call merging ----

namespace {
ToolContent toolText(const QString &t)
{
    return ToolContent{ToolContent::Text{t}};
}
// Passing empty data makes an image whose bytes were left out of the event; merging then records
// the event's seq as its source.
ToolContent toolImage(const QString &data)
{
    return ToolContent{ToolContent::Image{QStringLiteral("image/png"), data}};
}
// The old and new texts are fixed because the tests look only at how a diff gets its first line
// from its path.
ToolContent toolDiff(const QString &path)
{
    return ToolContent{ToolContent::Diff{path, QStringLiteral("old"), QStringLiteral("new")}};
}
// A location without a line still names the path, but it offers no line number for a diff.
ToolCallFields::Location location(const QString &path, std::optional<qint64> line)
{
    return ToolCallFields::Location{path, line};
}
} // namespace

// One item takes in four events, with seq 10 to 13, and keeps its state between them. The steps
// build on each other, so their order matters.
TEST(ToolCallMerging, FieldsMergeAsTheyArrive)
{
    ToolCallItem item;
    auto first = toolFields(QStringLiteral("a"));
    first.kind = QStringLiteral("execute");
    // The description inside the raw input becomes the item's detail, "List files".
    first.rawInput = JSONValue(JSONValue::Object{{QStringLiteral("description"), JSONValue(QStringLiteral("List files"))}});
    // Content is sorted by type: the two texts are joined with a line feed into the output
    // "one\ntwo", and the diff goes to the diffs.
    first.content = QList<ToolContent>{toolText(QStringLiteral("one")), toolText(QStringLiteral("two")),
                                       toolDiff(QStringLiteral("/a.txt"))};
    // Only a location with a line is remembered, so /b.txt leaves no entry in item.locations while
    // /a.txt is stored with 12.
    first.locations = QList<ToolCallFields::Location>{location(QStringLiteral("/a.txt"), 12),
                                                      location(QStringLiteral("/b.txt"), std::nullopt)};
    SessionState::mergeToolCall(item, first, 10);
    EXPECT_EQ(item.title, QString()); // a first event without title leaves it empty
    EXPECT_EQ(item.kind, QStringLiteral("execute"));
    EXPECT_EQ(item.detail, QStringLiteral("List files"));
    EXPECT_EQ(item.output, QStringLiteral("one\ntwo"));
    ASSERT_EQ(item.diffs.size(), 1);
    // The diff itself has no line; it gets 12 from the location with the same path.
    EXPECT_EQ(item.diffs[0].firstLine, 12);
    EXPECT_EQ(item.locations, (QMap<QString, qint64>{{QStringLiteral("/a.txt"), 12}}));

    // An empty title keeps the old one; content with only an image keeps the output, replaces the
    // images and empties the diffs.
    auto titled = toolFields(QStringLiteral("a"));
    titled.title = QStringLiteral("ls");
    SessionState::mergeToolCall(item, titled, 11);
    auto imageOnly = toolFields(QStringLiteral("a"));
    imageOnly.title = QString();
    imageOnly.content = QList<ToolContent>{toolImage(QString())};
    SessionState::mergeToolCall(item, imageOnly, 12);
    EXPECT_EQ(item.title, QStringLiteral("ls"));
    EXPECT_EQ(item.output, QStringLiteral("one\ntwo"));
    EXPECT_TRUE(item.diffs.isEmpty());
    ASSERT_EQ(item.images.size(), 1);
    // The image came without data in the event merged as seq 12, so its source names that event.
    EXPECT_EQ(item.images[0].source, ChatPicture::Source(ChatPicture::Omitted{12}));

    // A diff named here only without a line takes the line remembered from an earlier event.
    auto later = toolFields(QStringLiteral("a"));
    later.content = QList<ToolContent>{toolDiff(QStringLiteral("/a.txt"))};
    later.locations = QList<ToolCallFields::Location>{location(QStringLiteral("/a.txt"), std::nullopt)};
    SessionState::mergeToolCall(item, later, 13);
    // The event with seq 12 emptied the diffs, so this diff is new. Its own location has no line,
    // and the 12 is the one stored in item.locations by the event with seq 10.
    EXPECT_EQ(item.diffs[0].firstLine, 12);
}

// Raw output is a fallback: it is turned into text by the scalar rules and used when the item has
// no output yet. An object or an empty string leaves the output unset rather than empty.
TEST(ToolCallMerging, RawOutputFillsOnlyAMissingOutput)
{
    const struct {
        std::optional<QString> output;
        JSONValue raw;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, JSONValue(true), QStringLiteral("on")},
        {std::nullopt, JSONValue(JSONValue::Object{}), std::nullopt},
        {std::nullopt, JSONValue(QString()), std::nullopt},
        {QStringLiteral("kept"), JSONValue(QStringLiteral("raw")), QStringLiteral("kept")},
    };
    for (const auto &c : cases) {
        ToolCallItem item;
        // Stands for an output merged from an earlier event; the "kept" row shows that raw output
        // does not replace it.
        item.output = c.output;
        auto fields = toolFields(QStringLiteral("a"));
        fields.rawOutput = c.raw;
        SessionState::mergeToolCall(item, fields, 1);
        EXPECT_EQ(item.output, c.expected);
    }
}

// A trimmed event leaves its seq in trimmedSeq, a marker that the shown output is shortened.
// mergeWholeToolCall() later brings the full form of one event and must apply it only where that
// seq still matches, as newer content may have taken its place.
TEST(ToolCallMerging, TrimmedMarkerAndWholeEvent)
{
    ToolCallItem item;
    auto trimmed = toolFields(QStringLiteral("a"));
    trimmed.content = QList<ToolContent>{toolText(QStringLiteral("short"))};
    trimmed.trimmed = true;
    SessionState::mergeToolCall(item, trimmed, 20);
    // The marker holds the seq passed to the merge, which is the key for matching the whole form
    // later.
    EXPECT_EQ(item.trimmedSeq, 20);

    // Neither content nor raw output: the marker stays.
    SessionState::mergeToolCall(item, toolFields(QStringLiteral("a")), 21);
    EXPECT_EQ(item.trimmedSeq, 20);

    // The whole form for another seq changes nothing; for the trimmed seq it replaces the text.
    auto whole = toolFields(QStringLiteral("a"));
    whole.content = QList<ToolContent>{toolText(QStringLiteral("the whole text"))};
    // A copy of the whole item, so the next check catches a change to any compared field and not
    // just to the output.
    auto before = item;
    SessionState::mergeWholeToolCall(item, whole, 99);
    EXPECT_EQ(item, before);
    // Seq 20 matches the marker: the full text replaces "short", and the marker is cleared because
    // nothing is missing now.
    SessionState::mergeWholeToolCall(item, whole, 20);
    EXPECT_EQ(item.output, QStringLiteral("the whole text"));
    EXPECT_EQ(item.trimmedSeq, std::nullopt);

    // A whole form without text keeps the old output.
    ToolCallItem other;
    SessionState::mergeToolCall(other, trimmed, 30);
    // The whole form for seq 30 has no content. The marker still goes, since there is no longer
    // text to wait for, but the output stays.
    SessionState::mergeWholeToolCall(other, toolFields(QStringLiteral("a")), 30);
    EXPECT_EQ(other.output, QStringLiteral("short"));
    EXPECT_EQ(other.trimmedSeq, std::nullopt);

    // A later update with content but no flag clears the marker; a trimmed event that leaves
    // neither output nor image sets none.
    ToolCallItem third;
    SessionState::mergeToolCall(third, trimmed, 40);
    auto plain = toolFields(QStringLiteral("a"));
    // New content from seq 41 replaces the trimmed text of seq 40, so a marker for 40 would point
    // to text that is no longer shown.
    plain.content = QList<ToolContent>{toolText(QStringLiteral("more"))};
    SessionState::mergeToolCall(third, plain, 41);
    EXPECT_EQ(third.trimmedSeq, std::nullopt);
    ToolCallItem empty;
    auto emptyTrimmed = toolFields(QStringLiteral("a"));
    // An empty content list is not the same as no content: the event does carry content, but
    // nothing in it could be completed later.
    emptyTrimmed.content = QList<ToolContent>{};
    emptyTrimmed.trimmed = true;
    SessionState::mergeToolCall(empty, emptyTrimmed, 50);
    EXPECT_EQ(empty.trimmedSeq, std::nullopt);

    // An omitted picture is filled in by the whole form of its event.
    ToolCallItem pictured;
    auto light = toolFields(QStringLiteral("a"));
    // This event is not flagged as trimmed; its picture merely lacks data. The whole form for the
    // same seq 60 must still replace it.
    light.content = QList<ToolContent>{toolImage(QString())};
    SessionState::mergeToolCall(pictured, light, 60);
    auto full = toolFields(QStringLiteral("a"));
    full.content = QList<ToolContent>{toolImage(QStringLiteral("QUJD"))};
    SessionState::mergeWholeToolCall(pictured, full, 60);
    ASSERT_EQ(pictured.images.size(), 1);
    EXPECT_EQ(pictured.images[0].source, ChatPicture::Source(ChatPicture::Base64{QStringLiteral("QUJD")}));
}

// ---- Notice texts ----

namespace {
// Makes a link as this chat sees it: send means that this chat can message the peer, receive that
// the peer can message this chat. All peers are on "box", which shows up in the expected texts as
// "on box".
ChatLink link(const QString &id, const QString &name, bool send, bool receive)
{
    ChatLink l;
    l.linkId = id;
    l.peer.name = name;
    l.peer.server = QStringLiteral("box");
    l.send = send;
    l.receive = receive;
    return l;
}
} // namespace

// connectionsSummary() compares the links before and after a change by their ids and words what
// was gained and lost. It gives nullopt when there is nothing to tell.
TEST(NoticeTexts, ConnectionSummaries)
{
    const auto a = link(QStringLiteral("a"), QStringLiteral("A"), true, true);
    const auto b = link(QStringLiteral("b"), QStringLiteral("B"), true, false);
    const auto c = link(QStringLiteral("c"), QStringLiteral("C"), true, false);
    const auto r = link(QStringLiteral("r"), QStringLiteral("R"), false, true);
    const auto old = link(QStringLiteral("o"), QStringLiteral("O"), true, true);
    // The same link id with sending turned off: the connection still exists, so this is neither a
    // gain nor a loss.
    auto aMuted = a;
    aMuted.send = false;

    EXPECT_EQ(connectionsSummary({a}, {aMuted}), std::nullopt); // flags only
    // Link o is replaced by a, which gives two sentences, the gained one first.
    EXPECT_EQ(connectionsSummary({old}, {a}),
              QStringLiteral("This chat can now message A on box. This chat is no longer connected to O on box."));
    EXPECT_EQ(gainedLinks({old}, {a}), QStringList{QStringLiteral("a")});
    // Several names are joined with commas and a final "and", with no comma before it.
    EXPECT_EQ(connectionsSummary({}, {a, b, c}), QStringLiteral("This chat can now message A on box, B on box and C on box."));
    // A link that only receives turns the sentence round: the peer can message this chat.
    EXPECT_EQ(connectionsSummary({}, {r}), QStringLiteral("R on box can now message this chat."));
    // The list has r first, but the result is b and then r, so callers can't rely on the order of
    // the input.
    EXPECT_EQ(gainedLinks({}, {r, b}), (QStringList{QStringLiteral("b"), QStringLiteral("r")}));
    // A new link that allows neither direction gives nobody anything to use, so it is not
    // announced.
    EXPECT_EQ(connectionsSummary({}, {link(QStringLiteral("x"), QStringLiteral("X"), false, false)}), std::nullopt);
}

// noticeKind() looks at a known kind before the level: "auto_compact" with level "error" is still
// a plain status with its own icon. Without a kind, "info" gives a status, while "warning" and
// "error" give an agent warning.
TEST(NoticeTexts, NoticeKinds)
{
    const struct {
        QString level;
        // Warning texts are trimmed and lose a leading "Warning: ", so "  Warning: disk low\n"
        // becomes "disk low". The space belongs to the prefix: "Warning:no space" stays whole. One
        // known message about falling back to HTTPS is replaced by a friendlier sentence.
        QString text;
        std::optional<QString> kind;
        NoticeItem::Kind expected;
    } cases[] = {
        {QStringLiteral("info"), QStringLiteral("Reopened"), QStringLiteral("reopened"),
         NoticeItem::Status{QStringLiteral("Reopened"), QStringLiteral("arrow.clockwise")}},
        {QStringLiteral("error"), QStringLiteral("Compacted"), QStringLiteral("auto_compact"),
         NoticeItem::Status{QStringLiteral("Compacted"), QStringLiteral("arrow.down.right.and.arrow.up.left")}},
        {QStringLiteral("info"), QStringLiteral("Hi"), std::nullopt,
         NoticeItem::Status{QStringLiteral("Hi"), QStringLiteral("info.circle")}},
        {QStringLiteral("error"), QStringLiteral("  Warning: disk low\n"), std::nullopt,
         NoticeItem::AgentWarning{QStringLiteral("disk low")}},
        {QStringLiteral("warning"), QStringLiteral("Warning: Falling back from WebSockets to HTTPS"), std::nullopt,
         NoticeItem::AgentWarning{
             QStringLiteral("The connection to OpenAI dropped, so Codex switched to HTTPS and kept going.")}},
        {QStringLiteral("warning"), QStringLiteral("Warning:no space"), std::nullopt,
         NoticeItem::AgentWarning{QStringLiteral("Warning:no space")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(noticeKind(c.level, c.text, c.kind), c.expected) << c.text.toStdString();
}
