#include "chat/composer/ComposerBar.h"

#include "agents/AgentDisplayName.h"
#include "agents/ApiKeyLibrary.h"
#include "chat/composer/ComposerContent.h"
#include "chat/composer/Dictation.h"
#include "chat/composer/ComposerServer.h"
#include "chat/composer/FileAttachmentReader.h"
#include "chat/composer/PastedTextRules.h"
#include "chat/schedules/RepeatChoice.h"
#include "chat/composer/SlashMatching.h"
#include "chat/session/SessionModel.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/LocaleText.h"
#include "core/vault/Vaults.h"
#include "connection/wire/Versions.h"
#include "servers/ConnectionErrors.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <QCoro/QCoroFuture>

namespace {
// The symbol of a file by its name's extension.
QString fileSymbol(const QString &name)
{
    const QString ext = QFileInfo(name).suffix().toLower();
    static const QStringList pictures{"png", "jpg", "jpeg", "gif", "heic", "webp", "svg"};
    static const QStringList archives{"zip", "gz", "tgz", "xz", "bz2", "tar", "7z"};
    static const QStringList code{"sh", "py", "rb", "js", "ts", "swift", "rs", "go", "c", "h", "json", "yml", "yaml", "toml", "conf"};
    static const QStringList texts{"txt", "md", "log", "csv"};
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("doc.richtext");
    if (pictures.contains(ext))
        return QStringLiteral("photo");
    if (archives.contains(ext))
        return QStringLiteral("doc.zipper");
    if (code.contains(ext))
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (texts.contains(ext))
        return QStringLiteral("doc.text");
    return QStringLiteral("doc");
}

template <typename T>
QList<T> appended(QList<T> list, const T &entry)
{
    list.append(entry);
    return list;
}

template <typename T>
QList<T> without(const QList<T> &list, const QString &id)
{
    QList<T> out;
    for (const auto &entry : list)
        if (entry.id.toString(QUuid::WithoutBraces) != id)
            out.append(entry);
    return out;
}
} // namespace

ComposerBar::ComposerBar(SessionModel *model, ComposerServer *server, QString serverName, Defaults *defaults,
                         QObject *parent)
    : QObject(parent), m_model(model), m_server(server), m_serverName(std::move(serverName)), m_defaults(defaults)
{
    if (model) {
        m_lastText = model->composerText();
        connect(model, &SessionModel::composerTextChanged, this, [this]() {
            const QString newText = m_model->composerText();
            const QString oldText = std::exchange(m_lastText, newText);
            textChanged(oldText, newText);
            changed();
        });
        for (auto signal : {&SessionModel::composerImagesChanged, &SessionModel::composerFilesChanged,
                            &SessionModel::composerPastesChanged, &SessionModel::composerNoteChanged,
                            &SessionModel::problemChanged, &SessionModel::infoChanged, &SessionModel::isDraftChanged,
                            &SessionModel::isCreatingChanged, &SessionModel::isAttachedChanged,
                            &SessionModel::pendingChanged, &SessionModel::commandsChanged,
                            &SessionModel::settledRowsChanged, &SessionModel::liveRowsChanged})
            connect(model, signal, this, &ComposerBar::changed);
    }
    if (server)
        connect(server, &ComposerServer::changed, this, &ComposerBar::changed);
    followNote();
}

ComposerBar::~ComposerBar()
{
    // A recording still running when the composer goes is dropped.
    if (m_dictation && m_dictation->isRecording())
        m_dictation->cancel();
    // A note still on show when the composer goes is cleared at once.
    if (m_noteTask)
        m_noteTask->cancel();
}

QObject *ComposerBar::modelObject() const
{
    return m_model;
}

QString ComposerBar::text() const
{
    return m_model ? m_model->composerText() : QString();
}

void ComposerBar::changed()
{
    followNote();
    Q_EMIT shownChanged();
}

#define COMPOSER_SETTER(setter, member, signal)                                                                        \
    void ComposerBar::setter(bool value)                                                                               \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        Q_EMIT signal();                                                                                               \
        changed();                                                                                                     \
    }
