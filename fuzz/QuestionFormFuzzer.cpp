// libFuzzer harness for an agent's question forms: any JSON schema (the bytes as JSON) must make a
// form, and the form's rules must hold over the answers a person could give: the first answers,
// a press on every choice, a switch, text and numbers typed into every field.

#include "chat/reply/QuestionAnswers.h"
#include "chat/reply/QuestionForm.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void answerWith(const QuestionForm &form, const QuestionForm::Answers &answers)
{
    // Whatever was answered, a form that may be sent lacks no required field.
    check(!form.canSubmit(answers) || form.missingRequired(answers).isEmpty());
    const QuestionForm::Answers content = form.answerContent(answers);
    for (const QuestionForm::Field &field : form.fields) {
        (void)field.answerText(answers.value(field.name));
        (void)QuestionAnswers::numberText(answers, field.name);
        (void)QuestionAnswers::text(answers, field.name);
    }
    for (auto it = content.cbegin(); it != content.cend(); ++it)
        check(it.value() == it.value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isNull())
        return 0;
    JSONValue schema;
    try {
        schema = JSONValue::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    } catch (const DecodeError &) {
        return 0; // nested deeper than any daemon may send
    }
    const QuestionForm form = QuestionForm::fromSchema(schema);
    check(form == form);
    volatile size_t hash = qHash(form);
    (void)hash;

    QuestionForm::Answers answers = form.initialAnswers();
    answerWith(form, answers);
    for (const QuestionForm::Field &field : form.fields) {
        for (const QuestionForm::Choice &choice : field.kind.choices()) {
            answers = QuestionAnswers::press(field, answers, choice.value);
            (void)QuestionAnswers::isSelected(field, answers, choice.value);
        }
        answers = QuestionAnswers::setOn(answers, field.name, !QuestionAnswers::isOn(answers, field.name));
        answers = QuestionAnswers::editNumber(field, answers, QStringLiteral(" 2.5 "));
        answers = QuestionAnswers::editNumber(field, answers, QStringLiteral("1e308"));
        answers = QuestionAnswers::editText(answers, field.name, QString::fromUtf8(bytes.left(64)));
        if (field.other)
            answers = QuestionAnswers::editText(answers, field.other->name, QStringLiteral("mine"));
        answerWith(form, answers);
    }
    return 0;
}
