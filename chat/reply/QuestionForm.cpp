/*
 * Turns a JSON Schema into a list of fields and applies the rules on the answers given to them.
 * fromSchema builds the form, with fieldKind and choices deciding what each member becomes. The
 * other methods are const and keep no answers: a caller starts from initialAnswers, passes its
 * changed map to canSubmit or missingRequired, and takes what is sent from answerContent. The two
 * checks share one test of what counts as answered, while answerContent has its own rules per
 * value kind. The hashes at the end follow the same members that equality compares.
 */
#include "chat/reply/QuestionForm.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

const QString customSuffix = QStringLiteral("_custom");

// Gives nothing both when the member is absent and when it is not a string, so callers can fall
// back with value_or in either case.
std::optional<QString> stringMember(const JSONValue &object, const QString &key)
{
    const JSONValue *member = object.value(key);
    if (member && member->string())
        return *member->string();
    return std::nullopt;
}

// "first_name" → "First Name": underscores as spaces, each word's first letter upper case.
QString titleFromName(const QString &name)
{
    QString text = name;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        // The rest of a word is lowered, not kept: "userID" becomes "Userid".
        text[i] = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return text;
}

// Trims only to test; the value itself is left as it was. A null pointer counts as blank, so
// lookups can be passed straight in.
bool nonBlank(const JSONValue *value)
{
    return value && value->string() && !value->string()->trimmed().isEmpty();
}

// A usable answer: a non-blank own answer, or a number, a flag, a non-empty array or a
// non-blank string under the field's name.
bool usable(const QuestionForm::Field &field, const QuestionForm::Answers &answers)
{
    // The own answer is enough by itself: a required choice with nothing selected is answered once
    // its companion holds text.
    if (field.other) {
        const auto own = answers.constFind(field.other->name);
        if (own != answers.constEnd() && nonBlank(&*own))
            return true;
    }
    const auto found = answers.constFind(field.name);
    if (found == answers.constEnd())
        return false;
    switch (found->kind()) {
    // The value does not matter here: 0 and false are answers too.
    case JSONValue::Kind::number:
    case JSONValue::Kind::boolean:
        return true;
    case JSONValue::Kind::array:
        return !found->array()->isEmpty();
    case JSONValue::Kind::string:
        return nonBlank(&*found);
    case JSONValue::Kind::object:
    case JSONValue::Kind::null:
        return false;
    }
    return false;
}

// The order file browsers use for names: digit runs by their numeric value, the text between
// them by the user's locale, ignoring case. Done by hand, because the platform collator does not
// compare numbers in every locale (the C locale among them).
bool localizedStandardLess(const QString &a, const QString &b, const QCollator &collator)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0, j = 0;
    // At the start of each round i and j both stand at the beginning of a run. Runs are compared
    // in pairs, and the first pair that differs decides.
    while (i < a.size() && j < b.size()) {
        const bool digitA = isDigit(a.at(i)), digitB = isDigit(b.at(j));
        qsizetype endA = i, endB = j;
        while (endA < a.size() && isDigit(a.at(endA)) == digitA)
            ++endA;
        while (endB < b.size() && isDigit(b.at(endB)) == digitB)
            ++endB;
        const QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
        if (digitA && digitB) {
            QStringView numberA = runA, numberB = runB;
            // Leading zeros do not count, but the last digit stays, so "007" becomes "7" and "000"
            // becomes "0".
            while (numberA.size() > 1 && numberA.front() == u'0')
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.front() == u'0')
                numberB = numberB.mid(1);
            // Without leading zeros the longer run is the larger number: "item10" comes after
            // "item9" because "10" has two digits. Nothing is converted to an integer, so a run of
            // any length cannot overflow.
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (const int order = numberA.compare(numberB); order != 0)
                return order < 0;
        } else {
            if (const int order = collator.compare(runA, runB); order != 0)
                return order < 0;
        }
        // Runs that compare equal can differ in length ("01" and "1"), so each string moves on by
        // its own run.
        i = endA;
        j = endB;
    }
    // At least one name is used up here; the one with nothing left comes first, as "item" before
    // "item2".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    // Names that tie so far, such as "a01" and "a1", or "Size" and "size", are ordered by their
    // plain characters, so two different names never count as equal.
    return a < b;
}

// Rounds to at most three decimals and drops the zeros at the end: in a locale with a decimal
// point, 2.5 goes from "2.500" to "2.5", and 3 from "3.000" to "3".
QString localNumber(double number)
{
    const QLocale locale;
    QString text = locale.toString(number, 'f', 3);
    const QString point = locale.decimalPoint();
    // Zeros are cut only when there is a decimal part, otherwise 100 would lose its own. The
    // separator goes last, once no decimals are left behind it.
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

} // namespace

QList<QuestionForm::Choice> QuestionForm::Kind::choices() const
{
    if (const auto *single = as<Single>())
        return single->choices;
    if (const auto *multiple = as<Multiple>())
        return multiple->choices;
    return {};
}