COMPOSER_SETTER(setSlashDismissed, m_slashDismissed, slashDismissedChanged)
COMPOSER_SETTER(setGoalLit, m_goalLit, goalLitChanged)
COMPOSER_SETTER(setShowingGoalOptions, m_showingGoalOptions, showingGoalOptionsChanged)
COMPOSER_SETTER(setRepeatLit, m_repeatLit, repeatLitChanged)
COMPOSER_SETTER(setShowingRepeatOptions, m_showingRepeatOptions, showingRepeatOptionsChanged)
COMPOSER_SETTER(setImportingImages, m_importingImages, importingImagesChanged)
COMPOSER_SETTER(setPickingPhotos, m_pickingPhotos, pickingPhotosChanged)
COMPOSER_SETTER(setDropTargeted, m_dropTargeted, dropTargetedChanged)
COMPOSER_SETTER(setFieldFocused, m_fieldFocused, fieldFocusedChanged)
COMPOSER_SETTER(setDictationBusy, m_dictationBusy, dictationBusyChanged)
#undef COMPOSER_SETTER

void ComposerBar::setSlashIndex(int value)
{
    value = std::max(value, 0);
    if (m_slashIndex == value)
        return;
    m_slashIndex = value;
    Q_EMIT slashIndexChanged();
    changed();
}

void ComposerBar::setRequirement(Requirement value)
{
    if (m_requirement == value)
        return;
    m_requirement = value;
    changed();
}

void ComposerBar::setDictationFailure(const std::optional<QString> &message, bool canRetry)
{
    m_dictationFailure = message;
    m_dictationCanRetry = canRetry;
    changed();
}

void ComposerBar::setDictationNote(const std::optional<QString> &note)
{
    m_dictationNote = note;
    changed();
}

// ---- What shows ----

bool ComposerBar::hasText() const
{
    return !ComposerContent::trimmed(text()).isEmpty();
}

bool ComposerBar::canSend() const
{
    if (!m_model || m_dictationBusy || m_requirement != Requirement::none || m_model->isCreating())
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
    return {};
}

QString ComposerBar::border() const
{
    if (m_dropTargeted)
        return QStringLiteral("drop");
    return m_goalLit ? QStringLiteral("goal") : QStringLiteral("plain");
}

QList<SlashCommand> ComposerBar::slashMatches() const
{
    if (!m_model)
        return {};
    return SlashMatching::matches(text(), m_slashDismissed, m_model->commands());
}

std::optional<SlashCommand> ComposerBar::highlightedSlashCommand() const
{
    const auto rows = slashMatches();
    const auto row = SlashMatching::highlighted(m_slashIndex, rows.size());
    if (!row)
        return std::nullopt;
    return rows.at(*row);
}

QVariantList ComposerBar::slashRows() const
{
    QVariantList rows;
    for (const auto &command : slashMatches()) {
        rows.append(QVariantMap{{"name", command.name},
                                {"title", QStringLiteral("/") + command.name},
                                {"hint", command.input ? command.input->hint.value_or(QString()) : QString()},
                                {"description", command.description.value_or(QString())}});
    }
    return rows;
}

int ComposerBar::highlightedRow() const
{
    return SlashMatching::highlighted(m_slashIndex, slashMatches().size()).value_or(-1);
}

QVariantList ComposerBar::imageRows() const
{
    QVariantList rows;
    if (!m_model)
        return rows;
    const auto &images = m_model->composerImages();
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString label = images.size() < 2
            ? tr("Attached image")
            : tr("Attached image, %1 of %2").arg(i + 1).arg(images.size());
        rows.append(QVariantMap{{"id", images.at(i).id.toString(QUuid::WithoutBraces)},
                                {"data", images.at(i).data},
                                {"mimeType", images.at(i).mimeType},
                                {"accessibleName", label}});
    }
    return rows;
}

QVariantList ComposerBar::fileRows() const
{
    QVariantList rows;
    if (!m_model)
        return rows;
    for (const auto &file : m_model->composerFiles())
        rows.append(QVariantMap{{"id", file.id.toString(QUuid::WithoutBraces)},
                                {"name", file.name},
                                {"size", LocaleText::byteCount(file.data.size())},
                                {"symbol", fileSymbol(file.name)},
                                {"accessibleName", tr("Attached file, ") + file.name}});
    return rows;
}

QVariantList ComposerBar::pasteRows() const
{
    QVariantList rows;
    if (!m_model)
        return rows;
    for (const auto &paste : m_model->composerPastes()) {
        const QString summary = PastedTextRules::summary(paste);
        rows.append(QVariantMap{{"id", paste.id.toString(QUuid::WithoutBraces)},
                                {"summary", summary},
                                {"preview", PastedTextRules::preview(paste.text)},
                                {"accessibleName", tr("Pasted text, ") + summary}});
    }
    return rows;
}

