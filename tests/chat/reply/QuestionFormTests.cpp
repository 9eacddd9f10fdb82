// Answer forms from JSON Schemas and the rules on answers.

#include "ReplyTestSupport.h"

#include "chat/reply/QuestionForm.h"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Builds QuestionForm objects from JSON Schema texts and follows them from fields to answers. The
// first tests check which fields and choices a schema yields, also when parts of it have the wrong
// type. The later ones start from initialAnswers, change the answers step by step, and check what
// is still missing, whether the form can be submitted, what answerContent sends and how answerText
// words an answer. The helpers here parse a schema and look fields up by name. A text that is not
// a JSON object parses to an empty object, so a typo in a schema shows up as missing fields.
JSONValue json(const char *text)
{
    return JSONValue::fromJson(QJsonDocument::fromJson(QByteArray(text)).object());
}

// Keeps the form's own order, so comparing the result checks the sorting as well as the names.
QStringList names(const QuestionForm &form)
{
    QStringList out;
    for (const auto &field : form.fields)
        out << field.name;
    return out;
}

// Returns a reference into the form, which must outlive it; do not pass a temporary form.
const QuestionForm::Field &field(const QuestionForm &form, const char *name)
{
    for (const auto &f : form.fields) {
        if (f.name == QLatin1String(name))
            return f;
    }
    // Static, because a reference to it is returned. ADD_FAILURE marks the test failed but lets it
    // run on, so the caller still needs a field to read.
    static const QuestionForm::Field none;
    ADD_FAILURE() << "no field " << name;
    return none;
}

using Choice = QuestionForm::Choice;
using FieldKind = QuestionForm::Kind;

} // namespace

TEST(QuestionForm, FieldsFromTheSchema)
{
    EXPECT_TRUE(QuestionForm::fromSchema(JSONValue(QStringLiteral("x"))).fields.isEmpty());
    EXPECT_TRUE(QuestionForm::fromSchema(json(R"({"properties": [1]})")).fields.isEmpty());
    const QuestionForm none = QuestionForm::fromSchema(json("{}"));
    // With no fields there is nothing to answer, and the form can be sent empty. A form that has
    // only optional fields behaves differently, as the end of AnswersRequiredFieldsAndWhatIsSent
    // shows.
    EXPECT_TRUE(none.canSubmit({}));
    EXPECT_TRUE(none.answerContent({}).isEmpty());

    // The 3 among the required names is not a string and has no effect on the others.
    const QuestionForm form = QuestionForm::fromSchema(json(R"({
        "required": ["reason", 3, "count"],
        "properties": {
            "item10": {}, "item9": {}, "Alpha": {"title": "First", "description": "help"},
            "reason": {"type": "string"}, "reason_custom": {"title": "Say why"},
            "note_custom": {}, "api_key": {"title": 7},
            "count": {"type": "integer", "default": 3}, "ratio": {"type": "number"}, "ok": {"type": "boolean"},
            "color": {"type": "string", "enum": ["red", "green"]},
            "tags": {"type": "array", "items": {"enum": ["a", "b"], "enumNames": ["A", "B"]}},
            "empty": {"type": "array"},
            "numbers": {"enum": [1, 2]}
        }})"));
    // Fields are sorted by name with digits compared as numbers, so item9 comes before item10. The
    // 14 properties give 13 fields: reason_custom is folded into reason, while note_custom stays a
    // field of its own because there is no property called note.
    EXPECT_EQ(names(form),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("api_key"), QStringLiteral("color"), QStringLiteral("count"),
                           QStringLiteral("empty"), QStringLiteral("item9"), QStringLiteral("item10"),
                           QStringLiteral("note_custom"), QStringLiteral("numbers"), QStringLiteral("ok"),
                           QStringLiteral("ratio"), QStringLiteral("reason"), QStringLiteral("tags")}));
    EXPECT_EQ(field(form, "Alpha").title, QStringLiteral("First"));
    EXPECT_EQ(field(form, "Alpha").detail, QStringLiteral("help"));
    // A title that is not a string is ignored, and one is made from the name: api_key becomes "Api
    // Key".
    EXPECT_EQ(field(form, "api_key").title, QStringLiteral("Api Key"));
    EXPECT_EQ(field(form, "note_custom").title, QStringLiteral("Note Custom"));
    EXPECT_FALSE(field(form, "note_custom").other);
    EXPECT_EQ(field(form, "reason").other,
              (QuestionForm::Other{QStringLiteral("reason_custom"), QStringLiteral("Say why"), std::nullopt}));
    EXPECT_TRUE(field(form, "reason").required);
    EXPECT_EQ(field(form, "count").kind, FieldKind(FieldKind::Number{true}));
    EXPECT_EQ(field(form, "count").defaultValue, JSONValue(3.0));
    EXPECT_EQ(field(form, "ratio").kind, FieldKind(FieldKind::Number{false}));
    EXPECT_EQ(field(form, "ok").kind, FieldKind(FieldKind::Toggle{}));
    EXPECT_EQ(field(form, "color").kind,
              FieldKind(FieldKind::Single{{Choice{QStringLiteral("red"), QStringLiteral("red"), std::nullopt},
                                           Choice{QStringLiteral("green"), QStringLiteral("green"), std::nullopt}}}));
    EXPECT_EQ(field(form, "tags").kind,
              FieldKind(FieldKind::Multiple{{Choice{QStringLiteral("a"), QStringLiteral("A"), std::nullopt},
                                             Choice{QStringLiteral("b"), QStringLiteral("B"), std::nullopt}}}));
    // An array without items still takes several answers but offers no choices.
    EXPECT_EQ(field(form, "empty").kind, FieldKind(FieldKind::Multiple{}));
    // Choices must be strings; an enum holding only numbers leaves none, and the field falls back
    // to free text.
    EXPECT_EQ(field(form, "numbers").kind, FieldKind(FieldKind::Text{}));
    EXPECT_FALSE(field(form, "item9").required);
    EXPECT_EQ(QuestionForm::fromSchema(json(R"({"properties": {"reason": {}, "reason_custom": {}}})")).fields[0].other->title,
              QStringLiteral("Other"));
}

