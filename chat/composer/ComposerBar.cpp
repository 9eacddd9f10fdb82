/*
 * Works out what the message box shows from the chat's model, the server link and the bar's own
 * flags, and carries a typed message from the composer to the model. Changes to any of these end
 * in refresh(), which follows the note and emits shownChanged; the getters compute their answer on
 * each read, so that signal is what makes views ask again. send() takes a snapshot of the message,
 * empties the composer at once and starts runSend(), which puts the snapshot back if the model
 * refuses it. Model and server are held by QPointer and can be null or go away, so runSend()
 * checks again after waiting.
 */
#include "chat/composer/ComposerBar.h"

#include "agents/AgentDisplayName.h"
#include "chat/composer/ComposerContent.h"
#include "chat/composer/ComposerServer.h"
#include "chat/composer/SlashMatching.h"
#include "chat/session/SessionModel.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"

// The collaborators are created while this constructor is still running and get a reference to a
// bar that is only partly built. The members declared before them (model, server, name, defaults)
// are already set at that point; the flags declared after them are not.
ComposerBar::ComposerBar(SessionModel *model, ComposerServer *server, QString serverName, Defaults *defaults, QObject *parent)
    : QObject(parent),
      m_model(model),
      m_server(server),
      m_serverName(std::move(serverName)),
      m_defaults(defaults),
      m_slash(new ComposerSlashMenu(*this)),
      m_attachments(new ComposerAttachmentTray(*this)),
      m_repeat(new ComposerRepeatOptions(*this, defaults)),
      m_speech(new ComposerSpeech(*this))
{
    if (model) {
        // Seeds the text the first change is compared with, so a draft text already in the model
        // is not mistaken for something just typed or pasted.
        m_lastText = model->composerText();
        connect(model, &SessionModel::composerTextChanged, this, [this]() {
            // m_lastText is replaced before textChanged() runs. If handling the edit sets the
            // model's text again, the nested signal then compares against this new text and not
            // against the one before it.
            const QString newText = m_model->composerText();
            const QString oldText = std::exchange(m_lastText, newText);
            textChanged(oldText, newText);
            refresh();
        });
        // The remaining inputs of the getters need no old value, so they share one plain refresh.
        // A getter that starts to read another model property needs that property's signal in this
        // list, or the views keep showing the old result.
        for (auto signal : {&SessionModel::composerImagesChanged, &SessionModel::composerFilesChanged,
                            &SessionModel::composerPastesChanged, &SessionModel::composerNoteChanged,
                            &SessionModel::problemChanged, &SessionModel::infoChanged, &SessionModel::isDraftChanged,
                            &SessionModel::isCreatingChanged, &SessionModel::isAttachedChanged, &SessionModel::pendingChanged,
                            &SessionModel::commandsChanged, &SessionModel::settledRowsChanged, &SessionModel::liveRowsChanged})
            connect(model, signal, this, &ComposerBar::refresh);
    }
    if (server)
        connect(server, &ComposerServer::changed, this, &ComposerBar::refresh);
    // What the collaborators show follows what the bar shows.
    connect(this, &ComposerBar::shownChanged, m_slash, &ComposerSlashMenu::shownChanged);
    connect(this, &ComposerBar::shownChanged, m_attachments, &ComposerAttachmentTray::shownChanged);
    connect(this, &ComposerBar::shownChanged, m_repeat, &ComposerRepeatOptions::shownChanged);
    // A note may already be on the model when the bar is made; this starts its time without
    // waiting for a first signal. It needs m_speech, because statusLine() asks it first.
    followNote();
}

// The collaborators can still be used in this body. Cancelling the note task ends its sleep early,
// and the task then clears the note through its own pointer to the model, not through the bar.
ComposerBar::~ComposerBar()
{
    // A recording still running when the composer goes is dropped.
    m_speech->dropRecording();
    // A note still on show when the composer goes is cleared at once.
    if (m_noteTask)
        m_noteTask->cancel();
}

QObject *ComposerBar::modelObject() const
{
    return m_model;
}