QVariantMap ComposerBar::statusLine() const
{
    auto line = [](const QString &kind, const QString &text, const QString &symbol, bool red) {
        return QVariantMap{{"kind", kind}, {"text", text}, {"symbol", symbol}, {"red", red}, {"retry", false}, {"logIn", false}};
    };
    if (m_dictationFailure) {
        auto failed = line(QStringLiteral("dictationFailed"), *m_dictationFailure, QStringLiteral("mic.slash"), true);
        failed.insert("retry", m_dictationCanRetry);
        return failed;
    }
    if (m_dictationNote)
        return line(QStringLiteral("dictationNote"), *m_dictationNote, QStringLiteral("waveform"), false);
    if (!m_model)
        return line(QString(), QString(), QString(), false);
    if (m_model->problem())
        return line(QStringLiteral("problem"), *m_model->problem(), QStringLiteral("exclamationmark.triangle.fill"), true);
    if (m_model->composerNote())
        return line(QStringLiteral("note"), *m_model->composerNote(), QStringLiteral("arrow.uturn.down"), false);
    if (m_model->isAttached())
        return line(QString(), QString(), QString(), false);
    auto connection = line(QStringLiteral("connection"), statusText(), QStringLiteral("wifi.exclamationmark"), false);
    connection.insert("logIn", m_server && m_server->needsLogin() && m_server->hasServerRecord());
    return connection;
}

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

bool ComposerBar::repeatAvailable() const
{
    if (!m_server || !m_model)
        return false;
    const auto version = m_server->daemonVersion();
    if (!version || !versionAtLeast(*version, QStringLiteral("0.5.0")))
        return false;
    if (m_model->isDraft())
        return true;
    return !m_server->hasSchedule(m_model->chatID());
}

ComposerBar::RepeatRequest ComposerBar::repeatRequest(const QString &trimmedText, const QList<PastedText> &pastes) const
{
    RepeatRequest request;
    const RepeatChoice choice = m_defaults ? RepeatChoice::load(*m_defaults) : RepeatChoice();
    request.every = choice.every(m_repeatLit, repeatAvailable(), m_server ? m_server->daemonVersion() : std::nullopt);
    request.prompt = ComposerContent::repeatPrompt(trimmedText, pastes);
    request.goal = m_goalLit;
    return request;
}

// ---- Keys and the slash menu ----

bool ComposerBar::handleKey(ComposerKey key)
{
    const auto result = SlashMatching::handleKey(key, m_slashIndex, slashMatches());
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
        setSlashDismissed(true);
    else
        setSlashIndex(result.slashIndex);
    return true;
}

void ComposerBar::pickSlashCommand(const QString &name)
{
    if (!m_model)
        return;
    m_model->setComposerText(QStringLiteral("/") + name + u' ');
    setSlashIndex(0);
    setFieldFocused(true);
}

// ---- Text and attachments ----

void ComposerBar::editText(const QString &text)
{
    if (m_model)
        m_model->setComposerText(text);
}

void ComposerBar::textChanged(const QString &oldText, const QString &newText)
{
    if (const auto extracted = PastedTextRules::extractLongPaste(oldText, newText)) {
        m_model->setComposerPastes(appended(m_model->composerPastes(), PastedTextRules::make(extracted->inserted)));
        m_model->setComposerText(extracted->remaining);
        return;
    }
    setSlashIndex(0);
    if (!newText.startsWith(u'/'))
        setSlashDismissed(false);
}

bool ComposerBar::takeLongPaste(const QString &text)
{
    if (!m_model)
        return false;
    m_model->setComposerPastes(appended(m_model->composerPastes(), PastedTextRules::make(text)));
    return true;
}

void ComposerBar::attachURLs(const QList<QUrl> &urls)
{
    if (!m_model)
        return;
    QList<ImageSource> images;
    QList<QUrl> others;
    for (const auto &url : urls) {
        if (FileAttachmentReader::isImageFile(url))
            images.append(ImageSource{{}, url.toLocalFile()});
        else
            others.append(url);
    }
    addImages(images);
    if (others.isEmpty())
        return;
    const auto version = m_server ? m_server->daemonVersion() : std::nullopt;
    const bool takesFiles = version && versionAtLeast(*version, FileAttachmentReader::filesSince);
    const auto result =
        FileAttachmentReader::make(others, m_serverName, takesFiles, int(m_model->composerFiles().size()));
    if (!result.attachments.isEmpty())
        m_model->setComposerFiles(m_model->composerFiles() + result.attachments);
    if (result.problem)
        m_model->setProblem(result.problem);
}

