#pragma once

// The approval card's state: which of open, answered or closed the item is in, the texts of each
// state, the answer buttons, and the answering flag while an answer is on its way. The card never
// changes the item: it changes state when the chat model records the daemon's outcome.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class TranscriptContext;
Q_MOC_INCLUDE("chat/transcript/views/TranscriptContext.h")

class ApprovalCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(TranscriptContext *context READ context WRITE setContext NOTIFY itemChanged)
    // "open", "answered" or "closed".
    Q_PROPERTY(QString state READ state NOTIFY itemChanged)
    // The description of the tool's input; empty when there is none.
    Q_PROPERTY(QString detail READ detail NOTIFY itemChanged)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY itemChanged)
    // The request's whole title, and its head as an open card shows it.
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString titleShown READ titleShown NOTIFY itemChanged)
    Q_PROPERTY(int titleTotalLines READ titleTotalLines NOTIFY itemChanged)
    Q_PROPERTY(int titleHiddenLines READ titleHiddenLines NOTIFY itemChanged)
    // {id, name, kind, role ("primary", "refusing", "other"), shortcut, help}, left to right.
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY itemChanged)
    // The answer signs with this device's key; the caption says how.
    Q_PROPERTY(bool signs READ signs NOTIFY itemChanged)
    Q_PROPERTY(QString signingCaption READ signingCaption CONSTANT)
    // Answered: whether the chosen option approves, and the outcome's words.
    Q_PROPERTY(bool approved READ approved NOTIFY itemChanged)
    Q_PROPERTY(QString outcome READ outcome NOTIFY itemChanged)
    // Closed: "Cancelled" or "Expired: <reason>".
    Q_PROPERTY(QString closedText READ closedText NOTIFY itemChanged)
    Q_PROPERTY(bool answering READ answering NOTIFY answeringChanged)

public:
    explicit ApprovalCardState(QObject *parent = nullptr);

    QVariant item() const { return m_item; }
    void setItem(const QVariant &item);
    TranscriptContext *context() const { return m_context; }
    void setContext(TranscriptContext *context);
    QString state() const { return m_state; }
    QString detail() const { return m_detail; }
    bool hasDetail() const { return m_hasDetail; }
    QString title() const { return m_title; }
    QString titleShown() const { return m_titleShown; }
    int titleTotalLines() const { return m_titleTotal; }
    int titleHiddenLines() const { return m_titleHidden; }
    QVariantList buttons() const { return m_buttons; }
    bool signs() const { return m_signs; }
    QString signingCaption() const;
    bool approved() const { return m_approved; }
    QString outcome() const { return m_outcome; }
    QString closedText() const { return m_closedText; }
    bool answering() const { return m_answering; }

    // Sends the answer with this option; the buttons are disabled until the send returns.
    Q_INVOKABLE void respond(const QString &optionID);

Q_SIGNALS:
    void itemChanged();
    void answeringChanged();

private:
    void rebuild();
    void setAnswering(bool answering);

    QVariant m_item;
    QPointer<TranscriptContext> m_context;
    QString m_state = QStringLiteral("open");
    QString m_detail, m_title, m_titleShown, m_outcome, m_closedText;
    bool m_hasDetail = false, m_signs = false, m_approved = false, m_answering = false;
    int m_titleTotal = 0, m_titleHidden = 0;
    QVariantList m_buttons;
};
