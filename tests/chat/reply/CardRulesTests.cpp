// The rules of the cards built on reply pieces: the question card's answers, the diff view's
// labels and cut, and the code block's caption, command, target server and header geometry.

#include "ReplyTestSupport.h"

#include "chat/reply/CodeBlockLayout.h"
#include "chat/reply/DiffPresentation.h"
#include "chat/reply/QuestionAnswers.h"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

using Answers = QuestionForm::Answers;

// The name "n" is the key that the helper number() reads, so an answer edited through this field
// can be checked with it. The flag decides whether a typed fraction is rounded or kept.
QuestionForm::Field numberField(bool integer)
{
    QuestionForm::Field field;
    field.name = QStringLiteral("n");
    field.title = QStringLiteral("N");
    field.kind = QuestionForm::Kind::Number{integer};
    return field;
}

// Values are lower case and titles upper case so that a test can tell what is stored from what is
// displayed: press stores "b", while closedLines shows "B".
QuestionForm::Field choiceField(bool multiple)
{
    QuestionForm::Field field;
    field.name = QStringLiteral("c");
    field.title = QStringLiteral("Choice");
    const QList<QuestionForm::Choice> choices{{QStringLiteral("a"), QStringLiteral("A"), {}},
                                              {QStringLiteral("b"), QStringLiteral("B"), {}},
                                              {QStringLiteral("c"), QStringLiteral("C"), {}}};
    // The kind decides what a press does later: a multiple field toggles a value inside an array,
    // a single field stores one string.
    if (multiple)
        field.kind = QuestionForm::Kind::Multiple{choices};
    else
        field.kind = QuestionForm::Kind::Single{choices};
    return field;
}

// A missing answer comes back as nullopt, so a removed answer differs from one that kept its old
// number.
std::optional<double> number(const Answers &answers)
{
    const auto found = answers.constFind(QStringLiteral("n"));
    return found == answers.constEnd() ? std::nullopt : found->number();
}

// A missing answer and one that is not an array both give an empty list. A test that has to tell
// an empty array from no answer must therefore look at the map itself. Each element must hold a
// string, because it is dereferenced directly.
QStringList strings(const Answers &answers, const char *name)
{
    QStringList out;
    const auto found = answers.constFind(QString::fromLatin1(name));
    if (found != answers.constEnd() && found->array())
        for (const JSONValue &value : *found->array())
            out << *value.string();
    return out;
}

// Sets the name alone; the id keeps whatever a default-constructed Server gets.
Server server(const char *name)
{
    Server s;
    s.name = QString::fromLatin1(name);
    return s;
}

// Joins n lines with n - 1 line feeds and none at the end. The clipping test relies on this when
// it expects 199 line feeds in 200 shown lines.
QString lines(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("echo %1").arg(i);
    return list.join(u'\n');
}

} // namespace

// Each row edits a field whose answer is already 7. A text that cannot be read leaves the 7 in
// place, which keeps rejection apart from removal (nullopt) and from a newly read number.
TEST(QuestionAnswers, NumberFieldsReadTheLocalesNumbers)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        bool integer;
        const char *text;
        QLocale locale;
        std::optional<double> result;
    };
    const Case cases[] = {
        {true, " 3.7\t", english, 4},
        {true, "-2.5", english, -3},
        {false, "3.5", english, 3.5},
        {false, "3,5", german, 3.5},
        // A point still reads where the comma is the decimal separator.
        {false, "3.5", german, 3.5},
        {false, "3,5", english, 7}, // not a number in English: the answer stays
        {false, "abc", english, 7},
        {false, "1,000", english, 7}, // no grouping separators
    };
    for (const Case &c : cases) {
        const Answers before{{QStringLiteral("n"), JSONValue(7.0)}};
        EXPECT_EQ(number(QuestionAnswers::editNumber(numberField(c.integer), before, QString::fromLatin1(c.text), c.locale)),
                  c.result)
            << c.text << " in " << c.locale.name().toStdString();
    }
    // Clearing the field removes the answer.
    EXPECT_EQ(number(QuestionAnswers::editNumber(numberField(false), {{QStringLiteral("n"), JSONValue(7.0)}},
                                                 QStringLiteral("  "), english)),
              std::nullopt);
    // The field shows the answer the locale's way, without grouping.
    EXPECT_EQ(QuestionAnswers::numberText({{QStringLiteral("n"), JSONValue(1234.5)}}, QStringLiteral("n"), german),
              QStringLiteral("1234,5"));
    // An answer of another type is not converted: a stored string leaves the number field blank.
    EXPECT_EQ(QuestionAnswers::numberText({{QStringLiteral("n"), JSONValue(QStringLiteral("x"))}}, QStringLiteral("n"), german),
              QString());
}

