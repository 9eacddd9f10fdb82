/*
 * Turns a question item into plain values that a QML card can bind to, holds the answers while
 * they are given, and sends them to the session. Setting an item derives the form, its fields and
 * the closed texts from it in one pass. Edits produce a new set of answers, which is stored and
 * signalled only when it differs. Submitting and skipping share one sending path, whose
 * asynchronous end touches the state only if it still belongs to the question that was sent.
 */
#include "chat/transcript/views/QuestionCardState.h"

#include "chat/reply/QuestionAnswers.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "chat/transcript/views/ValueRefs.h"
#include "core/TaskHandle.h"

QuestionCardState::QuestionCardState(QObject *parent) : QObject(parent) {}

void QuestionCardState::setItem(const QVariant &item)
{
    // Taken without comparing, so an item with the same question but a new state, such as closed,
    // is worked through again.
    m_item = item;
    rebuild();
}

void QuestionCardState::setContext(TranscriptContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    // Nothing is rebuilt: the derived values come from the item alone, and the context is read
    // only when an answer is sent.
    Q_EMIT itemChanged();
}

void QuestionCardState::rebuild()
{
    const TranscriptItem *item = valueIn<TranscriptItem>(m_item);
    const QuestionItem *question = item ? item->as<QuestionItem>() : nullptr;
    // Without a question the earlier form and answers stay as they are, but nothing can be sent,
    // as send() looks the question up in the item again.
    if (!question) {
        Q_EMIT itemChanged();
        return;
    }
    // The first question does not count as another one, since no id is stored yet. The same id
    // arriving again keeps the answers given so far.
    const bool another = !m_questionId.isEmpty() && m_questionId != question->id;
    m_questionId = question->id;
    if (another) {
        // A send in flight holds the earlier count, so its end no longer matches and leaves the
        // new question's sending flag alone.
        ++m_handings;
        m_started = false;
        m_answers = {};
        // The signal for this change waits until the new form is in place further down; sent here,
        // bindings would read the emptied answers against the old fields.
        ++m_revision;
        setSending(false);
    }
    m_open = !question->closed.has_value();
    m_message = question->request.message;
    // The form is built afresh only when the schema changes.
    if (!(question->request.schema == m_schema) || m_fields.isEmpty()) {
        // An empty field list also leads here, so the first question gets its form even if its
        // schema equals the initial value of m_schema.
        m_schema = question->request.schema;
        m_form = QuestionForm::fromSchema(m_schema);
        m_fields.clear();
        for (const QuestionForm::Field &field : m_form.fields) {
            // Stays "text" for a field whose kind matches none of the branches below.
            QString kind = QStringLiteral("text");
            bool integer = false;
            if (field.kind.as<QuestionForm::Kind::Single>())
                kind = QStringLiteral("single");
            else if (field.kind.as<QuestionForm::Kind::Multiple>())
                kind = QStringLiteral("multiple");
            else if (const auto *number = field.kind.as<QuestionForm::Kind::Number>()) {
                kind = QStringLiteral("number");
                integer = number->integer;
            } else if (field.kind.as<QuestionForm::Kind::Toggle>())
                kind = QStringLiteral("toggle");
            QVariantList choices;
            for (const QuestionForm::Choice &choice : field.kind.choices())
                choices.append(QVariantMap{{QStringLiteral("value"), choice.value},
                                           {QStringLiteral("title"), choice.title},
                                           {QStringLiteral("detail"), choice.detail.value_or(QString())}});
            QVariant other;
            if (field.other)
                other = QVariantMap{{QStringLiteral("name"), field.other->name},
                                    {QStringLiteral("title"), field.other->title},
                                    {QStringLiteral("placeholder"), QuestionAnswers::companionPlaceholder(*field.other)}};
            m_fields.append(QVariantMap{{QStringLiteral("name"), field.name},
                                        {QStringLiteral("title"), field.title},
                                        {QStringLiteral("detail"), field.detail.value_or(QString())},
                                        {QStringLiteral("required"), field.required},
                                        {QStringLiteral("kind"), kind},
                                        {QStringLiteral("integer"), integer},
                                        {QStringLiteral("choices"), choices},
                                        {QStringLiteral("other"), other}});
        }
    }
    // Any other closing action leaves this false.
    m_accepted = question->closed && question->closed->action == QLatin1String("accept");
    m_closedHeader = QuestionAnswers::closedHeader(question->request.whole());
    m_closedLines.clear();
    m_closedNote.clear();
    if (question->closed) {
        const QuestionClosed closed = question->closed->whole();
        // Reads the answers through m_form, so the form must already be the one built for this
        // question's schema.
        for (const auto &line : QuestionAnswers::closedLines(m_form, closed))
            m_closedLines.append(
                QVariantMap{{QStringLiteral("text"), line.text}, {QStringLiteral("accessibility"), line.accessibility}});
        m_closedNote = QuestionAnswers::closedNote(closed).value_or(QString());
    }
    // The answers start from the form's starting answers the first time the open card shows.
    if (m_open && !m_started)
        start();
    else if (another)
        Q_EMIT answersChanged();
    // Sent once all derived values are set, and before handedOn, so controls that take their text
    // again find the new form and answers.
    Q_EMIT itemChanged();
    if (another)
        Q_EMIT handedOn();
}

