/*
 * Connects the file cards of replies to a ServerFileDownloads model. offer() scans a settled reply
 * on a worker thread and registers the files found under "replyID/blockKey"; cardBlocks() and
 * cards() turn the model's state into values for QML; act(), saveCopy() and openServerPath() start
 * work on it. That work runs in coroutines holding QPointers, because this object or the model can
 * go away while one is suspended. The working, copied and problem marks are kept here by server
 * and path, and use() drops them when the model is swapped. bump() tells the views to read again.
 */
#include "chat/reply/views/ReplyDownloads.h"

#include "core/SaveFailures.h"

#include "chat/reply/LinkPrompt.h"
#include "chat/reply/MarkdownText.h"
#include "chat/reply/ReplyBuildTask.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyFileCardTexts.h"
#include "chat/reply/ReplyFileFlow.h"
#include "chat/reply/ReplyFileOpening.h"
#include "chat/reply/ReplyPaths.h"
#include "chat/reply/ReplyTextActions.h"
#include "chat/reply/UniqueFileURL.h"
#include "chat/reply/views/AppFileHost.h"
#include "chat/reply/views/ReplyLinks.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "files/ServerFileDownloads.h"
#include "servers/views/EngineApp.h"
#include "app/model/AppFiles.h"
#include "app/model/AppModel.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QQmlEngine>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A file a reply links to, with the server paths its link may name.
struct FoundOffer {
    ReplyFileFlow::Offer offer;
    QStringList candidates;
};

// Any thread.
QList<FoundOffer> findOffers(const QString &text, const QString &cwd, const std::optional<QString> &home)
{
    // Works on its arguments alone and touches no member, which is what lets offer() run it on a
    // worker thread.
    QList<FoundOffer> out;
    const QList<ReplyPiece> pieces = ReplyBuilder::pieces(text, {}, ReplyBuilder::Style());
    for (const ReplyFileFlow::Offer &offer : ReplyFileFlow::offers(pieces, cwd, home))
        out.append(FoundOffer{offer, serverPathCandidates(offer.link, text, cwd, home)});
    return out;
}