ComposerServer *ComposerBar::server() const
{
    return m_server;
}

QString ComposerBar::text() const
{
    return m_model ? m_model->composerText() : QString();
}

// followNote() goes first so that the note and its timer are up to date before views and
// collaborators read the bar again.
void ComposerBar::refresh()
{
    followNote();
    Q_EMIT shownChanged();
}

// Shared by the flag setters. Setting the value a flag already has does nothing, which also ends
// the loop between a two-way view binding and its setter. The flag's own signal comes before the
// general refresh.
void ComposerBar::setFlag(bool &member, bool value, void (ComposerBar::*signal)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*signal)();
    refresh();
}

void ComposerBar::setGoalLit(bool value)
{
    setFlag(m_goalLit, value, &ComposerBar::goalLitChanged);
}

void ComposerBar::setShowingGoalOptions(bool value)
{
    setFlag(m_showingGoalOptions, value, &ComposerBar::showingGoalOptionsChanged);
}

void ComposerBar::setFieldFocused(bool value)
{
    setFlag(m_fieldFocused, value, &ComposerBar::fieldFocusedChanged);
}

// Has no signal of its own: canSend and requirementLabel both notify through shownChanged, which
// refresh() emits.
void ComposerBar::setRequirement(Requirement value)
{
    if (m_requirement == value)
        return;
    m_requirement = value;
    refresh();
}

// ---- What shows ----

bool ComposerBar::hasText() const
{
    return !ComposerContent::trimmed(text()).isEmpty();
}

// A running dictation, an unmet requirement or a chat still being created blocks every send. After
// that a goal is stricter than a message: it needs typed text and an idle agent, so an image alone
// can be sent as a message but not as a goal. A plain message may go while the agent is working.
bool ComposerBar::canSend() const
{
    if (!m_model || m_speech->dictationBusy() || m_requirement != Requirement::none || m_model->isCreating())
        return false;
    if (m_goalLit)
        return hasText() && !m_model->isWorking();
    return hasText() || !m_model->composerImages().isEmpty() || !m_model->composerFiles().isEmpty()
        || !m_model->composerPastes().isEmpty();
}

bool ComposerBar::showsSendNow() const
{
    return m_model && m_model->isWorking() && canSend() && !m_goalLit && m_model->supportsQueueEditing();
}

// Creation wins over the rest. While the agent works, the slot depends on canSend(): with "hello"
// typed it is "send", with an empty composer it is "stop". A lit goal also gives "stop" during a
// turn, since canSend() is then false even with text.
QString ComposerBar::sendSlot() const
{
    if (m_model && m_model->isCreating())
        return QStringLiteral("progress");
    if (!m_model || !m_model->isWorking() || canSend())
        return QStringLiteral("send");
    return QStringLiteral("stop");
}

QString ComposerBar::sendTitle() const
{
    if (sendSlot() == QLatin1String("stop"))
        return tr("Stop");
    return m_goalLit ? tr("Start Goal") : tr("Send");
}

QString ComposerBar::placeholder() const
{
    if (m_goalLit)
        return tr("Describe the goal. The agent keeps going until it's done.");
    return tr("Message") + u' ' + agentDisplayName(m_model ? m_model->info().agent : QString());
}

QString ComposerBar::requirementLabel() const
{
    return requirementLabel(m_requirement);
}

