#pragma once

// ComposerBar: the message box of one chat: its own state, what it shows and enables, its keys and
// the send path that hands a message to the chat's model. Its slash menu, attachments, repeat
// options and dictation are collaborators it owns and shows as properties.

#include "chat/composer/ComposerAttachmentTray.h"
#include "chat/composer/ComposerKey.h"
#include "chat/composer/ComposerRepeatOptions.h"
#include "chat/composer/ComposerSlashMenu.h"
#include "chat/composer/ComposerSpeech.h"
#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"
#include "connection/wire/Content.h"
#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class ComposerServer;
class Defaults;

class ComposerBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *model READ modelObject CONSTANT)
    Q_PROPERTY(QString serverName READ serverName CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY shownChanged)
    Q_PROPERTY(bool goalLit READ goalLit WRITE setGoalLit NOTIFY goalLitChanged)
    Q_PROPERTY(bool showingGoalOptions READ showingGoalOptions WRITE setShowingGoalOptions NOTIFY showingGoalOptionsChanged)
    Q_PROPERTY(bool fieldFocused READ fieldFocused WRITE setFieldFocused NOTIFY fieldFocusedChanged)
    // The collaborators.
    Q_PROPERTY(ComposerSlashMenu *slash READ slashObject CONSTANT)
    Q_PROPERTY(ComposerAttachmentTray *attachments READ attachmentsObject CONSTANT)
    Q_PROPERTY(ComposerRepeatOptions *repeat READ repeatObject CONSTANT)
    Q_PROPERTY(ComposerSpeech *speech READ speechObject CONSTANT)
    // What the bar shows, worked out from the chat, the connection and the state above.
    Q_PROPERTY(bool canSend READ canSend NOTIFY shownChanged)
    Q_PROPERTY(bool showsSendNow READ showsSendNow NOTIFY shownChanged)
    Q_PROPERTY(QString sendSlot READ sendSlot NOTIFY shownChanged)
    Q_PROPERTY(QString sendTitle READ sendTitle NOTIFY shownChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY shownChanged)
    Q_PROPERTY(QString requirementLabel READ requirementLabel NOTIFY shownChanged)
    Q_PROPERTY(QString border READ border NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap statusLine READ statusLine NOTIFY shownChanged)
    // The agent switch awaiting confirmation.
    Q_PROPERTY(QVariant pendingSwitch READ pendingSwitch NOTIFY pendingSwitchChanged)