std::optional<QUuid> uuid(const QString &text)
{
    // QUuid turns empty or malformed text into the null UUID, so both give nullopt. Callers
    // compare the result directly with a server ID: an optional without a value equals no ID, so a
    // chatServerID of "" counts as "not on this server".
    const QUuid id(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

std::optional<QString> nonEmpty(const QString &text)
{
    // QML passes "" for a missing chat or block, while the calls below take an optional.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString controlsName(ReplyFileCardLook::Controls controls)
{
    // There is no default case, so a compiler can warn when an enumerator is added without a name
    // here.
    switch (controls) {
    case ReplyFileCardLook::Controls::spinner:
        return QStringLiteral("spinner");
    case ReplyFileCardLook::Controls::confirm:
        return QStringLiteral("confirm");
    case ReplyFileCardLook::Controls::progress:
        return QStringLiteral("progress");
    case ReplyFileCardLook::Controls::dismiss:
        return QStringLiteral("dismiss");
    case ReplyFileCardLook::Controls::actions:
        return QStringLiteral("actions");
    }
    return {};
}

// The symbol of a file's kind, by its name.
QString symbolFor(const QString &name)
{
    static const QMimeDatabase database;
    // Only the name is matched, because a card is also shown for a file that has not been
    // downloaded yet.
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Images are tested before text: "plan.svg" is image/svg+xml, which descends from plain text
    // through XML and would otherwise get "doc.text".
    if (type.name().startsWith(QStringLiteral("image/")))
        return QStringLiteral("photo");
    if (type.inherits(QStringLiteral("application/pdf")))
        return QStringLiteral("doc.richtext");
    // The name test catches archive types that inherit none of the three, such as
    // application/x-7z-compressed for "a.7z".
    if (type.inherits(QStringLiteral("application/zip")) || type.inherits(QStringLiteral("application/x-tar"))
        || type.inherits(QStringLiteral("application/gzip")) || type.name().contains(QStringLiteral("compressed")))
        return QStringLiteral("doc.zipper");
    // Source code and many other formats inherit text/plain, so this wide test comes after the
    // specific ones.
    if (type.inherits(QStringLiteral("text/plain")))
        return QStringLiteral("doc.text");
    return QStringLiteral("doc");
}
} // namespace

ReplyDownloads::ReplyDownloads(QQmlEngine *engine, QObject *parent)
    : QObject(parent), m_engine(engine), m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    AppModel *app = EngineApp::of(engine);
    m_appHost = std::make_unique<AppFileHost>(
        app, [this](const QUuid &serverID, const std::optional<QString> &chatID, const QString &path, const QUrl &file) {
            openSaved(serverID, chatID, path, file);
        });
    // m_places does not own what it points to. It is either m_appHost or the object given to
    // setHost(), which then has to outlive its use here.
    m_places = m_appHost.get();
    // Without an app m_downloads stays null, which is why the entry points below test it first.
    if (app)
        use(&app->downloads(), nullptr);
}

// Defined here because the unique_ptr members need the complete types that the header only
// declares.
ReplyDownloads::~ReplyDownloads() = default;

ReplyDownloads *ReplyDownloads::create(QQmlEngine *engine, QJSEngine *)
{
    // No parent is set: the QML engine calls this for the singleton and takes ownership of the
    // result.
    return new ReplyDownloads(engine);
}

void ReplyDownloads::setHost(ServerFileHost *host, ReplyFilePlaces *places)
{
    m_places = places;
    auto own = std::make_unique<ServerFileDownloads>(*host);
    // use() must run before the assignment below. It disconnects from the old model, and the
    // assignment destroys that model if it was an earlier one of our own.
    use(own.get(), host);
    m_ownDownloads = std::move(own);
}

void ReplyDownloads::use(ServerFileDownloads *downloads, ServerFileHost *host)
{
    // Pending offer checks were started for the old model, so they are dropped before the new one
    // is in place.
    m_offers.clear();
    if (m_downloads)
        disconnect(m_downloads, nullptr, this, nullptr);
    // A null host stands for the app: connected() and showFolder() then ask the app model.
    m_host = host;
    m_downloads = downloads;
    // A file opened through the model's own opener has no chat, so openSaved() is told so with
    // nullopt.
    m_downloads->opener = [this](const QUuid &serverID, const QString &path, const QUrl &file) {
        openSaved(serverID, std::nullopt, path, file);
    };
    // A change may have started a new transfer, so transfers are looked up again before the views
    // are told.
    connect(m_downloads, &ServerFileDownloads::changed, this, [this] {
        watchTransfers();
        bump();
    });
    // These marks are keyed by server and path only, so a card of the new model with the same key
    // would inherit them.
    m_working.clear();
    m_copied.clear();
    m_problems.clear();
    bump();
}

bool ReplyDownloads::connected(const QUuid &serverID)
{
    if (m_host)
        return m_host->reach(serverID) == ServerFileHost::Reach::connected;
    AppModel *app = EngineApp::of(m_engine);
    return app && app->files().reach(serverID) == ServerFileHost::Reach::connected;
}

void ReplyDownloads::showFolder(const QUuid &serverID, const QString &path)
{
    if (m_host) {
        m_host->showFolder(serverID, path);
        return;
    }
    if (AppModel *app = EngineApp::of(m_engine))
        app->showInFiles(serverID, path);
}

QString ReplyDownloads::saveFolderText() const
{
    if (!m_downloads)
        return {};
    // Both an unset function and one that returns nullopt end as "".
    const auto folder = m_downloads->saveFolder ? m_downloads->saveFolder() : std::nullopt;
    return folder.value_or(QString());
}

void ReplyDownloads::setSaveFolder(const QString &folder)
{
    if (!m_downloads)
        return;
    m_downloads->saveFolder = [folder]() -> std::optional<QString> { return folder; };
}

void ReplyDownloads::bump()
{
    // A QML binding cannot see when the result of cards() or cardBlocks() goes out of date.
    // Reading the revision in the same binding makes it run again after each bump.
    ++m_revision;
    Q_EMIT changed();
}

void ReplyDownloads::watchTransfers()
{
    for (const auto &[serverID, path] : m_downloads->blocks().keys()) {
        const auto state = m_downloads->state(serverID, path);
        if (state && state->transfer) {
            // This runs on every model change, so the same transfer is met many times.
            // Qt::UniqueConnection keeps one connection for each signal; it works only with member
            // function pointers, so bump must not become a lambda here.
            connect(state->transfer, &Transfer::stateChanged, this, &ReplyDownloads::bump, Qt::UniqueConnection);
            connect(state->transfer, &Transfer::doneChanged, this, &ReplyDownloads::bump, Qt::UniqueConnection);
        }
    }
}

QStringList ReplyDownloads::cardBlocks(const QString &replyID) const
{
    if (!m_downloads)
        return {};
    // The slash belongs to the prefix: for reply "r1", block "r1/3" gives "3", while "r10/3" does
    // not match.
    const QString prefix = replyID + QLatin1Char('/');
    QStringList keys;
    for (const QString &block : m_downloads->blocks())
        if (block.startsWith(prefix) && !keys.contains(block.mid(prefix.size())))
            keys << block.mid(prefix.size());
    // Sorted as text, so "10" comes before "2"; the order stays the same between calls with the
    // same blocks.
    keys.sort();
    return keys;
}

QVariantList ReplyDownloads::cards(const QString &blockID, const QString &chatServerID) const
{
    if (!m_downloads)
        return {};
    QVariantList result;
    for (const ServerFileDownloads::Key &key : m_downloads->offeredKeys(blockID)) {
        // An offered key can lack a state; it then gets no card.
        const auto state = m_downloads->state(key.serverID, key.path);
        if (!state)
            continue;
        const CardKey card{key.serverID, key.path};
        const bool chatOnServer = uuid(chatServerID) == key.serverID;
        const ReplyFileCardLook look = ReplyFileCardLook::of(*state, key.path, chatOnServer, m_copied.contains(card),
                                                             saveFolderText());
        QVariantList commands;
        for (const ReplyFileCommand &command : look.commands)
            commands.append(QVariantMap{{QStringLiteral("action"), command.action}, {QStringLiteral("title"), command.title}});
        // A thumbnail needs a picture's name and a valid file URL in the look; otherwise the card
        // has only its symbol.
        const bool picture = symbolFor(look.name) == QStringLiteral("photo") && look.file.isValid();
        result.append(QVariantMap{
            {QStringLiteral("serverID"), key.serverID.toString(QUuid::WithoutBraces)},
            {QStringLiteral("path"), key.path},
            {QStringLiteral("name"), look.name},
            {QStringLiteral("line"), look.line},
            {QStringLiteral("failure"), look.failure},
            {QStringLiteral("copied"), look.copied},
            {QStringLiteral("working"), m_working.contains(card)},
            {QStringLiteral("problem"), m_problems.value(card)},
            {QStringLiteral("controls"), controlsName(look.controls)},
            {QStringLiteral("fraction"), look.fraction},
            {QStringLiteral("offerAdmin"), look.offerAdmin},
            {QStringLiteral("symbol"), symbolFor(look.name)},
            {QStringLiteral("thumbnail"), picture ? look.file.toString() : QString()},
            {QStringLiteral("commands"), commands},
        });
    }
    return result;
}

void ReplyDownloads::act(const QString &serverID, const QString &path, const QString &action, const QString &chatID,
                         const QString &chatServerID)
{
    if (!m_downloads)
        return;
    const auto server = uuid(serverID);
    if (!server)
        return;
    const CardKey key{*server, path};
    // Stricter than the test in cards(), as a chat ID is needed too. When false, "showInFiles"
    // goes to the main window and "openBeside" does nothing.
    const bool chatOnServer = uuid(chatServerID) == server && !chatID.isEmpty();
    const QPointer<ServerFileDownloads> downloads(m_downloads);
    // A new action clears the message left by an earlier failed save, whichever action it is.
    m_problems.remove(key);
    // Both actions make the same call; only the last argument tells the model that the person has
    // confirmed.
    if (action == QStringLiteral("download") || action == QStringLiteral("confirm")) {
        const bool confirmed = action == QStringLiteral("confirm");
        startTask("reply file download", [downloads, key, confirmed](TaskHandle) -> QCoro::Task<void> {
            if (downloads)
                co_await downloads->fetch(key.path, {}, key.serverID, std::nullopt, false, confirmed);
        });
    } else if (action == QStringLiteral("notNow")) {
        startTask("reply file answer", [downloads, key](TaskHandle) -> QCoro::Task<void> {
            if (downloads)
                co_await downloads->answer(key.serverID, key.path, false);
        });
    } else if (action == QStringLiteral("stop")) {
        m_downloads->stop(key.serverID, key.path);
    } else if (action == QStringLiteral("dismiss")) {
        m_downloads->forget(key.serverID, key.path);
    } else if (action == QStringLiteral("copyPath")) {
        QGuiApplication::clipboard()->setText(path);
    } else if (action == QStringLiteral("showInFiles")) {
        showInFiles(*server, path, QStringLiteral("/"), chatOnServer ? chatID : QString());
    } else if (action == QStringLiteral("openBeside")) {
        if (chatOnServer)
            m_places->openDocumentBeside(*server, chatID, path);
    } else if (action == QStringLiteral("open") || action == QStringLiteral("copy") || action == QStringLiteral("showInFinder")) {
        // These three need the file on this computer, so runLocal() gets it first.
        runLocal(key, action, chatOnServer, chatID);
    }
    bump();
}

void ReplyDownloads::openAsAdministrator(const QString &serverID, const QString &path, const QString &chatID,
                                         const QString &chatServerID, QObject *sheet)
{
    const auto server = uuid(serverID);
    // Offered only in a chat on the file's server: what was read opens beside that chat.
    if (!server || uuid(chatServerID) != server || chatID.isEmpty() || !m_places)
        return;
    m_places->openAsAdministrator(sheet, *server, chatID, path);
}

void ReplyDownloads::showInFiles(const QUuid &serverID, const QString &path, const QString &cwd, const QString &chatID)
{
    // The path is split into a folder and a file within it. The view beside a chat receives both,
    // while the main window is shown the folder only.
    const PathLocation location = pathLocation(path, cwd, m_places->home(serverID));
    if (!chatID.isEmpty())
        m_places->showFileBesideChat(location.folder, location.file, path, chatID, serverID);
    else
        showFolder(serverID, location.folder);
}

void ReplyDownloads::fetch(const QUuid &serverID, const QString &path, const QString &chatID, bool open)
{
    const QPointer<ReplyDownloads> self(this);
    const QPointer<ServerFileDownloads> downloads(m_downloads);
    const auto chat = nonEmpty(chatID);
    startTask("reply file fetch", [self, downloads, serverID, path, chat, open](TaskHandle) -> QCoro::Task<void> {
        if (!downloads)
            co_return;
        auto downloading = downloads->fetch(path, {}, serverID, std::nullopt, false, false);
        co_await std::move(downloading);
        // Without `open` the work ends once fetch() returns. With it, the coroutine waits for the
        // file to settle and opens it only if a saved copy came out.
        if (!self || !downloads || !open)
            co_return;
        auto waiting = downloads->settled(serverID, path);
        const std::optional<QUrl> file = co_await std::move(waiting);
        if (self && file)
            self->openSaved(serverID, chat, path, *file);
    });
}

void ReplyDownloads::runLocal(const CardKey &key, const QString &action, bool chatOnServer, const QString &chatID)
{
    // One local action at a time for each card: a second click while the file is still being
    // fetched is ignored.
    if (m_working.contains(key))
        return;
    m_working.insert(key);
    bump();
    const QPointer<ReplyDownloads> self(this);
    const QPointer<ServerFileDownloads> downloads(m_downloads);
    startTask("reply file action", [self, downloads, key, action, chatOnServer, chatID](TaskHandle) -> QCoro::Task<void> {
        std::optional<QUrl> file;
        if (downloads)
            file = co_await downloads->follow(key.path, key.serverID);
        // After a swap of models use() has already emptied m_working, and the key may now belong
        // to a card of the new model, so nothing is touched.
        if (!self || downloads != self->m_downloads)
            co_return;
        if (file && action == QStringLiteral("open")) {
            self->openSaved(key.serverID, chatOnServer ? std::optional<QString>(chatID) : std::nullopt, key.path, *file);
        } else if (file && action == QStringLiteral("showInFinder")) {
            // The folder opens in the file manager; a folder never runs anything.
            self->systemOpen(QUrl::fromLocalFile(QFileInfo(file->toLocalFile()).absolutePath()));
        } else if (file && action == QStringLiteral("copy")) {
            auto *data = new QMimeData;
            data->setUrls({*file});
            // File managers paste this as the file itself.
            data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + file->toEncoded());
            QGuiApplication::clipboard()->setMimeData(data);
            self->m_copied.insert(key);
            self->bump();
            try {
                // The key stays in m_working for these two seconds, so a second "copy" cannot
                // start meanwhile and have its mark removed early by this one. Cancellation is
                // caught so that the marks below are still cleared.
                co_await sleep(seconds(copiedSeconds));
            } catch (const TaskCancelled &) {
                qCDebug(lcUi, "the copied mark of a file card ended early");
            }
            if (!self)
                co_return;
            self->m_copied.remove(key);
        }
        // Also reached when no file came back, so the card does not stay busy.
        self->m_working.remove(key);
        self->bump();
    });
}