// In a multiple field a press toggles one value and rebuilds the array from the field's own
// choices, so the order of the presses does not show in the answer.
TEST(QuestionAnswers, ChoicesAreStoredInTheOrderOfTheList)
{
    const auto multiple = choiceField(true);
    Answers answers;
    answers = QuestionAnswers::press(multiple, answers, QStringLiteral("c"));
    answers = QuestionAnswers::press(multiple, answers, QStringLiteral("a"));
    // "c" was pressed before "a", yet "a" comes first because it stands first in the choices.
    EXPECT_EQ(strings(answers, "c"), (QStringList{"a", "c"}));
    EXPECT_TRUE(QuestionAnswers::isSelected(multiple, answers, QStringLiteral("a")));
    EXPECT_FALSE(QuestionAnswers::isSelected(multiple, answers, QStringLiteral("b")));
    answers = QuestionAnswers::press(multiple, answers, QStringLiteral("c"));
    answers = QuestionAnswers::press(multiple, answers, QStringLiteral("a"));
    // Switching off the last value keeps the key with an empty array. The assertion stops the test
    // before the next line would dereference the array of a missing answer.
    ASSERT_TRUE(answers.contains(QStringLiteral("c")));
    EXPECT_TRUE(answers.value(QStringLiteral("c")).array()->isEmpty());
    // Values outside the list are dropped on the next press.
    answers.insert(QStringLiteral("c"),
                   JSONValue(JSONValue::Array{JSONValue(QStringLiteral("z")), JSONValue(QStringLiteral("b"))}));
    // The stored array was z, b. Pressing "a" adds it, keeps "b" and loses "z", which no choice
    // carries.
    EXPECT_EQ(strings(QuestionAnswers::press(multiple, answers, QStringLiteral("a")), "c"), (QStringList{"a", "b"}));

    const auto single = choiceField(false);
    answers = QuestionAnswers::press(single, {}, QStringLiteral("b"));
    EXPECT_EQ(*answers.value(QStringLiteral("c")).string(), QStringLiteral("b"));
    EXPECT_TRUE(QuestionAnswers::isSelected(single, answers, QStringLiteral("b")));
    // A single choice does not toggle: pressing the selected value again leaves the answers as
    // they were.
    EXPECT_EQ(QuestionAnswers::press(single, answers, QStringLiteral("b")), answers);
}

TEST(QuestionAnswers, SwitchesAndTexts)
{
    EXPECT_FALSE(QuestionAnswers::isOn({}, QStringLiteral("t")));
    // The type counts, not the spelling: the string "true" reads as off, just like a missing
    // answer.
    EXPECT_FALSE(QuestionAnswers::isOn({{QStringLiteral("t"), JSONValue(QStringLiteral("true"))}}, QStringLiteral("t")));
    EXPECT_TRUE(QuestionAnswers::isOn(QuestionAnswers::setOn({}, QStringLiteral("t"), true), QStringLiteral("t")));
    // Texts are stored as typed, spaces and all; an emptied field keeps an empty string.
    const Answers typed = QuestionAnswers::editText({}, QStringLiteral("x"), QStringLiteral(" hi "));
    EXPECT_EQ(QuestionAnswers::text(typed, QStringLiteral("x")), QStringLiteral(" hi "));
    // This differs from a number field, where clearing the text removes the answer: here the key
    // stays.
    EXPECT_EQ(*QuestionAnswers::editText(typed, QStringLiteral("x"), QString()).value(QStringLiteral("x")).string(), QString());
    // A number stored under a text field's name is not turned into text; the field reads as empty.
    EXPECT_EQ(QuestionAnswers::text({{QStringLiteral("x"), JSONValue(3.0)}}, QStringLiteral("x")), QString());
    // Without a placeholder of its own the companion field gets the general one; the next check
    // shows that a given placeholder wins.
    EXPECT_EQ(QuestionAnswers::companionPlaceholder({QStringLiteral("c_custom"), QStringLiteral("Other"), std::nullopt}),
              QStringLiteral("Type your own answer (optional)"));
    EXPECT_EQ(QuestionAnswers::companionPlaceholder({QStringLiteral("c_custom"), QStringLiteral("Other"), QStringLiteral("Say")}),
              QStringLiteral("Say"));
}