// Reads choices from a list of alternatives first, then from a plain enum. A null schema, as from
// an array member without "items", gives no choices.
QList<QuestionForm::Choice> QuestionForm::choices(const JSONValue *schema)
{
    QList<Choice> out;
    if (!schema)
        return out;
    const JSONValue *list = schema->value(QStringLiteral("oneOf"));
    // "anyOf" is looked up only when "oneOf" is absent, not when it is present but unusable.
    if (!list)
        list = schema->value(QStringLiteral("anyOf"));
    if (list && list->array()) {
        for (const JSONValue &entry : *list->array()) {
            if (!entry.object())
                continue;
            std::optional<QString> value = stringMember(entry, QStringLiteral("const"));
            // An alternative without a string "const" may give its value as the first entry of its
            // own "enum". One with neither is left out, since there would be no string to store as
            // the answer.
            if (!value) {
                const JSONValue *values = entry.value(QStringLiteral("enum"));
                if (values && values->array() && !values->array()->isEmpty() && values->array()->first().string())
                    value = *values->array()->first().string();
            }
            if (!value)
                continue;
            out.append(Choice{*value, stringMember(entry, QStringLiteral("title")).value_or(*value),
                              stringMember(entry, QStringLiteral("description"))});
        }
        // A list of alternatives is final even when it yields nothing; "enum" is then not read.
        return out;
    }
    QStringList titles;
    if (const JSONValue *names = schema->value(QStringLiteral("enumNames")); names && names->array()) {
        for (const JSONValue &name : *names->array()) {
            if (name.string())
                titles.append(*name.string());
        }
    }
    if (const JSONValue *values = schema->value(QStringLiteral("enum")); values && values->array()) {
        const auto &entries = *values->array();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!entries[i].string())
                continue;
            const QString &value = *entries[i].string();
            // Titles are matched by position, and a value beyond the end of the titles shows
            // itself: "enum" ["s", "m"] with "enumNames" ["Small"] gives the titles "Small" and
            // "m".
            out.append(Choice{value, i < titles.size() ? titles[i] : value, std::nullopt});
        }
    }
    return out;
}

QuestionForm::Kind QuestionForm::fieldKind(const JSONValue &property)
{
    // These types decide before any choices are looked at, so a "number" with an "enum" is still a
    // number field. Other types, "string" among them, go on to the choices below.
    if (const auto type = stringMember(property, QStringLiteral("type")); type && property.object()) {
        if (*type == QStringLiteral("boolean"))
            return Kind::Toggle{};
        if (*type == QStringLiteral("number"))
            return Kind::Number{false};
        if (*type == QStringLiteral("integer"))
            return Kind::Number{true};
        if (*type == QStringLiteral("array"))
            return Kind::Multiple{choices(property.value(QStringLiteral("items")))};
    }
    QList<Choice> found = choices(&property);
    if (!found.isEmpty())
        return Kind::Single{std::move(found)};
    return Kind::Text{};
}

// A schema without an object under "properties" gives a form with no fields, which canSubmit
// accepts.
QuestionForm QuestionForm::fromSchema(const JSONValue &schema)
{
    QuestionForm form;
    const JSONValue *properties = schema.value(QStringLiteral("properties"));
    if (!properties || !properties->object())
        return form;
    const JSONValue::Object &members = *properties->object();

    QSet<QString> required;
    if (const JSONValue *names = schema.value(QStringLiteral("required")); names && names->array()) {
        for (const JSONValue &name : *names->array()) {
            if (name.string())
                required.insert(*name.string());
        }
    }

    // The fields follow the sorted names, not the order in which the schema was written.
    QStringList names = members.keys();
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
                     [&collator](const QString &a, const QString &b) { return localizedStandardLess(a, b, collator); });

    for (const QString &name : std::as_const(names)) {
        // With both "color" and "color_custom" present, the second becomes the companion of the
        // first and gets no field. Without "color" it is an ordinary field.
        if (name.endsWith(customSuffix) && members.contains(name.chopped(customSuffix.size())))
            continue;
        const JSONValue &member = members[name];
        Field field;
        field.name = name;
        field.title = member.object() ? stringMember(member, QStringLiteral("title")).value_or(titleFromName(name))
                                      : titleFromName(name);
        if (member.object())
            field.detail = stringMember(member, QStringLiteral("description"));
        field.kind = fieldKind(member);
        field.required = required.contains(name);
        // Taken as it is, without a check against the field's kind.
        if (const JSONValue *value = member.value(QStringLiteral("default")))
            field.defaultValue = *value;
        const QString companion = name + customSuffix;
        // Only the companion's title and description are read; a default or a "required" entry of
        // its own has no effect.
        if (members.contains(companion)) {
            const JSONValue &other = members[companion];
            field.other = Other{companion, stringMember(other, QStringLiteral("title")).value_or(QStringLiteral("Other")),
                                stringMember(other, QStringLiteral("description"))};
        }
        form.fields.append(std::move(field));
    }
    return form;
}

