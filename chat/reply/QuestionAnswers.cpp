/*
 * Reads and changes the answers to a question form, a map from field name to JSON value, and words
 * the outcome once the form is closed. The editing functions take the map by value and return the
 * changed copy, so nothing changes until the caller stores the result. A missing entry or one of
 * an unexpected JSON type reads as unanswered rather than as an error. For a closed form,
 * closedLines and closedNote split the cases: an accepted form gets lines and no note, every other
 * action a note and no lines.
 */
#include "chat/reply/QuestionAnswers.h"

#include <QSet>
#include <QStringList>

#include <cmath>

namespace QuestionAnswers {

namespace {

// The strings in a multiple-choice answer. Members that aren't strings are skipped and duplicates
// collapse; the set has no order, which is why press rebuilds it from the choices.
QSet<QString> selection(const Answers &answers, const QString &name)
{
    QSet<QString> values;
    const auto found = answers.constFind(name);
    if (found == answers.constEnd() || !found->array())
        return values;
    for (const JSONValue &member : *found->array())
        if (member.string())
            values.insert(*member.string());
    return values;
}

QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

bool isSelected(const QuestionForm::Field &field, const Answers &answers, const QString &value)
{
    if (field.kind.as<QuestionForm::Kind::Multiple>())
        return selection(answers, field.name).contains(value);
    const auto found = answers.constFind(field.name);
    return found != answers.constEnd() && found->string() && *found->string() == value;
}

Answers press(const QuestionForm::Field &field, Answers answers, const QString &value)
{
    // A single choice is replaced, not toggled: pressing the selected value again keeps it.
    if (!field.kind.as<QuestionForm::Kind::Multiple>()) {
        answers.insert(field.name, JSONValue(value));
        return answers;
    }
    QSet<QString> selected = selection(answers, field.name);
    if (selected.contains(value))
        selected.remove(value);
    else
        selected.insert(value);
    // Walks the form's choices so the stored array follows their order, not the order of presses.
    // With choices A, B, C, pressing C and then A stores A, C. Values that are no longer among the
    // choices drop out, and deselecting the last one stores an empty array rather than removing
    // the entry.
    JSONValue::Array ordered;
    for (const QuestionForm::Choice &choice : field.kind.choices())
        if (selected.contains(choice.value))
            ordered.append(JSONValue(choice.value));
    answers.insert(field.name, JSONValue(std::move(ordered)));
    return answers;
}

QString numberText(const Answers &answers, const QString &name, const QLocale &locale)
{
    const auto found = answers.constFind(name);
    if (found == answers.constEnd() || !found->number())
        return {};
    QLocale plain = locale;
    // editNumber refuses group separators, so the text shown must not contain any, or it could not
    // be read back.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(*found->number(), 'g', QLocale::FloatingPointShortest);
}

Answers editNumber(const QuestionForm::Field &field, Answers answers, const QString &text, const QLocale &locale)
{
    const QString trimmed = trimmedSpacesAndTabs(text);
    // Clearing the field removes the answer, so it counts as unanswered instead of as zero.
    if (trimmed.isEmpty()) {
        answers.remove(field.name);
        return answers;
    }
    QLocale strict = locale;
    // Without this, a German locale could take the point in "1.234" as grouping and read 1234.
    // Refused here, the text goes on to the C locale below and reads as 1.234, while "1,5" is
    // already read as 1.5 by the German locale.
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = strict.toDouble(trimmed, &ok);
    if (!ok) {
        // A point reads as the decimal separator in every locale; the C locale's comma is a
        // group separator, which is refused like the locale's own.
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        value = c.toDouble(trimmed, &ok);
    }
    // Text that isn't a finite number, such as a lone minus sign while typing, leaves the previous
    // answer in place.
    if (!ok || !std::isfinite(value))
        return answers;
    const auto *number = field.kind.as<QuestionForm::Kind::Number>();
    // Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    if (number && number->integer)
        value = std::round(value);
    answers.insert(field.name, JSONValue(value));
    return answers;
}

QString text(const Answers &answers, const QString &key)
{
    const auto found = answers.constFind(key);
    if (found == answers.constEnd() || !found->string())
        return {};
    return *found->string();
}

Answers editText(Answers answers, const QString &key, const QString &text)
{
    answers.insert(key, JSONValue(text));
    return answers;
}

bool isOn(const Answers &answers, const QString &name)
{
    const auto found = answers.constFind(name);
    // True only for a stored JSON true; a missing entry or another type counts as off.
    return found != answers.constEnd() && found->boolean() == true;
}

Answers setOn(Answers answers, const QString &name, bool on)
{
    answers.insert(name, JSONValue(on));
    return answers;
}

QString companionPlaceholder(const QuestionForm::Other &other)
{
    return other.detail.value_or(QStringLiteral("Type your own answer (optional)"));
}

QList<ClosedLine> closedLines(const QuestionForm &form, const QuestionClosed &closed)
{
    QList<ClosedLine> lines;
    if (closed.action != QLatin1String("accept"))
        return lines;
    const Answers content = closed.content.value_or(Answers());
    for (const QuestionForm::Field &field : form.fields) {
        QStringList parts;
        const auto found = content.constFind(field.name);
        // An unanswered field is still asked, with no value, so the field itself decides whether
        // there is something to show.
        if (const auto answer = field.answerText(found == content.constEnd() ? std::nullopt : std::optional<JSONValue>(*found)))
            parts << *answer;
        // The person's own words are stored under the companion's name, not the field's, and
        // follow the chosen answer.
        if (field.other) {
            const auto own = content.constFind(field.other->name);
            if (own != content.constEnd() && own->string())
                parts << *own->string();
        }
        if (parts.isEmpty())
            continue;
        // For a field titled Colour answered with "Red" and the own text "dark", the two strings
        // are "Red · dark" and "Colour: Red, dark".
        lines.append(ClosedLine{parts.join(QStringLiteral(" \u00b7 ")),
                                field.title + QStringLiteral(": ") + parts.join(QStringLiteral(", "))});
    }
    return lines;
}

std::optional<QString> closedNote(const QuestionClosed &closed)
{
    if (closed.action == QLatin1String("accept"))
        return std::nullopt;
    if (closed.action == QLatin1String("decline"))
        return QStringLiteral("Skipped");
    // Reached by any action other than accept and decline, including ones not known here.
    if (closed.reason)
        return QStringLiteral("Cancelled: ") + *closed.reason;
    return QStringLiteral("Cancelled");
}

QString closedHeader(const QuestionRequest &request)
{
    return request.message.isEmpty() ? QStringLiteral("Question") : request.message;
}

} // namespace QuestionAnswers