void ComposerBar::takePhotoURLs(const QList<QUrl> &urls)
{
    QList<ImageSource> images;
    for (const auto &url : urls)
        if (images.size() < photosAtOnce && FileAttachmentReader::isImageFile(url))
            images.append(ImageSource{{}, url.toLocalFile()});
    addImages(images);
}

void ComposerBar::takeImageData(const QList<QByteArray> &images)
{
    QList<ImageSource> sources;
    for (const auto &data : images)
        sources.append(ImageSource{data, {}});
    addImages(sources);
}

void ComposerBar::addImages(QList<ImageSource> sources)
{
    if (sources.isEmpty())
        return;
    QPointer<ComposerBar> self(this);
    startTask("composer images", [self, sources](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->prepareImages(sources);
    });
}

QCoro::Task<void> ComposerBar::prepareImages(QList<ImageSource> sources)
{
    QPointer<ComposerBar> self(this);
    for (const auto &source : sources) {
        if (!m_preparer) {
            qWarning("The composer has no image reader; an image was not attached.");
            break;
        }
        const PreparedImage prepared = co_await m_preparer(source);
        if (!self || !m_model)
            co_return;
        if (prepared.image)
            m_model->setComposerImages(appended(m_model->composerImages(), *prepared.image));
        else if (prepared.problem)
            m_model->setProblem(prepared.problem);
    }
    Q_EMIT imagesDone();
}

bool ComposerBar::takeDrop(const QList<DroppedItem> &items)
{
    addImages(DroppedItems::imageData(items));
    const auto files = DroppedItems::fileURLs(items);
    if (!files.isEmpty())
        attachURLs(files);
    return DroppedItems::takes(items);
}

void ComposerBar::removeImage(const QString &id)
{
    if (m_model)
        m_model->setComposerImages(without(m_model->composerImages(), id));
}

void ComposerBar::removeFile(const QString &id)
{
    if (m_model)
        m_model->setComposerFiles(without(m_model->composerFiles(), id));
}

void ComposerBar::removePaste(const QString &id)
{
    if (m_model)
        m_model->setComposerPastes(without(m_model->composerPastes(), id));
}

// ---- Sending ----

void ComposerBar::send(bool now)
{
    if (!m_model)
        return;
    if (const auto command = highlightedSlashCommand()) {
        if (text() != QStringLiteral("/") + command->name) {
            pickSlashCommand(command->name);
            return;
        }
    }
    if (!canSend())
        return;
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
    request.repeat = repeatRequest(trimmed, request.pastes);

    m_model->setComposerText(QString());
    m_model->setComposerImages({});
    m_model->setComposerFiles({});
    m_model->setComposerPastes({});
    setGoalLit(false);
    setShowingGoalOptions(false);
    setRepeatLit(false);
    setShowingRepeatOptions(false);

    QPointer<ComposerBar> self(this);
    startTask("composer send", [self, request](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->runSend(request);
    });
}

QCoro::Task<void> ComposerBar::runSend(SendRequest request)
{
    QPointer<ComposerBar> self(this);
    QPointer<SessionModel> model = m_model;
    bool taken = false;
    if (request.goal) {
        const qint64 minutes = m_defaults ? m_defaults->integerValue(QStringLiteral("goal.minutes")).value_or(120) : 120;
        const bool switchToAuto = m_defaults ? m_defaults->boolValue(QStringLiteral("goal.switchToAuto")).value_or(true) : true;
        const auto mode = model->info().permissions;
        std::optional<Permissions> permissions;
        if (switchToAuto && (!mode || *mode == Permissions::ask))
            permissions = Permissions::autoMode;
        taken = co_await model->sendWithGoal(request.content, minutes, permissions);
    } else {
        taken = co_await model->send(request.content, request.now);
    }
    if (!self || !model)
        co_return;
    if (taken) {
        co_await setUpRepeat(request.repeat);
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
        setRepeatLit(request.repeat.every.has_value());
    }
    Q_EMIT sent(false);
}