public:
    // What a draft chat still needs before it can go; none for a chat that can send.
    enum class Requirement {
        none,
        unreachable,
        credentialSignIn,
        credentialKey,
        notReady,
        unsupported,
        aiOff,
        connecting,
        setUp
    };
    Q_ENUM(Requirement)

    // Seconds a composer note stays on show.
    static constexpr double noteSeconds = 8.0;

    ComposerBar(SessionModel *model, ComposerServer *server, QString serverName, Defaults *defaults, QObject *parent = nullptr);
    ~ComposerBar() override;

    SessionModel *model() const { return m_model; }
    QObject *modelObject() const;
    ComposerServer *server() const;
    const QString &serverName() const { return m_serverName; }
    QString text() const;

    ComposerSlashMenu &slash() const { return *m_slash; }
    ComposerAttachmentTray &attachments() const { return *m_attachments; }
    ComposerRepeatOptions &repeat() const { return *m_repeat; }
    ComposerSpeech &speech() const { return *m_speech; }
    ComposerSlashMenu *slashObject() const { return m_slash; }
    ComposerAttachmentTray *attachmentsObject() const { return m_attachments; }
    ComposerRepeatOptions *repeatObject() const { return m_repeat; }
    ComposerSpeech *speechObject() const { return m_speech; }

    bool goalLit() const { return m_goalLit; }
    bool showingGoalOptions() const { return m_showingGoalOptions; }
    bool fieldFocused() const { return m_fieldFocused; }
    Requirement requirement() const { return m_requirement; }
    void setGoalLit(bool value);
    void setShowingGoalOptions(bool value);
    void setFieldFocused(bool value);
    void setRequirement(Requirement value);
    // Something the bar shows may have changed: the note is followed and the views told.
    void refresh();

    // ---- What shows ----
    bool hasText() const;
    bool canSend() const;
    bool showsSendNow() const;
    // "progress" while the chat is being created, "send", or "stop" while the agent works and
    // nothing can be sent.
    QString sendSlot() const;
    QString sendTitle() const;
    QString placeholder() const;
    QString requirementLabel() const;
    static QString requirementLabel(Requirement requirement);
    // "drop", "goal" or "plain": the input box's border.
    QString border() const;
    // {kind: "", "dictationFailed", "dictationNote", "problem", "note" or "connection"; text;
    // symbol; red; retry; logIn}.
    QVariantMap statusLine() const;
    // The connection sentence of a chat that is not attached.
    QString statusText() const;
    static QString statusText(int link, bool waitingForUnlock, bool reconnecting, bool held);

    // ---- Side actions ----
    // An agent chosen in the model control. A draft takes it at once; a chat on the daemon keeps
    // `whole` (the switch itself) in pendingSwitch until the user confirms it.
    void switchAgent(const AgentInfo &agent, const QMap<QString, QString> &config, const QVariant &whole);
    const QVariant &pendingSwitch() const { return m_pendingSwitch; }
    Q_INVOKABLE void clearPendingSwitch();
    // The composer comes on screen: a draft's field takes the keyboard.
    Q_INVOKABLE void appeared();
    // The composer leaves the screen: a recording is dropped.
    Q_INVOKABLE void disappeared();
    // The app went to the background: a recording is transcribed rather than lost.
    Q_INVOKABLE void wentToBackground();

    // ---- Keys and the slash menu ----
    // Up, Down and Tab move in and pick from the slash menu; Escape closes it, or with no menu
    // open stops a running turn. False: the key is the field's own.
    bool handleKey(ComposerKey key);
    // The same for the views: 0 up, 1 down, 2 tab, 3 escape.
    Q_INVOKABLE bool handleKeyCode(int key) { return key >= 0 && key <= 3 && handleKey(static_cast<ComposerKey>(key)); }
    Q_INVOKABLE void pickSlashCommand(const QString &name);

    // ---- Text ----
    // The text field's edit: the model's text becomes `text`.
    Q_INVOKABLE void editText(const QString &text);

    // ---- Sending ----
    Q_INVOKABLE void send(bool now);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void logIn();

Q_SIGNALS:
    void goalLitChanged();
    void showingGoalOptionsChanged();
    void fieldFocusedChanged();
    void pendingSwitchChanged();
    void shownChanged();
    // A send's outcome is in: true when the model took the message.
    void sent(bool taken);

private:
    struct SendRequest {
        QList<Content> content;
        bool now = false;
        bool goal = false;
        QString text;
        QList<ImageAttachment> images;
        QList<FileAttachment> files;
        QList<PastedText> pastes;
        ComposerRepeatOptions::Request repeat;
    };
    void textChanged(const QString &oldText, const QString &newText);
    QCoro::Task<void> runSend(SendRequest request);
    void followNote();
    void setFlag(bool &member, bool value, void (ComposerBar::*signal)());

    QPointer<SessionModel> m_model;
    QPointer<ComposerServer> m_server;
    QString m_serverName;
    Defaults *m_defaults = nullptr;
    QString m_lastText;
    ComposerSlashMenu *m_slash;
    ComposerAttachmentTray *m_attachments;
    ComposerRepeatOptions *m_repeat;
    ComposerSpeech *m_speech;

    bool m_goalLit = false;
    bool m_showingGoalOptions = false;
    bool m_fieldFocused = false;
    Requirement m_requirement = Requirement::none;
    QVariant m_pendingSwitch;

    // The note the status line shows and the task that clears it.
    std::optional<QString> m_shownNote;
    std::optional<TaskHandle> m_noteTask;
};