TEST(QuestionForm, Choices)
{
    // A oneOf list wins over enum, and entries without a string value are skipped. A oneOf that is
    // not a list still hides anyOf, so the third case falls through to enum. Names are matched to
    // enum values by position, counted before values are dropped but after names are: in [1, "b"]
    // the b is at 1 and gets "Bee", while in [1, "Ay"] the 1 goes first, so "Ay" moves to 0 and
    // names a.
    const struct {
        const char *schema;
        QList<Choice> choices;
    } cases[] = {
        {R"({"oneOf": [{"const": "x", "title": "Ex"}, {"title": "skipped"}, {"enum": ["y", 1]}, 5], "enum": ["z"]})",
         {Choice{QStringLiteral("x"), QStringLiteral("Ex"), std::nullopt},
          Choice{QStringLiteral("y"), QStringLiteral("y"), std::nullopt}}},
        {R"({"anyOf": [{"const": "x", "description": "d"}]})",
         {Choice{QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("d")}}},
        {R"({"oneOf": "no", "anyOf": [{"const": "ignored"}], "enum": ["e"]})",
         {Choice{QStringLiteral("e"), QStringLiteral("e"), std::nullopt}}},
        {R"({"enum": [1, "b"], "enumNames": ["one", "Bee"]})",
         {Choice{QStringLiteral("b"), QStringLiteral("Bee"), std::nullopt}}},
        {R"({"enum": ["a", "b"], "enumNames": [1, "Ay"]})",
         {Choice{QStringLiteral("a"), QStringLiteral("Ay"), std::nullopt},
          Choice{QStringLiteral("b"), QStringLiteral("b"), std::nullopt}}},
    };
    for (const auto &c : cases) {
        const JSONValue schema = json(c.schema);
        EXPECT_EQ(QuestionForm::choices(&schema), c.choices) << c.schema;
    }
}

