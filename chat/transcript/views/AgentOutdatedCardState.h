#pragma once

// The outdated-agent notice's card: the daemon's sentence, and while the chat has not moved on,
// the Update button (with the note of the last update), the progress line, or the line that the
// agent is updated with the offer to send the last message again.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class SessionConnection;
class TranscriptContext;
struct AgentOutdated;
Q_MOC_INCLUDE("chat/transcript/views/TranscriptContext.h")

class AgentOutdatedCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(TranscriptContext *context READ context WRITE setContext NOTIFY itemChanged)
    // "stale" (only the sentence, in red), "hidden" (the chat has no connection), "updating",
    // "updated" or "offer" (the Update button).
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString updatingText READ updatingText NOTIFY changed)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY changed)
    Q_PROPERTY(bool canTryAgain READ canTryAgain NOTIFY changed)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY changed)
    // The note under the button; empty when there is none.
    Q_PROPERTY(QString note READ note NOTIFY changed)

public:
    explicit AgentOutdatedCardState(QObject *parent = nullptr);

    QVariant item() const { return m_item; }
    void setItem(const QVariant &item);
    TranscriptContext *context() const { return m_context; }
    void setContext(TranscriptContext *context);
    QString phase() const { return m_phase; }
    QString message() const { return m_message; }
    QString updatingText() const { return m_updatingText; }
    QString updatedText() const { return m_updatedText; }
    bool canTryAgain() const { return m_canTryAgain; }
    QString updateTitle() const { return m_updateTitle; }
    QString note() const { return m_note; }

    // Updates the agent on the server to the notice's target.
    Q_INVOKABLE void update();
    // Sends the chat's last own message again.
    Q_INVOKABLE void tryAgain();

Q_SIGNALS:
    void itemChanged();
    void changed();

private:
    void follow();
    void rebuild();
    const AgentOutdated *outdated() const;

    QVariant m_item;
    QPointer<TranscriptContext> m_context;
    QPointer<SessionConnection> m_followed;
    QList<QMetaObject::Connection> m_connections;
    QString m_phase = QStringLiteral("hidden");
    QString m_message;
    QString m_updatingText;
    QString m_updatedText;
    bool m_canTryAgain = false;
    QString m_updateTitle;
    QString m_note;
};