// An accepted question shows one line per answered field and no note; one that ended otherwise
// shows a note and no lines.
TEST(QuestionAnswers, AClosedQuestionShowsItsAnswersOrHowItEnded)
{
    QuestionForm form;
    QuestionForm::Field choice = choiceField(false);
    // The companion field stores its text under its own key, "c_custom", but is displayed on the
    // line of the choice it belongs to.
    choice.other = QuestionForm::Other{QStringLiteral("c_custom"), QStringLiteral("Other"), std::nullopt};
    QuestionForm::Field toggle;
    toggle.name = QStringLiteral("t");
    toggle.title = QStringLiteral("Notify");
    toggle.kind = QuestionForm::Kind::Toggle{};
    form.fields = {choice, toggle};

    // Only the companion text is answered. It still forms a line under the title "Choice", and the
    // toggle, having no answer, adds none.
    QuestionClosed closed{QStringLiteral("q"), QStringLiteral("accept"),
                          Answers{{QStringLiteral("c_custom"), JSONValue(QStringLiteral("my own"))}}, std::nullopt};
    auto lines = QuestionAnswers::closedLines(form, closed);
    // A fatal assertion, since the checks below index into the list.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, QStringLiteral("my own"));
    EXPECT_EQ(lines[0].accessibility, QStringLiteral("Choice: my own"));

    closed.content = Answers{{QStringLiteral("c"), JSONValue(QStringLiteral("b"))},
                             {QStringLiteral("c_custom"), JSONValue(QStringLiteral("and more"))},
                             {QStringLiteral("t"), JSONValue(true)}};
    lines = QuestionAnswers::closedLines(form, closed);
    ASSERT_EQ(lines.size(), 2);
    // The stored value "b" is shown by its title "B" and joined to the companion text. The visible
    // line uses a middle dot, while the accessibility text uses a comma and starts with the
    // field's title.
    EXPECT_EQ(lines[0].text, QStringLiteral("B \u00b7 and more"));
    EXPECT_EQ(lines[0].accessibility, QStringLiteral("Choice: B, and more"));
    EXPECT_EQ(lines[1].text, QStringLiteral("Yes"));
    EXPECT_EQ(QuestionAnswers::closedNote(closed), std::nullopt);

    // A missing reason and an empty one differ: nullopt gives the bare word, while an empty string
    // still brings the colon and space. "expired" shares the wording of "cancel".
    const std::tuple<const char *, std::optional<QString>, const char *> notes[] = {
        {"decline", std::nullopt, "Skipped"},
        {"cancel", QString(), "Cancelled: "},
        {"cancel", std::nullopt, "Cancelled"},
        {"expired", QStringLiteral("timeout"), "Cancelled: timeout"},
    };
    for (const auto &[action, reason, note] : notes) {
        const QuestionClosed ended{QStringLiteral("q"), QString::fromLatin1(action), std::nullopt, reason};
        EXPECT_EQ(QuestionAnswers::closedNote(ended), QString::fromLatin1(note)) << action;
        // The form still has its fields, but without content there is nothing to list.
        EXPECT_TRUE(QuestionAnswers::closedLines(form, ended).isEmpty());
    }
    // With an empty string in the request's second member the header falls back to the general
    // word.
    EXPECT_EQ(QuestionAnswers::closedHeader(QuestionRequest{QStringLiteral("q"), QString(), JSONValue(), {}}),
              QStringLiteral("Question"));
}

