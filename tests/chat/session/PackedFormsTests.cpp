// The packed forms a settled transcript keeps: a message's parts and JSON values come back whole,
// and compare and hash as their open forms do.

#include "ChatTestSupport.h"

#include "chat/session/CompactOptional.h"
#include "chat/session/PackedContent.h"
#include "chat/session/PackedJSON.h"
#include "chat/session/PackedText.h"
#include "chat/session/SessionState.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace chat_test;

namespace {

// The display name and media type are fixed and the three optional fields pass through as given.
// The table can therefore tell an absent path (std::nullopt) from a present but empty one
// (QString()).
MessageFile packedFormsFile(std::optional<QString> data, std::optional<qint64> size, std::optional<QString> path)
{
    return MessageFile{QStringLiteral("build log.txt"), QStringLiteral("text/plain"), std::move(data), size, std::move(path)};
}

// QJsonDocument::fromJson gives a null document for malformed text, and object() then gives an
// empty object. A typo in a literal therefore does not fail here; it quietly turns the case into
// an empty object.
JSONValue packedFormsJSON(const char *json)
{
    return JSONValue::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

TEST(PackedForms, MessagePartsComeBackWhole)
{
    // 0xd83d is a high surrogate and must be followed by a low one (0xdc00 to 0xdfff) to form a
    // character. Here an x follows, so the string is ill-formed UTF-16. UTF-8 cannot express it,
    // and a round trip through UTF-8 would bring back a replacement character.
    const QString lone = QString(QChar(0xd83d)) + QStringLiteral("x");
    const struct {
        const char *name;
        // An empty list and a list holding one empty text are separate cases, because the number
        // of parts must survive too. The 300 letters give a length that does not fit in one byte.
        QList<Content> parts;
        // What isPacked() must report after pack(). False means pack() leaves the parts open; the
        // comparisons in the loop below hold for those cases as well.
        bool packs;
    } cases[] = {
        {"none", {}, true},
        {"one text", {Content::text(QStringLiteral("Why does it fail?\nSee the log."))}, true},
        {"text beyond ASCII", {Content::text(QStringLiteral("Grüße \U0001F600 日本"))}, true},
        {"empty text", {Content::text(QString())}, true},
        {"a text longer than 127 bytes", {Content::text(QString(300, u'a'))}, true},
        {"image and text",
         {Content::image(QStringLiteral("image/png"), QStringLiteral("iVBORw0KGgo=")), Content::text(QStringLiteral("this"))},
         true},
        {"file with every field",
         {Content::file(packedFormsFile(QStringLiteral("aGk="), 20480, QStringLiteral("/srv/a")))},
         true},
        {"file with none", {Content::file(packedFormsFile(std::nullopt, std::nullopt, std::nullopt))}, true},
        {"file with a negative size and an empty path", {Content::file(packedFormsFile(std::nullopt, -5, QString()))}, true},
        {"a part of an unknown kind", {Content::other(), Content::text(QStringLiteral("after"))}, true},
        {"a lone surrogate stays open", {Content::text(lone)}, false},
        {"a lone surrogate in a file's name stays open",
         {Content::file(MessageFile{lone, QStringLiteral("text/plain"), {}, {}, {}})},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // This one is never packed and serves as the reference for equality and hash.
        const PackedContent open(c.parts);
        PackedContent packed(c.parts);
        packed.pack();
        EXPECT_EQ(packed.isPacked(), c.packs);
        EXPECT_EQ(packed.toList(), c.parts);
        // Equality is checked from both sides and against the plain list, since the packed form
        // can stand on either side of the comparison.
        EXPECT_TRUE(packed == open);
        EXPECT_TRUE(open == packed);
        EXPECT_TRUE(packed == c.parts);
        // Values that compare equal must hash alike, or a hash lookup with the open form would
        // miss an entry stored in its packed form.
        EXPECT_EQ(qHash(packed), qHash(open));
    }
    // Different parts stay different once packed.
    PackedContent one{Content::text(QStringLiteral("a"))};
    PackedContent other{Content::text(QStringLiteral("b"))};
    one.pack();
    other.pack();
    // Both operands are packed here; the next check sets a packed one against one left open. The
    // texts have the same length, so an equality that looked at sizes alone would be caught.
    EXPECT_FALSE(one == other);
    EXPECT_FALSE(one == PackedContent{Content::text(QStringLiteral("b"))});
}

TEST(PackedForms, ATextWithALoneSurrogateStaysOpenAndWhole)
{
    // A high surrogate followed by the letter b, so again half a pair, this time in the middle of
    // the text.
    const QString lone = QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b");
    PackedText text(lone);
    text.pack();
    // pack() on such a text is not an error: the call returns, the object reports itself open, and
    // the string is still the one given.
    EXPECT_FALSE(text.isPacked());
    EXPECT_EQ(text.toString(), lone);
    // The counterpart: QString stores U+1F600 as two surrogates too, 0xd83d and 0xde00, but as a
    // proper pair. Surrogates as such do not keep a text open, an unpaired one does.
    PackedText whole(QStringLiteral("a \U0001F600 b"));
    whole.pack();
    EXPECT_TRUE(whole.isPacked());
    EXPECT_EQ(whole.toString(), QStringLiteral("a \U0001F600 b"));
}

TEST(PackedForms, JSONValuesComeBackWhole)
{
    // A low surrogate with no high one before it, the opposite half from the one in the message
    // parts test.
    const QString lone = QString(QChar(0xdc00));
    const struct {
        const char *name;
        JSONValue value;
        // In this table objects and arrays pack, while a bare string or number stays open. A lone
        // surrogate nested inside an object keeps the whole value open.
        bool packs;
    } cases[] = {
        {"a schema",
         packedFormsJSON(R"({"type":"object","properties":{"cases":{"type":"array","items":{"enum":["nested","empty"]}},)"
                         R"("n":{"type":"number","minimum":-0.5,"maximum":1e300,"default":3}},"required":["cases"],)"
                         R"("additionalProperties":false,"x":null,"note":"Grüße \ud83d\ude00"})"),
         true},
        {"an empty object", JSONValue(JSONValue::Object()), true},
        {"an array of mixed values", JSONValue(JSONValue::Array{JSONValue(1), JSONValue(true), JSONValue(), JSONValue("s")}),
         true},
        {"a string", JSONValue("plain"), false},
        {"a number", JSONValue(2.5), false},
        {"a lone surrogate stays open", JSONValue(JSONValue::Object{{QStringLiteral("a"), JSONValue(lone)}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PackedJSON open(c.value);
        PackedJSON packed(c.value);
        packed.pack();
        EXPECT_EQ(packed.isPacked(), c.packs);
        EXPECT_EQ(packed.value(), c.value);
        EXPECT_TRUE(packed == open);
        EXPECT_TRUE(open == packed);
        EXPECT_EQ(qHash(packed), qHash(open));
    }
    // Packed values compare by value: 0 and -0 are one number.
    PackedJSON zero(JSONValue(JSONValue::Array{JSONValue(0.0)}));
    // 0.0 and -0.0 compare equal as doubles but differ in their sign bit, so comparing the raw
    // bytes of the two numbers would wrongly report a difference.
    PackedJSON minusZero(JSONValue(JSONValue::Array{JSONValue(-0.0)}));
    PackedJSON one(JSONValue(JSONValue::Array{JSONValue(1)}));
    zero.pack();
    minusZero.pack();
    one.pack();
    EXPECT_TRUE(zero == minusZero);
    // Guards against an equality that says yes to two packed arrays of the same shape.
    EXPECT_FALSE(zero == one);
}

// Records stay open while they belong to the newest turn. The next user message settles them and
// packs them, which nothing outside may notice: equality, hash and the unpacked values must be
// what they were before.
TEST(PackedForms, SettledMessagesAndQuestionsArePackedAndUnchanged)
{
    SessionState state(chatInfo());
    MessageFile file = packedFormsFile(std::nullopt, 20480, QStringLiteral("/home/me/build.log"));
    state.apply(envelope(
        1, SessionEvent::UserMessage{{text(QStringLiteral("why?")), Content::file(file)}, std::nullopt, QStringLiteral("c1")}));
    const JSONValue schema = packedFormsJSON(R"({"type":"object","properties":{"note":{"type":"string"}}})");
    state.apply(envelope(2, SessionEvent::Question{QuestionRequest{QStringLiteral("q"), QStringLiteral("Which?"), schema, {}}}));
    // The item is looked up anew at each call, so a check after apply() sees the record as it is
    // now and not a pointer fetched before the change.
    const auto message = [&] { return state.items[0].as<UserMessageItem>(); };
    const auto question = [&] { return state.items[1].as<QuestionItem>(); };
    EXPECT_FALSE(message()->content.isPacked());
    EXPECT_FALSE(question()->request.schema.isPacked());
    // Copied before the items settle, to compare the state before packing with the state after it.
    const TranscriptItem openMessage = state.items[0];
    const TranscriptItem openQuestion = state.items[1];

    // The user message of seq 3 begins a new turn and thereby settles the message and the question
    // before it.
    state.apply(userMessage(3, QStringLiteral("next")));
    EXPECT_TRUE(message()->content.isPacked());
    EXPECT_TRUE(question()->request.schema.isPacked());
    EXPECT_EQ(state.items[0], openMessage);
    EXPECT_EQ(state.items[1], openQuestion);
    EXPECT_EQ(qHash(state.items[0]), qHash(openMessage));
    EXPECT_EQ(message()->files(), QList<MessageFile>{file});
    EXPECT_EQ(question()->request.whole().schema, schema);
    // The rows show the very records of the items.
    EXPECT_EQ(state.rows[0].itemValue()->as<UserMessageItem>(), message());
    // Both sides are pointers, so this compares addresses. A row that held an equal copy of its
    // own would fail.
    EXPECT_EQ(state.rows[1].itemValue()->as<QuestionItem>(), question());

    // Closing the settled question keeps its schema packed and packs its answers.
    const QuestionClosed answered{QStringLiteral("q"),
                                  QStringLiteral("accept"),
                                  QMap<QString, JSONValue>{{QStringLiteral("note"), JSONValue("nested, empty")}},
                                  {}};
    // The closing event finds its question by the request id q, given at seq 2.
    state.apply(envelope(4, SessionEvent::QuestionClosed{answered}));
    // An ASSERT, because the lines below dereference closed and must not run when it is empty.
    ASSERT_TRUE(question()->closed.has_value());
    EXPECT_TRUE(question()->request.schema.isPacked());
    EXPECT_TRUE(question()->closed->content->isPacked());
    EXPECT_EQ(question()->request.schema.value(), schema);
    // whole() builds the open record again from the packed answers, and it must equal the event's
    // own value.
    EXPECT_EQ(question()->closed->whole(), answered);
}

// The same path for an approval: its raw input is open while the turn is live, packed once the
// next user message settles it, and still packed after the request is answered.
TEST(PackedForms, SettledApprovalsKeepTheirInputPacked)
{
    SessionState state(chatInfo());
    ApprovalRequest request;
    request.approvalId = QStringLiteral("a");
    request.title = QStringLiteral("rm -rf build");
    request.rawInput = packedFormsJSON(R"({"description":"Rebuild from scratch","command":["rm","-rf","build"]})");
    request.options = {ApprovalOption{QStringLiteral("once"), QStringLiteral("Allow once"), QStringLiteral("allow_once")}};
    request.actionHash = QStringLiteral("h");
    state.apply(userMessage(1, QStringLiteral("go")));
    state.apply(envelope(2, SessionEvent::ApprovalRequest{request}));
    // Index 1, because the user message of seq 1 takes index 0.
    const auto approval = [&] { return state.items[1].as<ApprovalItem>(); };
    EXPECT_FALSE(approval()->request.rawInput->isPacked());
    const TranscriptItem open = state.items[1];

    state.apply(userMessage(3, QStringLiteral("next")));
    EXPECT_TRUE(approval()->request.rawInput->isPacked());
    EXPECT_EQ(state.items[1], open);
    EXPECT_EQ(qHash(state.items[1]), qHash(open));
    EXPECT_EQ(approval()->request.whole(), request);
    // The text comes from the description key of the raw input, so it must be readable while that
    // input is packed.
    EXPECT_EQ(approval()->inputDescription(), QStringLiteral("Rebuild from scratch"));

    // Answering the settled request keeps the input packed.
    state.apply(envelope(4, SessionEvent::ApprovalResolved{QStringLiteral("a"), QStringLiteral("once"), {}, {}}));
    // The answer is recorded in a settled item, which rewrites the record. The check below makes
    // sure that the rewrite does not leave the input open.
    EXPECT_EQ(approval()->chosenOptionID, QStringLiteral("once"));
    EXPECT_TRUE(approval()->request.rawInput->isPacked());
}

// For each type this tries the value most easily mistaken for none: a null or empty string, the
// date at reference 0 and the integer 0. All of them must count as present.
TEST(CompactOptional, ReadsAsAnOptionalWithoutAFlag)
{
    // A present empty string is not none, whichever empty string it was given.
    CompactOptional<QString> text = QString();
    EXPECT_TRUE(text.has_value());
    // QString() is null and QString("") is merely empty; Qt compares the two as equal, and so must
    // the optional.
    EXPECT_EQ(text, QString(""));
    EXPECT_FALSE(text == std::nullopt);
    text.reset();
    EXPECT_FALSE(text.has_value());
    EXPECT_EQ(text.value_or(QStringLiteral("none")), QStringLiteral("none"));
    // Reading a missing value throws the same exception as std::optional, so callers can be moved
    // from one to the other.
    EXPECT_THROW(text.value(), std::bad_optional_access);
    text = std::optional<QString>(QStringLiteral("completed"));
    EXPECT_TRUE(text == QLatin1String("completed"));
    EXPECT_EQ(std::optional<QString>(text), std::optional<QString>(QStringLiteral("completed")));
    EXPECT_FALSE(text == CompactOptional<QString>());
    // This holds for these two strings. In general unequal values may share a hash, so it is no
    // rule to build on.
    EXPECT_NE(qHash(text), qHash(CompactOptional<QString>(QString())));

    CompactOptional<Date> at;
    EXPECT_FALSE(at.has_value());
    at = Date::fromReference(0);
    EXPECT_TRUE(at.has_value());
    EXPECT_EQ(*at, Date::fromReference(0));

    CompactOptional<qint64> seq = std::optional<qint64>(0);
    EXPECT_TRUE(seq.has_value());
    EXPECT_EQ(seq, qint64(0));
    // None survives the conversion to std::optional and does not turn into some stored number.
    EXPECT_EQ(std::optional<qint64>(CompactOptional<qint64>()), std::nullopt);
    // Both ways of making none must hash alike, because they are equal values.
    EXPECT_EQ(qHash(CompactOptional<qint64>()), qHash(CompactOptional<qint64>(std::nullopt)));
}