QCoro::Task<void> ComposerBar::setUpRepeat(RepeatRequest request)
{
    if (!request.every || !m_model)
        co_return;
    QPointer<SessionModel> model = m_model;
    if (model->isDraft()) {
        model->setProblem(tr("Your message waits for %1 to be connected. Set up the repeat once it has started.")
                              .arg(agentDisplayName(model->info().agent)));
        co_return;
    }
    if (request.prompt.isEmpty())
        co_return;
    if (!m_server) {
        model->setProblem(tr("Sent, but the repeat couldn't be set up: ")
                          + describeConnectionError(CoreError::notConnected()));
        co_return;
    }
    try {
        co_await m_server->createRepeat(model->chatID(), request.prompt, *request.every, request.goal);
    } catch (const std::exception &error) {
        if (model)
            model->setProblem(tr("Sent, but the repeat couldn't be set up: ") + describeConnectionError(error));
    }
}

void ComposerBar::stop()
{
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
        if (model && model->composerNote() == note)
            model->setComposerNote(std::nullopt);
    });
}

// ---- The repeat choice ----

RepeatChoice ComposerBar::repeatChoice() const
{
    return m_defaults ? RepeatChoice::load(*m_defaults) : RepeatChoice();
}

void ComposerBar::saveRepeatChoice(const RepeatChoice &choice)
{
    if (!m_defaults || choice == repeatChoice())
        return;
    choice.save(*m_defaults);
    Q_EMIT repeatChoiceChanged();
    changed();
}

QString ComposerBar::repeatKind() const
{
    return RepeatChoice::rawValue(repeatChoice().kind);
}

QString ComposerBar::repeatTime() const
{
    return repeatChoice().time;
}

QString ComposerBar::repeatWeekday() const
{
    return repeatChoice().weekday;
}

void ComposerBar::setRepeatKind(const QString &raw)
{
    const auto kind = RepeatChoice::kindFrom(raw);
    if (!kind)
        return;
    auto choice = repeatChoice();
    choice.kind = *kind;
    saveRepeatChoice(choice);
}

void ComposerBar::setRepeatTime(const QString &time)
{
    const auto typed = RepeatChoice::normalizedTime(time);
    if (!typed)
        return;
    auto choice = repeatChoice();
    choice.time = *typed;
    saveRepeatChoice(choice);
}

void ComposerBar::setRepeatWeekday(const QString &weekday)
{
    auto choice = repeatChoice();
    choice.weekday = weekday;
    saveRepeatChoice(choice);
}

bool ComposerBar::allowsWeekdays() const
{
    const auto version = m_server ? m_server->daemonVersion() : std::nullopt;
    return version && versionAtLeast(*version, QStringLiteral("0.5.1"));
}

QVariantList ComposerBar::repeatKinds() const
{
    QVariantList rows;
    for (const auto kind : RepeatChoice::offeredKinds(allowsWeekdays(), repeatChoice().kind))
        rows.append(QVariantMap{{"value", RepeatChoice::rawValue(kind)}, {"text", RepeatChoice::label(kind)}});
    return rows;
}

QVariantList ComposerBar::repeatWeekdays()
{
    QVariantList rows;
    for (const auto &day : RepeatChoice::weekdays())
        rows.append(QVariantMap{{"value", day}, {"text", RepeatChoice::capitalized(day)}});
    return rows;
}

QString ComposerBar::repeatSummary() const
{
    return RepeatChoice::phrase(repeatChoice().every());
}

QString ComposerBar::repeatOptionsNote() const
{
    return RepeatChoice::note(repeatChoice().every(), true, QTimeZone::systemTimeZone());
}

QString ComposerBar::repeatNotice() const
{
    if (!m_model)
        return {};
    const bool willRepeat = m_repeatLit && repeatAvailable();
    const bool hasPrompt = !ComposerContent::repeatPrompt(ComposerContent::trimmed(text()), m_model->composerPastes()).isEmpty();
    const bool hasAttachments = !m_model->composerImages().isEmpty() || !m_model->composerFiles().isEmpty();
    return repeatNotice(willRepeat, hasPrompt, hasAttachments);
}

QString ComposerBar::repeatNotice(bool willRepeat, bool hasPrompt, bool hasAttachments)
{
    if (!willRepeat || !hasAttachments)
        return {};
    if (hasPrompt)
        return tr("Only the text repeats. Images and files go with this message once.");
    return tr("Nothing will repeat: only text repeats, and this message has none. Its images and files go once.");
}

// ---- Side actions ----

void ComposerBar::switchAgent(const AgentInfo &agent, const QMap<QString, QString> &config, const QVariant &whole)
{
    if (!m_model)
        return;
    if (!m_model->isDraft()) {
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
    if (!m_pendingSwitch.isValid())
        return;
    m_pendingSwitch = QVariant();
    Q_EMIT pendingSwitchChanged();
}

QStringList ComposerBar::splitPath(const QString &path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators, Qt::SkipEmptyParts);
}