TEST(QuestionForm, AnswersRequiredFieldsAndWhatIsSent)
{
    const QuestionForm form = QuestionForm::fromSchema(json(R"({
        "required": ["name", "flag", "picks", "reason"],
        "properties": {
            "name": {"type": "string"}, "flag": {"type": "boolean"}, "picks": {"type": "array"},
            "reason": {}, "reason_custom": {}, "nothing": {"default": null}, "extra": {}
        }})"));
    QuestionForm::Answers answers = form.initialAnswers();
    // A toggle starts as false without a declared default, and a declared null default is kept as
    // an entry. A field with neither, such as name, has no entry at all.
    EXPECT_EQ(answers.value(QStringLiteral("flag")), JSONValue(false));
    EXPECT_EQ(answers.value(QStringLiteral("nothing")), JSONValue());
    EXPECT_TRUE(answers.contains(QStringLiteral("nothing")));
    EXPECT_FALSE(answers.contains(QStringLiteral("name")));

    // Captures answers by reference, so each call judges the answers as they stand at that moment.
    const auto missing = [&] {
        QStringList out;
        for (const auto &f : form.missingRequired(answers))
            out << f.name;
        return out;
    };
    // A toggle's false counts as answered; an empty array and a blank string do not.
    EXPECT_EQ(missing(), (QStringList{QStringLiteral("name"), QStringLiteral("picks"), QStringLiteral("reason")}));
    answers.insert(QStringLiteral("name"), JSONValue(QStringLiteral("   ")));
    answers.insert(QStringLiteral("picks"), JSONValue(JSONValue::Array{}));
    // The same three are still missing: spaces alone do not answer name, an empty array does not
    // answer picks, and reason has nothing yet.
    EXPECT_EQ(missing().size(), 3);
    EXPECT_FALSE(form.canSubmit(answers));

    answers.insert(QStringLiteral("name"), JSONValue(QStringLiteral("  Ada  ")));
    answers.insert(QStringLiteral("picks"), JSONValue(JSONValue::Array{JSONValue(QStringLiteral("a"))}));
    // Text under reason_custom satisfies the required reason, though reason itself stays
    // unanswered.
    answers.insert(QStringLiteral("reason_custom"), JSONValue(QStringLiteral("  my own  ")));
    answers.insert(QStringLiteral("extra"), JSONValue(JSONValue::Object{}));
    answers.insert(QStringLiteral("stray"), JSONValue(QStringLiteral("never sent")));
    EXPECT_TRUE(missing().isEmpty());
    EXPECT_TRUE(form.canSubmit(answers));

    const QuestionForm::Answers sent = form.answerContent(answers);
    // An ordinary text goes out with its outer spaces, while the person's own text in
    // reason_custom is trimmed.
    EXPECT_EQ(sent.value(QStringLiteral("name")), JSONValue(QStringLiteral("  Ada  ")));
    EXPECT_EQ(sent.value(QStringLiteral("reason_custom")), JSONValue(QStringLiteral("my own")));
    EXPECT_EQ(sent.value(QStringLiteral("flag")), JSONValue(false));
    // An empty object counts as an answer and is sent, unlike the null left in nothing. The stray
    // entry matches no field and is dropped.
    EXPECT_TRUE(sent.contains(QStringLiteral("extra")));
    EXPECT_FALSE(sent.contains(QStringLiteral("nothing")));
    EXPECT_FALSE(sent.contains(QStringLiteral("reason")));
    EXPECT_FALSE(sent.contains(QStringLiteral("stray")));

    // All optional and unanswered: cannot be sent until something is answered.
    const QuestionForm optional = QuestionForm::fromSchema(json(R"({"properties": {"a": {}, "b": {}}})"));
    EXPECT_FALSE(optional.canSubmit({}));
    // Zero is an answer, so one number is enough to make the form sendable.
    EXPECT_TRUE(optional.canSubmit({{QStringLiteral("b"), JSONValue(0.0)}}));
}

TEST(QuestionForm, AnswerTexts)
{
    // The value a appears twice in pick; its text comes from the first entry, "Alpha", not from
    // "Again".
    const QuestionForm form = QuestionForm::fromSchema(json(R"({"properties": {
        "pick": {"oneOf": [{"const": "a", "title": "Alpha"}, {"const": "b", "title": "Beta"}, {"const": "a", "title": "Again"}]},
        "many": {"type": "array", "items": {"enum": ["a", "b"], "enumNames": ["Alpha", "Beta"]}},
        "n": {"type": "number"}}})"));
    const auto &pick = field(form, "pick");
    const auto &many = field(form, "many");
    EXPECT_EQ(pick.answerText(JSONValue(QStringLiteral("a"))), QStringLiteral("Alpha"));
    // A value that matches no choice is shown as it is.
    EXPECT_EQ(pick.answerText(JSONValue(QStringLiteral("zzz"))), QStringLiteral("zzz"));
    // Booleans read as Yes or No even though this field is a choice and not a toggle.
    EXPECT_EQ(pick.answerText(JSONValue(true)), QStringLiteral("Yes"));
    EXPECT_EQ(pick.answerText(JSONValue(false)), QStringLiteral("No"));
    // The number between the strings is skipped. When no string is left, as in the next check, the
    // result is no text at all instead of an empty one.
    EXPECT_EQ(many.answerText(
                  JSONValue(JSONValue::Array{JSONValue(QStringLiteral("a")), JSONValue(1.0), JSONValue(QStringLiteral("b"))})),
              QStringLiteral("Alpha, Beta"));
    EXPECT_EQ(many.answerText(JSONValue(JSONValue::Array{JSONValue(1.0)})), std::nullopt);
    EXPECT_EQ(many.answerText(JSONValue()), std::nullopt);
    EXPECT_EQ(many.answerText(std::nullopt), std::nullopt);
    // The expected texts are made with the default locale, so the test holds whatever separators
    // the machine uses. A whole number shows no decimals.
    const QLocale locale;
    EXPECT_EQ(field(form, "n").answerText(JSONValue(1234.5)), locale.toString(1234.5, 'f', 1));
    EXPECT_EQ(field(form, "n").answerText(JSONValue(2.0)), locale.toString(2));
}
