#pragma once

#include "chat/reply/QuestionForm.h"
#include "connection/wire/Content.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// How the question card's controls read and change the answers being given (the answers
// dictionary of QuestionForm, keyed by field and companion names), and what a closed question
// card shows. Pure functions: the card keeps the answers and calls these.
namespace QuestionAnswers {

using Answers = QuestionForm::Answers;

// Whether a choice row is selected: for a single choice the answer is that value as a string; for
// a multiple choice the answer is an array holding it.
bool isSelected(const QuestionForm::Field &field, const Answers &answers, const QString &value);
// A press on a choice row: a single choice stores the value; a multiple choice adds or takes it
// out and stores the selected values in the order of the choice list.
Answers press(const QuestionForm::Field &field, Answers answers, const QString &value);

// What a number field shows: the answer when it is a number, in the locale without grouping.
QString numberText(const Answers &answers, const QString &name, const QLocale &locale = QLocale());
// An edit of a number field. Spaces and tabs at both ends are trimmed; a number as the locale
// writes it ("3,5" where the comma is the decimal separator), or with a point, becomes the
// answer (rounded half away from zero for an integer field); an empty field removes the answer;
// any other text leaves it as it was.
Answers editNumber(const QuestionForm::Field &field, Answers answers, const QString &text, const QLocale &locale = QLocale());

// What an answer field shows: the answer when it is a string, else nothing.
QString text(const Answers &answers, const QString &key);
// Stores the text as it is (not trimmed).
Answers editText(Answers answers, const QString &key, const QString &text);

// A switch is on only for the answer true.
bool isOn(const Answers &answers, const QString &name);
Answers setOn(Answers answers, const QString &name, bool on);

// The placeholder of a field's own-answer companion.
QString companionPlaceholder(const QuestionForm::Other &other);

// One line of an accepted question's answers.
struct ClosedLine {
    QString text;          // the parts joined with " · "
    QString accessibility; // "<title>: " and the parts joined with ", "

    bool operator==(const ClosedLine &) const = default;
};
// The lines of an accepted question, one per field that has a part: the field's answer text and
// its companion's string answer.
QList<ClosedLine> closedLines(const QuestionForm &form, const QuestionClosed &closed);
// "Skipped" for "decline"; "Cancelled" (with ": " and the reason when one is given) for any other
// action but "accept", which has none.
std::optional<QString> closedNote(const QuestionClosed &closed);
// The closed card's header: the question's message, or "Question" when it is empty.
QString closedHeader(const QuestionRequest &request);

} // namespace QuestionAnswers