void ReplyDownloads::saveCopy(const QString &serverID, const QString &path, const QUrl &destination)
{
    if (!m_downloads)
        return;
    const auto server = uuid(serverID);
    // A destination that is not a local file is ignored without a message, as QSaveFile needs a
    // path.
    if (!server || !destination.isLocalFile())
        return;
    const CardKey key{*server, path};
    if (m_working.contains(key))
        return;
    m_working.insert(key);
    m_problems.remove(key);
    bump();
    const QPointer<ReplyDownloads> self(this);
    const QPointer<ServerFileDownloads> downloads(m_downloads);
    startTask("reply file save", [self, downloads, key, destination](TaskHandle) -> QCoro::Task<void> {
        std::optional<QUrl> file;
        if (downloads)
            file = co_await downloads->follow(key.path, key.serverID);
        if (!self)
            co_return;
        // Nothing below suspends, so no other action can slip in between this removal and the end
        // of the write.
        self->m_working.remove(key);
        if (!file) {
            self->bump();
            co_return;
        }
        const QString target = destination.toLocalFile();
        QString problem;
        // Canonical paths resolve symbolic links, so a link that leads to the downloaded copy
        // counts as the copy itself. A destination that does not exist yet has an empty canonical
        // path and is written normally.
        if (QFileInfo(target).canonicalFilePath() == QFileInfo(file->toLocalFile()).canonicalFilePath()) {
            // Saving the copy over itself: it is already there.
        } else {
            QFile source(file->toLocalFile());
            // Written beside the destination and renamed over it only once whole: a failure leaves
            // the file the person chose to replace as it was.
            QSaveFile out(target);
            // Where no temporary file can be created, open() then fails instead of writing
            // straight into the destination.
            out.setDirectWriteFallback(false);
            if (!source.open(QIODevice::ReadOnly)) {
                problem = QObject::tr("Couldn't read the downloaded copy: %1").arg(source.errorString());
            } else if (!out.open(QIODevice::WriteOnly)) {
                problem = QObject::tr("Couldn't save to %1: %2").arg(target, out.errorString());
            } else {
                // Copies up to 1 MiB at a time, so a large file is not held in memory whole: 2.5
                // MiB takes three rounds of 1, 1 and 0.5 MiB. A short write sets `problem`, which
                // ends the loop and skips the commit.
                while (!source.atEnd() && problem.isEmpty()) {
                    const QByteArray chunk = source.read(1 << 20);
                    if (out.write(chunk) != chunk.size())
                        problem = QObject::tr("Couldn't save to %1: %2").arg(target, out.errorString());
                }
                QString reason;
                if (problem.isEmpty() && !commitSaveFile(out, &reason))
                    problem = QObject::tr("Couldn't save to %1: %2").arg(target, reason);
                if (!problem.isEmpty())
                    out.cancelWriting();
            }
        }
        if (!problem.isEmpty()) {
            qCInfo(lcUi, "saving a copy of a reply's file failed");
            self->m_problems.insert(key, problem);
        }
        self->bump();
    });
}

