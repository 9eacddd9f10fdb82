#pragma once

// ComposerBar: the message box of one chat: its own state, what it shows and enables, its keys,
// its attachment intake and the send path that hands a message to the chat's model.

#include "chat/composer/ComposerKey.h"
#include "chat/composer/DroppedItems.h"
#include "agents/ApiKey.h"
#include "chat/composer/ImagePreparation.h"
#include "chat/schedules/RepeatChoice.h"
#include "chat/session/ComposerAttachments.h"
#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"
#include "connection/wire/Content.h"
#include "connection/wire/ScheduleInfo.h"
#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

#include <QCoro/QCoroTask>

#include <optional>

class ApiKeyLibrary;
class ComposerServer;
class Defaults;
class Dictation;
Q_MOC_INCLUDE("chat/composer/Dictation.h")

class ComposerBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *model READ modelObject CONSTANT)
    Q_PROPERTY(QString serverName READ serverName CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY shownChanged)
    Q_PROPERTY(int slashIndex READ slashIndex WRITE setSlashIndex NOTIFY slashIndexChanged)
    Q_PROPERTY(bool slashDismissed READ slashDismissed WRITE setSlashDismissed NOTIFY slashDismissedChanged)
    Q_PROPERTY(bool goalLit READ goalLit WRITE setGoalLit NOTIFY goalLitChanged)
    Q_PROPERTY(bool showingGoalOptions READ showingGoalOptions WRITE setShowingGoalOptions NOTIFY showingGoalOptionsChanged)
    Q_PROPERTY(bool repeatLit READ repeatLit WRITE setRepeatLit NOTIFY repeatLitChanged)
    Q_PROPERTY(bool showingRepeatOptions READ showingRepeatOptions WRITE setShowingRepeatOptions NOTIFY showingRepeatOptionsChanged)
    Q_PROPERTY(bool importingImages READ importingImages WRITE setImportingImages NOTIFY importingImagesChanged)
    Q_PROPERTY(bool pickingPhotos READ pickingPhotos WRITE setPickingPhotos NOTIFY pickingPhotosChanged)
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged)
    Q_PROPERTY(bool fieldFocused READ fieldFocused WRITE setFieldFocused NOTIFY fieldFocusedChanged)
    Q_PROPERTY(bool dictationBusy READ dictationBusy WRITE setDictationBusy NOTIFY dictationBusyChanged)
    // What the bar shows, worked out from the chat, the connection and the state above.
    Q_PROPERTY(bool canSend READ canSend NOTIFY shownChanged)
    Q_PROPERTY(bool showsSendNow READ showsSendNow NOTIFY shownChanged)
    Q_PROPERTY(QString sendSlot READ sendSlot NOTIFY shownChanged)
    Q_PROPERTY(QString sendTitle READ sendTitle NOTIFY shownChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY shownChanged)
    Q_PROPERTY(QString requirementLabel READ requirementLabel NOTIFY shownChanged)
    Q_PROPERTY(QString border READ border NOTIFY shownChanged)
    Q_PROPERTY(QVariantList slashRows READ slashRows NOTIFY shownChanged)
    Q_PROPERTY(int highlightedRow READ highlightedRow NOTIFY shownChanged)
    Q_PROPERTY(QVariantList imageRows READ imageRows NOTIFY shownChanged)
    Q_PROPERTY(QVariantList fileRows READ fileRows NOTIFY shownChanged)
    Q_PROPERTY(QVariantList pasteRows READ pasteRows NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap statusLine READ statusLine NOTIFY shownChanged)
    Q_PROPERTY(bool repeatAvailable READ repeatAvailable NOTIFY shownChanged)
    // The repeat choice, kept in the user defaults, and what the options offer.
    Q_PROPERTY(QString repeatKind READ repeatKind WRITE setRepeatKind NOTIFY repeatChoiceChanged)
    Q_PROPERTY(QString repeatTime READ repeatTime WRITE setRepeatTime NOTIFY repeatChoiceChanged)
    Q_PROPERTY(QString repeatWeekday READ repeatWeekday WRITE setRepeatWeekday NOTIFY repeatChoiceChanged)
    Q_PROPERTY(bool allowsWeekdays READ allowsWeekdays NOTIFY shownChanged)
    Q_PROPERTY(QVariantList repeatKinds READ repeatKinds NOTIFY shownChanged)
    Q_PROPERTY(QVariantList repeatWeekdays READ repeatWeekdays CONSTANT)
    Q_PROPERTY(QString repeatSummary READ repeatSummary NOTIFY repeatChoiceChanged)
    Q_PROPERTY(QString repeatOptionsNote READ repeatOptionsNote NOTIFY repeatChoiceChanged)
    // What a send with the toggle lit will repeat, said before sending; empty when all of it repeats.
    Q_PROPERTY(QString repeatNotice READ repeatNotice NOTIFY shownChanged)
    // The composer's own dictation (set by the views) and the agent switch awaiting confirmation.
    Q_PROPERTY(Dictation *dictation READ dictation WRITE setDictation NOTIFY dictationChanged)
    Q_PROPERTY(QVariant pendingSwitch READ pendingSwitch NOTIFY pendingSwitchChanged)