QString ComposerBar::requirementLabel(Requirement requirement)
{
    switch (requirement) {
    case Requirement::none:
        return {};
    case Requirement::unreachable:
        return tr("Server unreachable");
    case Requirement::credentialSignIn:
        return tr("Needs sign-in");
    case Requirement::credentialKey:
        return tr("Needs API key");
    case Requirement::notReady:
        return tr("Agent not ready");
    case Requirement::unsupported:
        return tr("Agents on Windows: coming");
    case Requirement::aiOff:
        return tr("AI is off");
    case Requirement::connecting:
        return tr("Connecting…");
    case Requirement::setUp:
        return tr("Needs setup");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point out a new requirement without a label.
    return {};
}

// A drop hovering over the box hides the goal border until it leaves.
QString ComposerBar::border() const
{
    if (m_attachments->dropTargeted())
        return QStringLiteral("drop");
    return m_goalLit ? QStringLiteral("goal") : QStringLiteral("plain");
}

// The first match wins: dictation failure, dictation note, problem, composer note, then the
// connection. Dictation comes before the model check because it can have something to say without
// a model. An empty kind means there is nothing to show. followNote() relies on this order: a
// composer note counts as shown only when nothing above it takes the line.
QVariantMap ComposerBar::statusLine() const
{
    auto line = [](const QString &kind, const QString &text, const QString &symbol, bool red) {
        return QVariantMap{{"kind", kind}, {"text", text}, {"symbol", symbol}, {"red", red}, {"retry", false}, {"logIn", false}};
    };
    if (const auto &failure = m_speech->failure()) {
        auto failed = line(QStringLiteral("dictationFailed"), *failure, QStringLiteral("mic.slash"), true);
        failed.insert("retry", m_speech->canRetry());
        return failed;
    }
    if (const auto &note = m_speech->note())
        return line(QStringLiteral("dictationNote"), *note, QStringLiteral("waveform"), false);
    if (!m_model)
        return line(QString(), QString(), QString(), false);
    if (m_model->problem())
        return line(QStringLiteral("problem"), *m_model->problem(), QStringLiteral("exclamationmark.triangle.fill"), true);
    if (m_model->composerNote())
        return line(QStringLiteral("note"), *m_model->composerNote(), QStringLiteral("arrow.uturn.down"), false);
    if (m_model->isAttached())
        return line(QString(), QString(), QString(), false);
    auto connection = line(QStringLiteral("connection"), statusText(), QStringLiteral("wifi.exclamationmark"), false);
    // The same three conditions as in logIn(), so the button is offered exactly when pressing it
    // does something.
    connection.insert("logIn", m_server && m_server->needsLogin() && m_server->hasServerRecord());
    return connection;
}

// One held message among the pending ones is enough to set held. Without a server the link counts
// as idle, which gives "Not connected".
QString ComposerBar::statusText() const
{
    bool held = false;
    if (m_model)
        for (const auto &message : m_model->pending())
            held = held || message.held;
    if (!m_server)
        return statusText(int(ComposerServer::Link::idle), false, false, held);
    return statusText(int(m_server->link()), m_server->waitingForUnlock(), m_server->reconnecting(), held);
}

// The link comes in as an int and is cast back to ComposerServer::Link, which the bar's header
// only knows as a class declared ahead. In the failed state waiting for the keyring is tested
// before reconnecting, so it wins when both are true.
QString ComposerBar::statusText(int link, bool waitingForUnlock, bool reconnecting, bool held)
{
    const QString goesOn = tr("Messages go once it's back.");
    switch (static_cast<ComposerServer::Link>(link)) {
    case ComposerServer::Link::idle:
    case ComposerServer::Link::noDaemon:
        return tr("Not connected");
    case ComposerServer::Link::connecting:
    case ComposerServer::Link::connected:
        return held ? tr("Reconnecting…") + u' ' + goesOn : tr("Reconnecting…");
    case ComposerServer::Link::failed:
        if (waitingForUnlock)
            return held ? tr("Waiting for the keyring to be unlocked.") + u' ' + goesOn
                        : tr("Waiting for the keyring to be unlocked.");
        if (reconnecting)
            return held ? tr("Reconnecting…") + u' ' + goesOn : tr("Reconnecting…");
        return tr("Not connected.") + u' ' + goesOn;
    }
    return tr("Not connected");
}

// ---- Keys and the slash menu ----

bool ComposerBar::handleKey(ComposerKey key)
{
    // The slash menu has the first say. Its result either picks a command, dismisses the menu or
    // moves the highlight to a new index; a key it did not use is left to the field, except Escape
    // during a running turn.
    const auto result = SlashMatching::handleKey(key, m_slash->slashIndex(), m_slash->slashMatches());
    if (!result.used) {
        // Escape with no menu to close stops the turn that is running.
        if (key == ComposerKey::escape && m_model && m_model->isWorking() && !m_model->isCreating()) {
            stop();
            return true;
        }
        return false;
    }
    if (result.pick) {
        pickSlashCommand(*result.pick);
        return true;
    }
    if (result.dismiss)
        m_slash->setSlashDismissed(true);
    else
        m_slash->setSlashIndex(result.slashIndex);
    return true;
}

void ComposerBar::pickSlashCommand(const QString &name)
{
    if (!m_model)
        return;
    // The whole text is replaced, not only the part typed so far: with "/co" in the field, picking
    // "compact" leaves "/compact " with a space ready for arguments.
    m_model->setComposerText(QStringLiteral("/") + name + u' ');
    m_slash->setSlashIndex(0);
    setFieldFocused(true);
}

// ---- Text ----

void ComposerBar::editText(const QString &text)
{
    if (m_model)
        m_model->setComposerText(text);
}

// A paste that became a chip stops here, so the slash menu never sees the long text as typed
// input.
void ComposerBar::textChanged(const QString &oldText, const QString &newText)
{
    if (m_attachments->takePastedText(oldText, newText))
        return;
    m_slash->textEdited(newText);
}

// ---- Sending ----

void ComposerBar::send(bool now)
{
    if (!m_model)
        return;
    // With a command highlighted, sending first completes it: "/co" becomes "/compact " and
    // nothing goes out. Only when the text is already exactly "/compact" does the send continue.
    if (const auto command = m_slash->highlightedSlashCommand()) {
        if (text() != QStringLiteral("/") + command->name) {
            pickSlashCommand(command->name);
            return;
        }
    }
    if (!canSend())
        return;
    // Everything is copied before the composer is emptied. repeatRequest() reads the repeat and
    // goal flags itself, so it must run before they are switched off below; otherwise the request
    // would carry no repeat and no goal.
    SendRequest request;
    const QString trimmed = ComposerContent::trimmed(text());
    request.content = ComposerContent::build(text(), m_model->composerImages(), m_model->composerFiles(),
                                             m_model->composerPastes());
    request.now = now;
    request.text = text();
    request.images = m_model->composerImages();
    request.files = m_model->composerFiles();
    request.pastes = m_model->composerPastes();
    request.goal = m_goalLit;
    request.repeat = m_repeat->repeatRequest(trimmed, request.pastes);

    m_model->setComposerText(QString());
    m_model->setComposerImages({});
    m_model->setComposerFiles({});
    m_model->setComposerPastes({});
    setGoalLit(false);
    setShowingGoalOptions(false);
    m_repeat->setRepeatLit(false);
    m_repeat->setShowingRepeatOptions(false);

    // The task may start after the bar is gone, so it holds a guarded pointer and then sends
    // nothing.
    QPointer<ComposerBar> self(this);
    startTask("composer send", [self, request](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->runSend(request);
    });
}

// The request is taken by value, so it stays in the coroutine's frame across the waits, whatever
// the user types meanwhile.
QCoro::Task<void> ComposerBar::runSend(SendRequest request)
{
    QPointer<ComposerBar> self(this);
    QPointer<SessionModel> model = m_model;
    bool taken = false;
    if (request.goal) {
        // Without a stored setting a goal gets 120 minutes and the switch to auto is on.
        // request.now plays no part in a goal.
        const qint64 minutes = m_defaults ? m_defaults->integerValue(QStringLiteral("goal.minutes")).value_or(120) : 120;
        const bool switchToAuto = m_defaults ? m_defaults->boolValue(QStringLiteral("goal.switchToAuto")).value_or(true) : true;
        const auto mode = model->info().permissions;
        std::optional<Permissions> permissions;
        // Only a chat with no known mode or with ask is switched. A chat on any other mode passes
        // nullopt, as does one with the setting off.
        if (switchToAuto && (!mode || *mode == Permissions::ask))
            permissions = Permissions::autoMode;
        taken = co_await model->sendWithGoal(request.content, minutes, permissions);
    } else {
        taken = co_await model->send(request.content, request.now);
    }
    // Either object may have been destroyed during the wait. Without the bar there is no repeat
    // object left to use, so the repeat is not set up and no outcome is emitted.
    if (!self || !model)
        co_return;
    if (taken) {
        // The repeat is set up only once the message has been taken. sent(true) follows even if
        // the repeat fails, as setUpRepeat() reports that on the model. The bar can go during this
        // wait too, hence the second check.
        co_await m_repeat->setUpRepeat(request.repeat);
        if (self)
            Q_EMIT sent(true);
        co_return;
    }
    // The model took nothing: the message comes back, unless the user has started another one (the
    // model then keeps it listed as not sent, to send again from there).
    if (model->composerText().isEmpty() && model->composerImages().isEmpty() && model->composerFiles().isEmpty()
        && model->composerPastes().isEmpty()) {
        model->setComposerText(request.text);
        model->setComposerImages(request.images);
        model->setComposerFiles(request.files);
        model->setComposerPastes(request.pastes);
        setGoalLit(request.goal);
        // Repeat lights up again only if the request really carried one; the option popups stay
        // closed.
        m_repeat->setRepeatLit(request.repeat.every.has_value());
    }
    Q_EMIT sent(false);
}

void ComposerBar::stop()
{
    // Holds the model and not the bar, so a stop already asked for still reaches the chat when the
    // composer closes.
    QPointer<SessionModel> model = m_model;
    startTask("composer stop", [model](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->stop();
    });
}

void ComposerBar::logIn()
{
    if (m_server && m_server->needsLogin() && m_server->hasServerRecord())
        m_server->requestLogIn();
}

// The composer note shown by the status line lasts 8 seconds; a newer note gets its own 8
// seconds, and a note that leaves the line (a problem came, the composer went) is cleared at once.
void ComposerBar::followNote()
{
    std::optional<QString> shown;
    if (statusLine().value("kind").toString() == QLatin1String("note"))
        shown = m_model->composerNote();
    // Refreshes come often, so an unchanged note must return here or each of them would restart
    // its 8 seconds. The text is what is compared: setting the same note again keeps the running
    // timer.
    if (shown == m_shownNote)
        return;
    if (m_noteTask)
        std::exchange(m_noteTask, std::nullopt)->cancel();
    m_shownNote = shown;
    if (!shown)
        return;
    QPointer<SessionModel> model = m_model;
    const QString note = *shown;
    m_noteTask = startTask("composer note", [model, note](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(noteSeconds), handle);
        } catch (const TaskCancelled &) {
            // Cut short: the note left the line; it is cleared below all the same.
        }
        // Clears the note only if it is still the one this task was started for. When "A" is
        // replaced by "B", the cancelled task for "A" finds "B" here and leaves it alone.
        if (model && model->composerNote() == note)
            model->setComposerNote(std::nullopt);
    });
}

// ---- Side actions ----

void ComposerBar::switchAgent(const AgentInfo &agent, const QMap<QString, QString> &config, const QVariant &whole)
{
    if (!m_model)
        return;
    if (!m_model->isDraft()) {
        // Nothing is sent to the model yet; `agent` and `config` are dropped here, so `whole` must
        // hold all the confirmation needs. A later choice replaces one still waiting.
        m_pendingSwitch = whole;
        Q_EMIT pendingSwitchChanged();
        return;
    }
    QPointer<SessionModel> model = m_model;
    startTask("composer draft agent", [model, agent, config](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->chooseDraftAgent(agent, config);
    });
}

void ComposerBar::clearPendingSwitch()
{
    // An invalid QVariant means that no switch is waiting.
    if (!m_pendingSwitch.isValid())
        return;
    m_pendingSwitch = QVariant();
    Q_EMIT pendingSwitchChanged();
}

void ComposerBar::appeared()
{
    if (m_model && m_model->isDraft())
        setFieldFocused(true);
}

void ComposerBar::disappeared()
{
    m_speech->dropRecording();
}

void ComposerBar::wentToBackground()
{
    m_speech->finishRecording();
}