TEST(DiffPresentation, NamesFoldsAndTheCut)
{
    EXPECT_EQ(DiffPresentation::fileName(QStringLiteral("/home/me/app/src/login.ts")), QStringLiteral("login.ts"));
    EXPECT_EQ(DiffPresentation::folder(QStringLiteral("/home/me/app/src/login.ts")), QStringLiteral("/home/me/app/src"));
    // A file directly under the root keeps the slash as its folder, which sets it apart from a
    // bare file name, whose folder is empty.
    EXPECT_EQ(DiffPresentation::folder(QStringLiteral("/login.ts")), QStringLiteral("/"));
    EXPECT_EQ(DiffPresentation::fileName(QStringLiteral("login.ts")), QStringLiteral("login.ts"));
    EXPECT_EQ(DiffPresentation::folder(QStringLiteral("login.ts")), QString());

    // The text and numbers are the same for each line, because the labels checked here differ by
    // kind and count.
    const auto line = [](LineDiff::Kind kind) { return LineDiff::Line{kind, QStringLiteral("x"), 1, 1}; };
    EXPECT_EQ(DiffPresentation::foldLabel(QList<LineDiff::Line>(7, line(LineDiff::Kind::context))),
              QStringLiteral("7 unchanged lines"));
    EXPECT_EQ(DiffPresentation::foldLabel({line(LineDiff::Kind::context)}), QStringLiteral("1 unchanged line"));
    EXPECT_EQ(DiffPresentation::foldLabel(QList<LineDiff::Line>(12, line(LineDiff::Kind::added))),
              QStringLiteral("12 more lines"));
    EXPECT_EQ(DiffPresentation::foldLabel({line(LineDiff::Kind::added)}), QStringLiteral("1 more lines"));

    // A new file of 250 lines: 200 rows and a fold of 50 more.
    const QString newFile = lines(250);
    const auto result = LineDiff::compute(std::nullopt, newFile, std::nullopt);
    // The 200 shown lines are one row each and the remaining 50 share a single fold row: 200 + 1 =
    // 201.
    EXPECT_EQ(result.rows.size(), 201);
    EXPECT_EQ(DiffPresentation::showAllLines(result, newFile), std::nullopt);
    LineDiff::Result tall;
    // Exactly 400 rows are still within the limit, so no count is offered; the row appended below
    // makes 401 and crosses it.
    tall.rows = QList<LineDiff::Row>(400, LineDiff::Row::line(line(LineDiff::Kind::added)));
    EXPECT_EQ(DiffPresentation::showAllLines(tall, newFile), std::nullopt);
    tall.rows.append(LineDiff::Row::line(line(LineDiff::Kind::added)));
    // The result is the number of lines in the new text, not the number of rows: the 401 rows here
    // have nothing to do with newFile, and the answer is its 250.
    EXPECT_EQ(DiffPresentation::showAllLines(tall, newFile), 250);
}

TEST(CodeBlockLayout, CaptionCommandAndTarget)
{
    const QList<Server> servers{server("Box"), server("web-1")};
    // The chat runs on "web-1", the second saved server; the target checks below depend on which
    // one this is.
    const QUuid chatServer = servers[1].id;
    // A null info stands for a fence without an info string. It has to become nullopt here so that
    // fromLatin1 is not given a null pointer in its place.
    const auto prepare = [&](const QString &code, const char *info, std::optional<QUuid> chat) {
        return CodeBlockLayout::prepare(code, ClippedText::Keep::head, 200, 16000,
                                        info ? std::optional<QString>(QString::fromLatin1(info)) : std::nullopt, servers, chat);
    };
    const QString command = QStringLiteral("make test");

    auto layout = prepare(command, "bash", chatServer);
    EXPECT_EQ(layout.command, command);
    EXPECT_EQ(layout.caption, std::nullopt);
    // No target means that the command runs on the chat's own server.
    EXPECT_EQ(layout.target, std::nullopt);

    // "norun" takes the command away even though bash is a language that can be run, and a caption
    // says why.
    layout = prepare(command, "bash norun", chatServer);
    EXPECT_EQ(layout.caption, QStringLiteral("Run this on another machine"));
    EXPECT_EQ(layout.command, std::nullopt);

    // A name that matches no saved server still appears in the caption, but there is nothing to
    // run the command on, so none is offered.
    layout = prepare(command, "bash server=nowhere", chatServer);
    EXPECT_EQ(layout.caption, QStringLiteral("On nowhere"));
    EXPECT_EQ(layout.command, std::nullopt);

    // A saved server that is not the chat's: the run targets it; the chat's own: no target.
    layout = prepare(command, "sh server=box", chatServer);
    // Server names match regardless of case: "box" in the fence finds the saved "Box", and the
    // target carries the saved spelling.
    EXPECT_EQ(layout.command, command);
    ASSERT_TRUE(layout.target);
    EXPECT_EQ(layout.target->name, QStringLiteral("Box"));
    EXPECT_EQ(prepare(command, "sh server=web-1", chatServer).target, std::nullopt);
    // Outside a chat the named server is always the target.
    EXPECT_TRUE(prepare(command, "sh server=web-1", std::nullopt).target);

    EXPECT_EQ(prepare(command, "python", chatServer).command, std::nullopt);
    EXPECT_EQ(prepare(command, nullptr, chatServer).language, std::nullopt);
    // The language is compared without regard to case, as "TXT" shows. A fence with no language at
    // all does not count as plain text.
    for (const char *plain : {"text", "TXT", "plaintext", "markdown", "md"})
        EXPECT_TRUE(prepare(command, plain, chatServer).plainText) << plain;
    EXPECT_FALSE(prepare(command, nullptr, chatServer).plainText);
    EXPECT_FALSE(prepare(command, "swift", chatServer).plainText);
}