QuestionForm::Answers QuestionForm::initialAnswers() const
{
    Answers answers;
    for (const Field &field : fields) {
        // A switch without a default starts as false, which counts as answered, so an untouched
        // switch does not hold back a required field.
        if (field.defaultValue)
            answers.insert(field.name, *field.defaultValue);
        else if (field.kind.as<Kind::Toggle>())
            answers.insert(field.name, JSONValue(false));
    }
    return answers;
}

QList<QuestionForm::Field> QuestionForm::missingRequired(const Answers &answers) const
{
    QList<Field> missing;
    for (const Field &field : fields) {
        if (field.required && !usable(field, answers))
            missing.append(field);
    }
    return missing;
}

bool QuestionForm::canSubmit(const Answers &answers) const
{
    if (!missingRequired(answers).isEmpty())
        return false;
    // Must come before the last test, which is false for an empty list and would make a question
    // without fields impossible to send.
    if (fields.isEmpty())
        return true;
    // With only optional fields at least one still needs an answer.
    return std::any_of(fields.cbegin(), fields.cend(), [&answers](const Field &field) { return usable(field, answers); });
}

QuestionForm::Answers QuestionForm::answerContent(const Answers &answers) const
{
    Answers content;
    for (const Field &field : fields) {
        // Goes by the fields, so keys in the map that belong to no field or companion are not
        // sent.
        if (const auto found = answers.constFind(field.name); found != answers.constEnd()) {
            switch (found->kind()) {
            case JSONValue::Kind::string:
                // Blank strings are left out, but others are sent untrimmed, unlike the own answer
                // below.
                if (nonBlank(&*found))
                    content.insert(field.name, *found);
                break;
            case JSONValue::Kind::array:
                if (!found->array()->isEmpty())
                    content.insert(field.name, *found);
                break;
            case JSONValue::Kind::null:
                break;
            case JSONValue::Kind::number:
            case JSONValue::Kind::boolean:
            case JSONValue::Kind::object:
                content.insert(field.name, *found);
                break;
            }
        }
        if (field.other) {
            const auto own = answers.constFind(field.other->name);
            if (own != answers.constEnd() && nonBlank(&*own))
                content.insert(field.other->name, JSONValue(own->string()->trimmed()));
        }
    }
    return content;
}

std::optional<QString> QuestionForm::Field::answerText(const std::optional<JSONValue> &value) const
{
    QMap<QString, QString> titles;
    for (const Choice &choice : kind.choices()) {
        // When a value is listed twice, the first title is the one shown.
        if (!titles.contains(choice.value))
            titles.insert(choice.value, choice.title);
    }
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case JSONValue::Kind::string:
        // A string that matches no choice reads as itself, which also covers text fields.
        return titles.value(*value->string(), *value->string());
    case JSONValue::Kind::number:
        return localNumber(*value->number());
    case JSONValue::Kind::boolean:
        return *value->boolean() ? QStringLiteral("Yes") : QStringLiteral("No");
    case JSONValue::Kind::array: {
        QStringList parts;
        for (const JSONValue &member : *value->array()) {
            if (member.string())
                parts.append(titles.value(*member.string(), *member.string()));
        }
        // An empty array, or one without strings, reads as no answer instead of an empty line.
        if (parts.isEmpty())
            return std::nullopt;
        return parts.join(QStringLiteral(", "));
    }
    case JSONValue::Kind::object:
    case JSONValue::Kind::null:
        return std::nullopt;
    }
    return std::nullopt;
}

size_t qHash(const QuestionForm::Choice &choice, size_t seed) noexcept
{
    // The flag keeps an absent detail apart from an empty one, which value_or alone would merge.
    return qHashMulti(seed, choice.value, choice.title, choice.detail.value_or(QString()), choice.detail.has_value());
}

size_t qHash(const QuestionForm::Kind &kind, size_t seed) noexcept
{
    // The index tells kinds without further data apart, such as text and a switch.
    seed = qHash(kind.value().index(), seed);
    for (const auto &choice : kind.choices())
        seed = qHash(choice, seed);
    if (const auto *number = kind.as<QuestionForm::Kind::Number>())
        seed = qHash(number->integer, seed);
    return seed;
}

size_t qHash(const QuestionForm::Other &other, size_t seed) noexcept
{
    return qHashMulti(seed, other.name, other.title, other.detail.value_or(QString()));
}

size_t qHash(const QuestionForm::Field &field, size_t seed) noexcept
{
    seed = qHashMulti(seed, field.name, field.title, field.detail.value_or(QString()), field.kind, field.required);
    if (field.defaultValue)
        seed = qHash(*field.defaultValue, seed);
    if (field.other)
        seed = qHash(*field.other, seed);
    return seed;
}

size_t qHash(const QuestionForm &form, size_t seed) noexcept
{
    // Each hash seeds the next, so the order of the fields counts, as it does for equality.
    for (const auto &field : form.fields)
        seed = qHash(field, seed);
    return seed;
}