void ReplyDownloads::openServerPath(const QString &serverID, const QString &chatID, const QString &path,
                                    const QStringList &alternatives, const QString &blockID)
{
    if (!m_downloads)
        return;
    const auto server = uuid(serverID);
    if (!server)
        return;
    const QPointer<ServerFileDownloads> downloads(m_downloads);
    ReplyFilePlaces *places = m_places;
    // Read at the click, so a preference changed while the task runs does not affect this opening.
    const ReplyFileOpening preference = ReplyFileOpenings::current();
    const auto chat = nonEmpty(chatID);
    const auto block = nonEmpty(blockID);
    const QUuid id = *server;
    startTask("reply server path",
              [downloads, places, preference, id, chat, path, alternatives, block](TaskHandle) -> QCoro::Task<void> {
                  if (downloads)
                      co_await ReplyFileFlow::openServerPath(downloads.data(), places, preference, id, chat, path, alternatives,
                                                             block);
              });
}

void ReplyDownloads::offer(const QString &serverID, const QString &replyID, const QString &cwd, const QVariant &markdown)
{
    if (!m_downloads)
        return;
    const QString text = MarkdownText::from(markdown);
    const auto server = uuid(serverID);
    if (!server || replyID.isEmpty())
        return;
    // Being connected is part of the key below, so the same text gives a different key once the
    // server can be reached, and its files can be checked again.
    const bool reachable = connected(*server);
    auto &task = m_offers[replyID];
    if (!task)
        task = std::make_unique<KeyedTask>();
    const size_t key = qHashMulti(0, text, reachable);
    const QPointer<ReplyDownloads> self(this);
    const QPointer<ServerFileDownloads> downloads(m_downloads);
    const QUuid id = *server;
    task->restart(key, "reply file offers", [self, downloads, id, replyID, cwd, text](TaskHandle handle) -> QCoro::Task<void> {
        // The reply can change many times while it is being written; the pause keeps each change
        // from causing a scan and a round of server checks.
        co_await sleep(seconds(offerDelay), handle);
        if (!self || !downloads)
            co_return;
        // The reply's files and the server paths each may name are found on the reply builds'
        // worker threads: a long reply never holds up the window. The future is awaited as a named
        // value: GCC 12 mishandles temporaries with captures inside a co_await expression.
        const std::optional<QString> home = self->m_places->home(id);
        QFuture<QList<FoundOffer>> finding = QtConcurrent::run(&ReplyBuildTask::threads(), &findOffers, text, cwd, home);
        // The window's thread is free during this wait, so the reply may be closed or changed by
        // the time the list arrives. The loop therefore tests before the first file too.
        const QList<FoundOffer> found = co_await finding;
        for (const FoundOffer &one : found) {
            // Tested for each file, because every refresh() can suspend. Cancelling leaves the
            // remaining files unchecked.
            if (!self || !downloads || handle.isCancelled())
                co_return;
            // The block ID must keep the form "replyID/blockKey", which cardBlocks() takes apart
            // again.
            co_await downloads->refresh(one.offer.path, one.candidates, id, replyID + QLatin1Char('/') + one.offer.blockKey);
        }
    });
}

