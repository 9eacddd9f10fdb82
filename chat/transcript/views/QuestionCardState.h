#pragma once

// The question card's state: the form built from the question's schema, the answers being given
// (filled once with the form's starting answers), the sending flag, and what a closed question
// shows. Every control reads and changes the answers through the rules of QuestionAnswers.
// Handed another question (a list handing its row on), the state starts over for it: its
// starting answers, not sending, and the end of a send still in flight is only its own question's.

#include "chat/reply/QuestionForm.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class TranscriptContext;
Q_MOC_INCLUDE("chat/transcript/views/TranscriptContext.h")

class QuestionCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(TranscriptContext *context READ context WRITE setContext NOTIFY itemChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY itemChanged)
    Q_PROPERTY(QString message READ message NOTIFY itemChanged)
    // {name, title, detail, required, kind ("single", "multiple", "number", "text", "toggle"),
    // choices [{value, title, detail}], other (null or {name, title, placeholder})}, in form order.
    Q_PROPERTY(QVariantList fields READ fields NOTIFY itemChanged)
    // Changes with every change of the answers; bindings that read answers depend on it.
    Q_PROPERTY(int revision READ revision NOTIFY answersChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY answersChanged)
    Q_PROPERTY(bool started READ started NOTIFY answersChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // Closed: whether it was answered, its header, the answer lines ({text, accessibility}) and
    // the note of a skipped or cancelled question.
    Q_PROPERTY(bool accepted READ accepted NOTIFY itemChanged)
    Q_PROPERTY(QString closedHeader READ closedHeader NOTIFY itemChanged)
    Q_PROPERTY(QVariantList closedLines READ closedLines NOTIFY itemChanged)
    Q_PROPERTY(QString closedNote READ closedNote NOTIFY itemChanged)

public:
    explicit QuestionCardState(QObject *parent = nullptr);

    QVariant item() const { return m_item; }
    void setItem(const QVariant &item);
    TranscriptContext *context() const { return m_context; }
    void setContext(TranscriptContext *context);
    bool isOpen() const { return m_open; }
    QString message() const { return m_message; }
    QVariantList fields() const { return m_fields; }
    int revision() const { return m_revision; }
    bool canSubmit() const { return m_form.canSubmit(m_answers); }
    bool started() const { return m_started; }
    bool sending() const { return m_sending; }
    bool accepted() const { return m_accepted; }
    QString closedHeader() const { return m_closedHeader; }
    QVariantList closedLines() const { return m_closedLines; }
    QString closedNote() const { return m_closedNote; }
    const QuestionForm::Answers &answers() const { return m_answers; }

    // Fills the answers with the form's starting answers, once.
    Q_INVOKABLE void start();
    Q_INVOKABLE bool isSelected(int field, const QString &value) const;
    Q_INVOKABLE void press(int field, const QString &value);
    Q_INVOKABLE QString numberText(int field) const;
    Q_INVOKABLE void editNumber(int field, const QString &text);
    Q_INVOKABLE QString text(const QString &key) const;
    Q_INVOKABLE void editText(const QString &key, const QString &text);
    Q_INVOKABLE bool isOn(int field) const;
    Q_INVOKABLE void setOn(int field, bool on);
    // Answers with "accept" and the answers' content, or "decline" without content.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void skip();

Q_SIGNALS:
    void itemChanged();
    void answersChanged();
    void sendingChanged();
    // The state was handed another question and started over: controls that took their text
    // from the answers once take it again.
    void handedOn();

private:
    void rebuild();
    void setAnswers(QuestionForm::Answers answers);
    void send(const QString &action, std::optional<QuestionForm::Answers> content);
    void setSending(bool sending);
    const QuestionForm::Field *field(int index) const;

    QVariant m_item;
    QPointer<TranscriptContext> m_context;
    JSONValue m_schema;
    QuestionForm m_form;
    QuestionForm::Answers m_answers;
    bool m_open = true, m_started = false, m_sending = false, m_accepted = false;
    int m_revision = 0;
    // The question shown, and how many times the state was handed another one (a send's end
    // belongs to the question it was sent for).
    QString m_questionId;
    int m_handings = 0;
    QString m_message, m_closedHeader, m_closedNote;
    QVariantList m_fields, m_closedLines;
};