const QuestionForm::Field *QuestionCardState::field(int index) const
{
    // The pointer leads into m_form and holds only until the form is next rebuilt. An index
    // outside the fields gives null, which callers turn into an empty or false result, or into no
    // edit.
    return index >= 0 && index < m_form.fields.size() ? &m_form.fields[index] : nullptr;
}

void QuestionCardState::setAnswers(QuestionForm::Answers answers)
{
    // A control that writes back what it just read ends here, without a new revision or signal.
    if (answers == m_answers)
        return;
    m_answers = std::move(answers);
    ++m_revision;
    Q_EMIT answersChanged();
}

void QuestionCardState::start()
{
    if (m_started)
        return;
    // Set before the signal, so a handler that calls start() again returns at once. Only a change
    // to another question clears it.
    m_started = true;
    m_answers = m_form.initialAnswers();
    ++m_revision;
    Q_EMIT answersChanged();
}

bool QuestionCardState::isSelected(int index, const QString &value) const
{
    const auto *f = field(index);
    return f && QuestionAnswers::isSelected(*f, m_answers, value);
}

void QuestionCardState::press(int index, const QString &value)
{
    if (const auto *f = field(index))
        setAnswers(QuestionAnswers::press(*f, m_answers, value));
}

QString QuestionCardState::numberText(int index) const
{
    const auto *f = field(index);
    return f ? QuestionAnswers::numberText(m_answers, f->name) : QString();
}

void QuestionCardState::editNumber(int index, const QString &text)
{
    if (const auto *f = field(index))
        setAnswers(QuestionAnswers::editNumber(*f, m_answers, text));
}

QString QuestionCardState::text(const QString &key) const
{
    // Goes by key and not by field index, because a field's `other` entry has a name but no index
    // of its own.
    return QuestionAnswers::text(m_answers, key);
}

void QuestionCardState::editText(const QString &key, const QString &text)
{
    setAnswers(QuestionAnswers::editText(m_answers, key, text));
}

bool QuestionCardState::isOn(int index) const
{
    const auto *f = field(index);
    return f && QuestionAnswers::isOn(m_answers, f->name);
}

void QuestionCardState::setOn(int index, bool on)
{
    if (const auto *f = field(index))
        setAnswers(QuestionAnswers::setOn(m_answers, f->name, on));
}

void QuestionCardState::submit()
{
    // Checks only the answers; whether the question is open and no send is running is checked in
    // send(), for skipping too.
    if (!canSubmit())
        return;
    send(QStringLiteral("accept"), m_form.answerContent(m_answers));
}

void QuestionCardState::skip()
{
    // Does not ask canSubmit(), so incomplete answers do not stand in the way of declining.
    send(QStringLiteral("decline"), std::nullopt);
}

void QuestionCardState::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void QuestionCardState::send(const QString &action, std::optional<QuestionForm::Answers> content)
{
    const TranscriptItem *item = valueIn<TranscriptItem>(m_item);
    const QuestionItem *question = item ? item->as<QuestionItem>() : nullptr;
    QPointer<SessionModel> session = m_context ? m_context->session() : nullptr;
    if (!question || !session || m_sending || !m_open)
        return;
    // Raised before the task starts, so a second press during the send returns at the check above.
    setSending(true);
    QPointer<QuestionCardState> self(this);
    // The task works on its own copy of the question, as the item may be replaced while it waits.
    // If a send starts at count 0 and the state is handed on, the count is 1 when it ends, and the
    // flag is left alone.
    startTask("question answer",
              [self, session, asked = *question, action, content, round = m_handings](TaskHandle) -> QCoro::Task<void> {
                  try {
                      // If the session is gone by now, nothing is sent and the flag is cleared
                      // below.
                      if (session)
                          co_await session->answerQuestion(asked, action, content);
                  } catch (...) {
                      // The buttons come back whatever ended the send; the failure goes on to the log.
                      if (self && self->m_handings == round)
                          self->setSending(false);
                      throw;
                  }
                  // Checked again after the wait, during which the state may have been destroyed
                  // or handed another question.
                  if (self && self->m_handings == round)
                      self->setSending(false);
              });
}