TEST(CodeBlockLayout, ClippingAndHeaderGeometry)
{
    const auto layout = CodeBlockLayout::prepare(lines(250), ClippedText::Keep::head, 200, 16000, QStringLiteral("bash"), {},
                                                 QUuid());
    // 250 lines less the 200 kept at the head leaves 50 hidden.
    EXPECT_EQ(layout.clip.hiddenLines, 50);
    EXPECT_EQ(layout.clip.shown.count(u'\n'), 199);
    // Show All present: 290, the run button 150.
    EXPECT_DOUBLE_EQ(layout.headerWidthNeeded(true), 290 + 150);
    // Passing false leaves out the 150 for the run button although the block has a command.
    EXPECT_DOUBLE_EQ(layout.headerWidthNeeded(false), 290);
    CodeBlockLayout captioned;
    captioned.caption = QStringLiteral("On box");
    captioned.target = server("box");
    // The caption "On box" has 6 characters at 7 each, 42. With 24, 186 and the button's 150 that
    // makes 402. The target lengthens the button title by " on box", 7 more characters or 49, for
    // 451 in total.
    EXPECT_DOUBLE_EQ(captioned.headerWidthNeeded(true), 6 * 7 + 24 + 186 + 150 + (3 + 4) * 7);

    // A positive position needs no shift. At -100 the header moves down by the same 100, which
    // keeps it in view.
    EXPECT_DOUBLE_EQ(CodeBlockLayout::headerOffset(500, 20), 0);
    EXPECT_DOUBLE_EQ(CodeBlockLayout::headerOffset(500, -100), 100);
    // The shift stops at 428, which is 72 short of 500, so the header does not follow the scroll
    // past the end of its block.
    EXPECT_DOUBLE_EQ(CodeBlockLayout::headerOffset(500, -1000), 428);
    // With 60 that same limit would be below zero (60 - 72 = -12); the result is held at 0 instead
    // of going negative.
    EXPECT_DOUBLE_EQ(CodeBlockLayout::headerOffset(60, -30), 0);
}

// Confirmation depends on whether a target is set. The server's name has to appear in both the
// button and the question, so the user sees where the command will run.
TEST(CodeBlockLayout, ACommandForAnotherServerIsConfirmedFirst)
{
    const RunInTerminal own{QStringLiteral("ls"), std::nullopt};
    EXPECT_FALSE(own.needsConfirmation());
    EXPECT_EQ(own.buttonTitle(), QStringLiteral("Run in Terminal"));
    const RunInTerminal other{QStringLiteral("ls"), server("box")};
    EXPECT_TRUE(other.needsConfirmation());
    EXPECT_EQ(other.buttonTitle(), QStringLiteral("Run in Terminal on box"));
    EXPECT_TRUE(other.confirmationTitle().contains(QStringLiteral("box")));
}