public:
    // What a draft chat still needs before it can go; none for a chat that can send.
    enum class Requirement { none, unreachable, credentialSignIn, credentialKey, notReady, unsupported, aiOff, connecting, setUp };
    Q_ENUM(Requirement)

    // Seconds a composer note stays on show.
    static constexpr double noteSeconds = 8.0;

    // The repeat a send sets up after the model took its message.
    struct RepeatRequest {
        std::optional<ScheduleEvery> every;
        QString prompt;
        bool goal = false;
    };

    ComposerBar(SessionModel *model, ComposerServer *server, QString serverName, Defaults *defaults,
                QObject *parent = nullptr);
    ~ComposerBar() override;

    SessionModel *model() const { return m_model; }
    QObject *modelObject() const;
    const QString &serverName() const { return m_serverName; }
    QString text() const;

    int slashIndex() const { return m_slashIndex; }
    bool slashDismissed() const { return m_slashDismissed; }
    bool goalLit() const { return m_goalLit; }
    bool showingGoalOptions() const { return m_showingGoalOptions; }
    bool repeatLit() const { return m_repeatLit; }
    bool showingRepeatOptions() const { return m_showingRepeatOptions; }
    bool importingImages() const { return m_importingImages; }
    bool pickingPhotos() const { return m_pickingPhotos; }
    bool dropTargeted() const { return m_dropTargeted; }
    bool fieldFocused() const { return m_fieldFocused; }
    bool dictationBusy() const { return m_dictationBusy; }
    Requirement requirement() const { return m_requirement; }
    void setSlashIndex(int value);
    void setSlashDismissed(bool value);
    void setGoalLit(bool value);
    void setShowingGoalOptions(bool value);
    void setRepeatLit(bool value);
    void setShowingRepeatOptions(bool value);
    void setImportingImages(bool value);
    void setPickingPhotos(bool value);
    void setDropTargeted(bool value);
    void setFieldFocused(bool value);
    void setDictationBusy(bool value);
    void setRequirement(Requirement value);
    // The dictation's failure (with whether it may be tried again) and its note, for the status line.
    void setDictationFailure(const std::optional<QString> &message, bool canRetry);
    void setDictationNote(const std::optional<QString> &note);
    // Prepares images off the main thread; set by the views.
    void setImagePreparer(ImagePreparation::Preparer preparer) { m_preparer = std::move(preparer); }
    // Reads a key's secret by its fingerprint: none when absent; throws the vault's failure.
    using SecretReader = std::function<std::optional<QString>(const QString &fingerprint)>;
    // The user's API keys, for the dictation's speech-to-text key; the reader defaults to the key vault.
    void setApiKeys(ApiKeyLibrary *keys, SecretReader reader = {});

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
    QList<SlashCommand> slashMatches() const;
    std::optional<SlashCommand> highlightedSlashCommand() const;
    QVariantList slashRows() const;
    int highlightedRow() const;
    QVariantList imageRows() const;
    QVariantList fileRows() const;
    QVariantList pasteRows() const;
    // {kind: "", "dictationFailed", "dictationNote", "problem", "note" or "connection"; text;
    // symbol; red; retry; logIn}.
    QVariantMap statusLine() const;
    // The connection sentence of a chat that is not attached.
    QString statusText() const;
    static QString statusText(int link, bool waitingForUnlock, bool reconnecting, bool held);
    bool repeatAvailable() const;
    RepeatRequest repeatRequest(const QString &trimmedText, const QList<PastedText> &pastes) const;
    QString repeatKind() const;
    QString repeatTime() const;
    QString repeatWeekday() const;
    void setRepeatKind(const QString &raw);
    void setRepeatTime(const QString &time);
    void setRepeatWeekday(const QString &weekday);
    bool allowsWeekdays() const;
    // {value, text} per kind the options offer, weekdays only when the daemon takes them.
    QVariantList repeatKinds() const;
    // {value, text} per weekday, Monday first.
    static QVariantList repeatWeekdays();
    // The phrase of the stored choice: "daily at 09:00" and the like.
    QString repeatSummary() const;
    // The options' note: the message goes now, then repeats when, on which clock.
    QString repeatOptionsNote() const;
    QString repeatNotice() const;
    static QString repeatNotice(bool willRepeat, bool hasPrompt, bool hasAttachments);

    // ---- Side actions ----
    // An agent chosen in the model control. A draft takes it at once; a chat on the daemon keeps
    // `whole` (the switch itself) in pendingSwitch until the user confirms it.
    void switchAgent(const AgentInfo &agent, const QMap<QString, QString> &config, const QVariant &whole);
    const QVariant &pendingSwitch() const { return m_pendingSwitch; }
    Q_INVOKABLE void clearPendingSwitch();
    // The attach menu's entries and the attach shortcut's action.
    Q_INVOKABLE void choosePhotos() { setPickingPhotos(true); }
    Q_INVOKABLE void chooseFiles() { setImportingImages(true); }
    // The folder path cut at every "/" and "\", empty pieces dropped.
    static QStringList splitPath(const QString &path);
    // Words the dictation should expect: the product and daemon names, the agent, the server, the
    // pieces of the chat's folder and its title.
    QStringList dictationWords() const;
    // The secret of the user's OpenAI key: the default key for OPENAI_API_KEY, else the first one
    // for it; none when there is no key or its secret cannot be read.
    std::optional<QString> dictationKey() const;
    static std::optional<QString> dictationKey(const QList<ApiKey> &keys, const QMap<QString, QString> &defaults,
                                               const SecretReader &reader);
    Dictation *dictation() const;
    void setDictation(Dictation *dictation);
    Q_INVOKABLE void startDictation();
    // Stops recording and transcribes into the composer (or tries a failed transcription again).
    Q_INVOKABLE void finishDictation();
    Q_INVOKABLE void cancelDictation();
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

    // ---- Text and attachments ----
    // The text field's edit: the model's text becomes `text`.
    Q_INVOKABLE void editText(const QString &text);
    // A long paste becomes a pasted-text chip; always taken.
    Q_INVOKABLE bool takeLongPaste(const QString &text);
    Q_INVOKABLE void attachURLs(const QList<QUrl> &urls);
    // The photo chooser's pick: its first photosAtOnce image files, other files left out.
    Q_INVOKABLE void takePhotoURLs(const QList<QUrl> &urls);
    static constexpr int photosAtOnce = 6;
    // Adds images one after the other, each prepared off the main thread.
    void addImages(QList<ImageSource> sources);
    Q_INVOKABLE void takeImageData(const QList<QByteArray> &images);
    // A drop on the input box; answers whether it is taken.
    bool takeDrop(const QList<DroppedItem> &items);
    Q_INVOKABLE void removeImage(const QString &id);
    Q_INVOKABLE void removeFile(const QString &id);
    Q_INVOKABLE void removePaste(const QString &id);

    // ---- Sending ----
    Q_INVOKABLE void send(bool now);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void logIn();

