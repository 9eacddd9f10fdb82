#pragma once

// The banner over a chat's composer while the chat repeats a message: the first listed schedule of
// the chat's server bound to the chat (never for a draft), its timing and message in words, and
// the editor it opens. Follows the connection's schedule list. Main thread only.

#include "connection/wire/ScheduleInfo.h"

#include <QObject>
#include <QPointer>

#include <optional>

#include "chat/schedules/RepeatEditor.h"
class ServerConnection;
class SessionModel;

class RepeatBanner : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // The open editor; null while none is open.
    Q_PROPERTY(RepeatEditor *editor READ editor NOTIFY editorChanged)

public:
    RepeatBanner(ServerConnection *connection, SessionModel *chat, QObject *parent = nullptr);
    ~RepeatBanner() override;

    // The chat's repeat as the connection lists it now; none for a draft.
    std::optional<ScheduleInfo> schedule() const;
    bool shown() const { return schedule().has_value(); }
    bool paused() const;
    // "arrow.clockwise" while it runs, "pause.circle" while paused.
    QString symbol() const;
    // "Repeats daily at 9:00 AM", or "Paused: repeats …".
    QString title() const;
    // "· " and the message.
    QString detail() const;
    static QString title(const ScheduleInfo &schedule);

    RepeatEditor *editor() const { return m_editor; }
    // Opens an editor made from the repeat as it is listed now.
    Q_INVOKABLE void edit();
    Q_INVOKABLE void closeEditor();

Q_SIGNALS:
    void changed();
    void editorChanged();

private:
    QPointer<ServerConnection> m_connection;
    QPointer<SessionModel> m_chat;
    QPointer<RepeatEditor> m_editor;
};