QStringList ComposerBar::dictationWords() const
{
    QStringList words{QStringLiteral("Vantle"), QStringLiteral("vantled")};
    const SessionInfo info = m_model ? m_model->info() : SessionInfo();
    words.append(agentDisplayName(info.agent));
    words.append(m_serverName);
    words.append(splitPath(info.cwd));
    if (info.title)
        words.append(*info.title);
    return words;
}

void ComposerBar::setApiKeys(ApiKeyLibrary *keys, SecretReader reader)
{
    m_apiKeys = keys;
    m_readSecret = std::move(reader);
}

std::optional<QString> ComposerBar::dictationKey() const
{
    if (!m_apiKeys)
        return std::nullopt;
    const SecretReader reader = m_readSecret ? m_readSecret : SecretReader([](const QString &fingerprint) {
        return ApiKeyVault::value(fingerprint);
    });
    return dictationKey(m_apiKeys->keys(), m_apiKeys->defaults(), reader);
}

std::optional<QString> ComposerBar::dictationKey(const QList<ApiKey> &keys, const QMap<QString, QString> &defaults,
                                                 const SecretReader &reader)
{
    const QString env = QStringLiteral("OPENAI_API_KEY");
    std::optional<ApiKey> chosen;
    if (const auto fingerprint = defaults.find(env); fingerprint != defaults.end())
        for (const auto &key : keys)
            if (key.fingerprint == *fingerprint && key.envName == env)
                chosen = key;
    if (!chosen)
        for (const auto &key : keys)
            if (key.envName == env) {
                chosen = key;
                break;
            }
    if (!chosen || !reader)
        return std::nullopt;
    try {
        return reader(chosen->fingerprint);
    } catch (const std::exception &error) {
        // The dictation then runs on this computer; the reason is logged without the key.
        qWarning("The speech-to-text key could not be read (%s); dictating on this computer.", error.what());
        return std::nullopt;
    }
}

Dictation *ComposerBar::dictation() const
{
    return m_dictation.data();
}

void ComposerBar::setDictation(Dictation *dictation)
{
    if (m_dictation == dictation)
        return;
    if (m_dictation)
        disconnect(m_dictation, nullptr, this, nullptr);
    m_dictation = dictation;
    if (dictation) {
        connect(dictation, &Dictation::stateChanged, this, &ComposerBar::followDictation);
        connect(dictation, &Dictation::noteChanged, this, &ComposerBar::followDictation);
    }
    followDictation();
    Q_EMIT dictationChanged();
}

void ComposerBar::followDictation()
{
    if (!m_dictation) {
        setDictationBusy(false);
        setDictationFailure(std::nullopt, false);
        setDictationNote(std::nullopt);
        return;
    }
    setDictationBusy(m_dictation->isRecording() || m_dictation->isTranscribing());
    const auto &state = m_dictation->state();
    if (state.kind == Dictation::State::Kind::failed)
        setDictationFailure(state.message, state.canRetry);
    else
        setDictationFailure(std::nullopt, false);
    setDictationNote(m_dictation->note());
}

void ComposerBar::startDictation()
{
    if (!m_dictation)
        return;
    const auto key = dictationKey();
    QPointer<ComposerBar> self(this);
    QPointer<Dictation> dictation = m_dictation;
    startTask("composer dictation", [self, dictation, key](TaskHandle) -> QCoro::Task<void> {
        if (!self || !dictation)
            co_return;
        const QStringList words = self->dictationWords();
        co_await dictation->start(key, words);
    });
}

void ComposerBar::finishDictation()
{
    QPointer<Dictation> dictation = m_dictation;
    QPointer<SessionModel> model = m_model;
    if (!dictation || !model)
        return;
    startTask("composer dictation end", [dictation, model](TaskHandle) -> QCoro::Task<void> {
        if (dictation && model)
            co_await dictation->finish(model.data());
    });
}

void ComposerBar::cancelDictation()
{
    if (m_dictation)
        m_dictation->cancel();
}

void ComposerBar::appeared()
{
    if (m_model && m_model->isDraft())
        setFieldFocused(true);
}

void ComposerBar::disappeared()
{
    if (m_dictation && m_dictation->isRecording())
        m_dictation->cancel();
}

void ComposerBar::wentToBackground()
{
    if (m_dictation && m_dictation->isRecording())
        finishDictation();
}