void ReplyDownloads::endOffers(const QString &replyID)
{
    // Destroys the reply's KeyedTask; an unknown ID changes nothing, and a later offer() makes a
    // new task.
    m_offers.erase(replyID);
}

bool ReplyDownloads::systemOpen(const QUrl &url)
{
    if (m_opener(url))
        return true;
    qCInfo(lcUi, "the system could not open a file from a reply");
    return false;
}

void ReplyDownloads::askToOpen(const QUrl &file)
{
    // Looks up this engine's own ReplyLinks, so the question appears in the views it serves.
    // Without an engine or that singleton nothing is asked and the file stays unopened.
    auto *links = m_engine ? m_engine->singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks")) : nullptr;
    if (links)
        links->prompt()->askFile(file);
}

void ReplyDownloads::openSaved(const QUuid &serverID, const std::optional<QString> &chatID, const QString &path, const QUrl &file)
{
    // The decision takes the local file, its server path and whether there is a chat. Both
    // `system` and `ask` use the local copy, while `beside` opens the document by its server path.
    switch (savedFileOpening(file.toLocalFile(), path, chatID.has_value())) {
    case SavedFileOpening::system:
        systemOpen(file);
        break;
    case SavedFileOpening::beside:
        // Dereferences chatID, so `beside` may be chosen only when a chat was given.
        m_places->openDocumentBeside(serverID, *chatID, path);
        break;
    case SavedFileOpening::ask:
        askToOpen(file);
        break;
    }
}