Q_SIGNALS:
    void slashIndexChanged();
    void slashDismissedChanged();
    void goalLitChanged();
    void showingGoalOptionsChanged();
    void repeatLitChanged();
    void showingRepeatOptionsChanged();
    void importingImagesChanged();
    void pickingPhotosChanged();
    void dropTargetedChanged();
    void fieldFocusedChanged();
    void dictationBusyChanged();
    void repeatChoiceChanged();
    void dictationChanged();
    void pendingSwitchChanged();
    void shownChanged();
    // A send's outcome is in: true when the model took the message.
    void sent(bool taken);
    // One batch of images has been prepared and added (or refused).
    void imagesDone();

private:
    struct SendRequest {
        QList<Content> content;
        bool now = false;
        bool goal = false;
        QString text;
        QList<ImageAttachment> images;
        QList<FileAttachment> files;
        QList<PastedText> pastes;
        RepeatRequest repeat;
    };
    void textChanged(const QString &oldText, const QString &newText);
    QCoro::Task<void> runSend(SendRequest request);
    QCoro::Task<void> setUpRepeat(RepeatRequest request);
    QCoro::Task<void> prepareImages(QList<ImageSource> sources);
    void followNote();
    void changed();
    void followDictation();
    RepeatChoice repeatChoice() const;
    void saveRepeatChoice(const RepeatChoice &choice);

    QPointer<SessionModel> m_model;
    QPointer<ComposerServer> m_server;
    QString m_serverName;
    Defaults *m_defaults = nullptr;
    ImagePreparation::Preparer m_preparer;
    QString m_lastText;

    int m_slashIndex = 0;
    bool m_slashDismissed = false;
    bool m_goalLit = false;
    bool m_showingGoalOptions = false;
    bool m_repeatLit = false;
    bool m_showingRepeatOptions = false;
    bool m_importingImages = false;
    bool m_pickingPhotos = false;
    bool m_dropTargeted = false;
    bool m_fieldFocused = false;
    bool m_dictationBusy = false;
    Requirement m_requirement = Requirement::none;
    std::optional<QString> m_dictationFailure;
    bool m_dictationCanRetry = false;
    std::optional<QString> m_dictationNote;
    QPointer<Dictation> m_dictation;
    QPointer<ApiKeyLibrary> m_apiKeys;
    SecretReader m_readSecret;
    QVariant m_pendingSwitch;

    // The note the status line shows and the task that clears it.
    std::optional<QString> m_shownNote;
    std::optional<TaskHandle> m_noteTask;
};
