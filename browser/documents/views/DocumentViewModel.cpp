/*
 * Turns one browser entry into what a document view displays and carries the view's actions back
 * to the app. A new entry, app or source, an administrator copy that comes or goes, and retry()
 * all lead to restart(), which replaces the shared state and starts a DocumentWatch task that
 * fills it. The watch reports through contentChanged(), which prepares the address a picture, SVG
 * or PDF is drawn from and then signals changed(); the getters read the state directly. Entry
 * details are looked up in the app's store on each call, so an entry that is gone yields empty
 * values.
 */
#include "browser/documents/views/DocumentViewModel.h"

#include "browser/documents/DocumentContent.h"
#include "browser/documents/DocumentZoom.h"
#include "core/Defaults.h"

#include "app/model/AppFiles.h"
#include "app/model/AppModel.h"
#include "app/model/OpeningsSync.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserItemStore.h"
#include "browser/ExternalLink.h"
#include "browser/documents/DocumentLinks.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Clock.h"
#include "browser/documents/DocumentMarkdown.h"
#include "browser/documents/DocumentScreens.h"
#include "browser/documents/SvgSafety.h"
#include "chat/transcript/CodeHighlighter.h"
#include "core/Errors.h"
#include "files/AdminDocuments.h"
#include "files/FileOperations.h"
#include "files/FileWords.h"
#include "servers/ConnectionErrors.h"
#include "servers/views/EngineApp.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// These strings are the values of the `shown` property, so renaming one changes what QML sees.
// Leaving out a default case lets the compiler warn when a new kind has no name here.
QString shownName(DocumentContent::Shown shown)
{
    switch (shown) {
    case DocumentContent::Shown::markdown:
        return QStringLiteral("markdown");
    case DocumentContent::Shown::text:
        return QStringLiteral("text");
    case DocumentContent::Shown::image:
        return QStringLiteral("image");
    case DocumentContent::Shown::svg:
        return QStringLiteral("svg");
    case DocumentContent::Shown::pdf:
        return QStringLiteral("pdf");
    case DocumentContent::Shown::tooLarge:
        return QStringLiteral("tooLarge");
    case DocumentContent::Shown::unsupported:
        return QStringLiteral("unsupported");
    }
    return {};
}

// Writes the bytes the view draws beside the local copy, readable by this user only.
bool writePrivate(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The same file name is used again for later fetches, so truncating removes the tail of a
    // longer earlier picture.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A short write counts as a failure, and the caller then gives no address for the picture.
    return file.write(bytes) == bytes.size();
}

// The bytes as a data address, drawn without a file.
QUrl memoryUrl(const QByteArray &bytes, DocumentContent::Shown shown)
{
    // Base64 keeps arbitrary bytes valid inside the address at the cost of a third more length:
    // 300 bytes become 400 characters. Pictures get the generic type, so nothing here tells the
    // loader their format.
    const char *type = shown == DocumentContent::Shown::pdf ? "application/pdf"
        : shown == DocumentContent::Shown::svg              ? "image/svg+xml"
                                                            : "application/octet-stream";
    return QUrl(QStringLiteral("data:%1;base64,%2").arg(QLatin1String(type), QString::fromLatin1(bytes.toBase64())));
}

} // namespace

DocumentViewModel::DocumentViewModel(QObject *parent) : QObject(parent)
{
    // One text zoom for every document: another document's change shows here too.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == DocumentZoom::textZoomKey())
            Q_EMIT textZoomChanged();
    });
    connect(m_zoomControl, &ZoomControl::targetChanged, this, &DocumentViewModel::zoomsChanged);
    // What the zoom commands act on depends on the kind of content, so new content can change
    // `zooms` as well.
    connect(this, &DocumentViewModel::changed, this, &DocumentViewModel::zoomsChanged);
}

DocumentViewModel::~DocumentViewModel()
{
    m_task.cancel();
    dropClosedCopy();
}

void DocumentViewModel::dropClosedCopy()
{
    // The copy belongs to the entry, not to this view: while the store still lists the entry the
    // copy stays, and coming back to it shows that copy again. m_app is a weak pointer and may
    // already be null at teardown.
    if (m_app && !m_itemID.isNull() && !m_app->browserItems().item(m_itemID))
        m_app->adminDocuments().forget(m_itemID);
}

bool DocumentViewModel::hasAdminCopy() const
{
    return m_app && !m_itemID.isNull() && m_app->adminDocuments().contains(m_itemID);
}

void DocumentViewModel::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    // On the first call this connection is still empty, and disconnecting it does nothing.
    disconnect(m_adminWatch);
    m_app = app;
    if (app) {
        connect(&app->browserItems(), &BrowserItemStore::itemsChanged, this, &DocumentViewModel::itemChanged);
        // Read as administrator, or that copy dropped: the document loads again.
        m_adminWatch = connect(&app->adminDocuments(), &AdminDocuments::changed, this, [this] {
            // The signal also comes for other entries' copies. Comparing with what is shown
            // restarts only when this entry's copy has appeared or vanished; restart() then
            // updates the flag, so the same change does not restart twice.
            if (hasAdminCopy() != m_showsAdminCopy)
                restart();
        });
    }
    Q_EMIT itemChanged();
    restart();
}

DocumentViewModel::Source DocumentViewModel::sourceFor(const QString &path) const
{
    const QUuid server = serverID();
    // A given source is used even without an app; the server id is then null.
    if (m_source)
        return m_source(server, path);
    if (!m_app)
        return {};
    // The two functions may be called long after this returns, so they hold a weak pointer and
    // plain values instead of this object. Being coroutine lambdas, they keep their captures in
    // the function object and not in the coroutine frame, so the Source must outlive a call that
    // is still running.
    const QPointer<FilesApp> files(&m_app->files());
    Source source;
    source.version = [files, server, path]() -> QCoro::Task<BrowserDocuments::Version> {
        auto browser = co_await serverBrowser(files, server);
        co_return co_await BrowserDocuments::version(browser, path);
    };
    source.copy = [files, server, path]() -> QCoro::Task<QByteArray> {
        auto browser = co_await serverBrowser(files, server);
        co_return co_await BrowserDocuments::copy(browser, path, server);
    };
    return source;
}

QUuid DocumentViewModel::serverID() const
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    return item ? item->serverID : QUuid();
}

void DocumentViewModel::setSource(SourceOf source)
{
    m_source = std::move(source);
    restart();
}

void DocumentViewModel::componentComplete()
{
    // An app given through setApp() before completion is kept.
    if (!m_app)
        setApp(EngineApp::of(this));
}

QString DocumentViewModel::itemID() const
{
    // A null id reads as an empty string, not as a row of zeros.
    return m_itemID.isNull() ? QString() : m_itemID.toString(QUuid::WithoutBraces);
}

void DocumentViewModel::setItemID(const QString &id)
{
    // An empty or malformed string parses to the null id, so clearing the entry takes the same
    // path as changing it. Comparing parsed ids also makes the braced and unbraced spellings
    // equal.
    const QUuid parsed(id);
    if (parsed == m_itemID)
        return;
    // Has to run while m_itemID still names the old entry, whose copy it may drop.
    dropClosedCopy();
    m_itemID = parsed;
    Q_EMIT itemChanged();
    restart();
}

bool DocumentViewModel::exists() const
{
    return m_app && m_app->browserItems().item(m_itemID).has_value();
}

bool DocumentViewModel::isDocument() const
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    return item && !item->kind.isWeb();
}

QString DocumentViewModel::title() const
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    return item ? item->title() : QString();
}

QString DocumentViewModel::serverName() const
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    // The name is also empty when the entry is there but its server is not.
    const auto server = item ? m_app->server(item->serverID) : std::nullopt;
    return server ? server->name : QString();
}

QString DocumentViewModel::path() const
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    return item ? item->kind.path : QString();
}

void DocumentViewModel::restart()
{
    m_task.cancel();
    // The running watch shares ownership of its state. A new object, instead of clearing the old
    // one, keeps a cancelled run that is still finishing from writing into what the view now
    // shows.
    m_state = std::make_shared<DocumentState>();
    m_fileUrl.clear();
    // An open password sheet belongs to the entry or attempt that is being left.
    m_adminSheet->close();
    // Set before changed() is emitted, because openedAsAdmin() reads it and listeners may ask at
    // once.
    m_showsAdminCopy = hasAdminCopy();
    // Emitted before the entry is checked, so the old content leaves the view even when the entry
    // is missing or a web page and no watch follows.
    Q_EMIT changed();
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    if (!item || item->kind.isWeb())
        return;

    // The functions below are called for as long as the watch runs, so they look the app up
    // through a weak pointer and answer with nothing once it has gone.
    const QPointer<AppModel> app(m_app);
    const QUuid serverID = item->serverID;
    const QString path = item->kind.path;
    DocumentWatch watch;
    watch.kind = BrowserDocuments::kind(path, [](const QString &name) { return CodeHighlighter::language(name); });
    Source source = sourceFor(path);
    watch.version = std::move(source.version);
    watch.copy = std::move(source.copy);
    const QUuid itemID = m_itemID;
    watch.adminCopy = [app, itemID]() -> std::optional<QByteArray> {
        return app ? app->adminDocuments().contents(itemID) : std::nullopt;
    };
    watch.active = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    watch.describe = [app, serverID](const std::exception_ptr &error) {
        const auto server = app ? app->server(serverID) : std::nullopt;
        return describeConnectionError(error, server ? std::optional<QString>(server->name) : std::nullopt);
    };
    const QPointer<DocumentViewModel> self(this);
    watch.changed = [self] {
        if (self)
            self->contentChanged();
    };
    // The task holds its own copy of the watch and its own reference to the state, so a later
    // restart() can replace the members while this run winds down.
    m_task = startTask("document view",
                       [watch, state = m_state](TaskHandle handle) { return DocumentWatch::run(watch, state, handle); });
}

void DocumentViewModel::contentChanged()
{
    // Emptied first, so text, problems and pictures that could not be prepared end up without an
    // address.
    m_fileUrl.clear();
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    if (item && m_state->content) {
        const auto shown = m_state->content->shown;
        const bool drawnKind = shown == DocumentContent::Shown::image || shown == DocumentContent::Shown::pdf
            || shown == DocumentContent::Shown::svg;
        if (drawnKind && m_showsAdminCopy) {
            // A copy read as administrator stays in memory: the view draws it from its address.
            QByteArray bytes = m_app->adminDocuments().contents(m_itemID).value_or(QByteArray());
            if (shown == DocumentContent::Shown::svg)
                bytes = SvgSafety::withoutOutsideLinks(bytes);
            // An SVG that cannot be drawn shows its source.
            if (!bytes.isEmpty())
                m_fileUrl = memoryUrl(bytes, shown);
            else if (shown != DocumentContent::Shown::svg)
                m_state->content = DocumentContent{};
            Q_EMIT changed();
            return;
        }
        const QString local = BrowserDocuments::localCopyPath(item->serverID, item->kind.path);
        QString drawn;
        if (shown == DocumentContent::Shown::image || shown == DocumentContent::Shown::pdf) {
            drawn = local;
        } else if (shown == DocumentContent::Shown::svg) {
            // The picture is drawn from a copy without its links to anything outside it.
            const QByteArray safe = SvgSafety::withoutOutsideLinks(m_state->content->data);
            // Placed in the local copy's folder: for a copy at /a/b/logo.svg this is
            // /a/b/shown.svg.
            drawn = QFileInfo(local).path() + QStringLiteral("/shown.svg");
            // One that is no picture shows its source.
            if (safe.isEmpty() || !writePrivate(drawn, safe))
                drawn.clear();
        }
        if (!drawn.isEmpty()) {
            // The file's path stays the same from fetch to fetch and only the query differs: ?v=1,
            // then ?v=2. restart() does not reset the count, so a retry does not repeat an address
            // this object has already given out.
            QUrl url = QUrl::fromLocalFile(drawn);
            // A new address for every fetch, so the picture is read again.
            url.setQuery(QStringLiteral("v=%1").arg(++m_fetches));
            m_fileUrl = url;
        }
    }
    Q_EMIT changed();
}

QString DocumentViewModel::phase() const
{
    // Content wins when the state holds both, so a problem does not take a document that is
    // already shown off the screen.
    if (m_state->content)
        return QStringLiteral("content");
    return m_state->problem ? QStringLiteral("problem") : QStringLiteral("waiting");
}

QString DocumentViewModel::shown() const
{
    return m_state->content ? shownName(m_state->content->shown) : QString();
}

QString DocumentViewModel::text() const
{
    return m_state->content ? m_state->content->text : QString();
}

QString DocumentViewModel::sourceText() const
{
    if (!m_state->content || m_state->content->shown != DocumentContent::Shown::svg)
        return {};
    return QString::fromUtf8(m_state->content->data);
}

QString DocumentViewModel::language() const
{
    return m_state->content ? m_state->content->language.value_or(QString()) : QString();
}

QVariantList DocumentViewModel::parts() const
{
    QVariantList out;
    if (!m_state->content || m_state->content->shown != DocumentContent::Shown::markdown)
        return out;
    // The text is split again on each read of `parts`; nothing is cached between reads.
    for (const auto &part : DocumentMarkdown::parts(m_state->content->text)) {
        if (part.kind == DocumentMarkdown::Part::Kind::markdown)
            out << QVariantMap{{"kind", QStringLiteral("markdown")}, {"text", part.text}};
        else
            out << QVariantMap{{"kind", QStringLiteral("image")}, {"source", part.source}, {"alt", part.alt}};
    }
    return out;
}

QSize DocumentViewModel::imageSize() const
{
    // Without content the size is invalid (-1 by -1), not zero.
    return m_state->content ? m_state->content->image.size() : QSize();
}

QString DocumentViewModel::problemTitle() const
{
    return DocumentScreens::problemTitle(title());
}

QString DocumentViewModel::problemText() const
{
    return DocumentScreens::problemText(m_state->problem.value_or(QString()));
}

bool DocumentViewModel::canOpenAsAdmin() const
{
    // The problem's text is the only input, so the wording that `describe` puts into the state
    // decides whether the administrator action is offered.
    return DocumentScreens::needsAdministrator(m_state->problem.value_or(QString()));
}

QString DocumentViewModel::cantShowDescription() const
{
    return m_state->content ? DocumentScreens::cantShowDescription(title(), *m_state->content) : QString();
}

QString DocumentViewModel::fileSymbol() const
{
    // The leading :: reaches the free function, which the member of the same name would otherwise
    // hide.
    return ::fileSymbol(title());
}

bool DocumentViewModel::canShowInFiles() const
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    return item && item->fromChat.has_value();
}

bool DocumentViewModel::openedAsAdmin() const
{
    // Stays false while the administrator copy is still being loaded, as the flag is set before
    // any content comes.
    return m_showsAdminCopy && m_state->content.has_value();
}

void DocumentViewModel::retry()
{
    restart();
}

void DocumentViewModel::openAsAdmin()
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    // Checked here as well as in the property, since QML can invoke this whatever the view
    // currently offers.
    if (!item || item->kind.isWeb() || !canOpenAsAdmin())
        return;
    const QPointer<AppModel> app(m_app);
    const QUuid itemID = m_itemID;
    // The bytes come only after the sheet has done its work, when this view may show another entry
    // or be gone. The callback therefore stores them under the id captured now, and a view on that
    // entry learns of them through AdminDocuments::changed.
    m_adminSheet->askRead(item->kind.path, item->serverID, QPointer<FilesApp>(&m_app->files()),
                          [app, itemID](const QByteArray &bytes) {
                              if (app)
                                  app->adminDocuments().store(itemID, bytes);
                          });
}

void DocumentViewModel::showInFiles()
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    if (!item || !item->fromChat)
        return;
    const QString path = item->kind.path;
    // /etc/hosts splits into folder /etc and name hosts. For /hosts the slash is at 0, so the
    // folder is given as / instead of an empty string; a path without a slash also gets /, with
    // the whole path as the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    m_app->showFileBesideChat(folder, path.mid(slash + 1), std::nullopt, *item->fromChat, item->serverID);
}

QString DocumentViewModel::openLink(const QString &link)
{
    const auto item = m_app ? m_app->browserItems().item(m_itemID) : std::nullopt;
    if (!item)
        return QStringLiteral("discarded");
    const auto decision = DocumentLinks::decide(
        QUrl(link), item->kind.path, item->fromChat.has_value(),
        [](const QUrl &url) { return browser::localPort(url).has_value(); },
        [this](const QUrl &url) { return ExternalLink::appOpening(url, m_lookup).has_value(); });
    using Kind = DocumentLinks::Decision::Kind;
    switch (decision.kind) {
    case Kind::discarded:
        return QStringLiteral("discarded");
    case Kind::desktop:
        if (m_app->systemBrowser)
            m_app->systemBrowser(decision.url);
        return QStringLiteral("handled");
    case Kind::confirmDesktop:
        // Kept until confirmOpen() or cancelConfirm(), since confirmLink and confirmApp are read
        // from it while the person decides.
        m_confirm = ExternalLink::appOpening(decision.url, m_lookup);
        Q_EMIT confirmChanged();
        return QStringLiteral("confirm");
    case Kind::open:
        break;
    }
    BrowserItemStore &store = m_app->browserItems();
    if (item->fromChat) {
        // Beside the chat: the chat's entry of the same kind on the server, or a new one.
        const BrowserItem entry = store.open(decision.entry, item->serverID, item->fromChat);
        const ChatOpening opening = ChatOpening::browser(item->serverID, entry.id);
        m_app->chatOpenings().updatePane(item->serverID, *item->fromChat, [&](ChatPane &pane) { pane.add(opening); });
        const QPointer<AppModel> app(m_app);
        const QUuid entryID = entry.id;
        // The handle is not kept, so this view's destructor does not cancel the task. It captures
        // the app weakly and the entry's id, and nothing of the view.
        startTask("document link page", [app, entryID](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await app->openingsSync().addPage(entryID);
        });
        return QStringLiteral("handled");
    }
    // Without a chat, each link opened adds an entry of its own; no existing entry is looked for.
    BrowserItem added;
    added.id = QUuid::createUuid();
    added.serverID = item->serverID;
    added.kind = decision.entry;
    added.createdAt = Clock::current().now();
    // The list is changed as a copy and handed back whole; the entry is in the store before it is
    // selected below.
    QList<BrowserItem> items = store.items();
    items << added;
    store.setItems(items);
    store.save();
    // A draft, or a page other than the servers one, is left first; then the server is selected,
    // and last the new entry on it.
    if (m_app->showingDraft())
        m_app->leaveDraft();
    if (m_app->page() && *m_app->page() != AppModel::Page::servers)
        m_app->setPage(std::nullopt);
    m_app->setSelectedServerID(item->serverID);
    m_app->setBrowserSelection(BrowserSelection{item->serverID, added.id});
    return QStringLiteral("handled");
}

void DocumentViewModel::confirmOpen()
{
    // Copied out because cancelConfirm() clears the member. The question is thus already
    // withdrawn, and its signal sent, when the desktop is asked to open the address.
    const auto opening = m_confirm;
    cancelConfirm();
    if (opening && m_app && m_app->systemBrowser)
        m_app->systemBrowser(opening->opens);
}

void DocumentViewModel::cancelConfirm()
{
    // With no question pending there is no change to signal.
    if (!m_confirm)
        return;
    m_confirm.reset();
    Q_EMIT confirmChanged();
}

double DocumentViewModel::textZoom() const
{
    return DocumentZoom::textZoom(Defaults::shared());
}

void DocumentViewModel::setTextZoom(double zoom)
{
    // A pinch moves it freely, within the ladder's ends.
    zoom = std::clamp(zoom, DocumentZoom::ladder().first(), DocumentZoom::ladder().last());
    // An unchanged zoom is not written again. textZoomChanged is not emitted here: it comes back
    // through the Defaults signal, which reaches the other documents in the same way.
    if (zoom != textZoom())
        DocumentZoom::setTextZoom(Defaults::shared(), zoom);
}

QString DocumentViewModel::zooms() const
{
    if (!m_state->content)
        return {};
    switch (m_state->content->shown) {
    case DocumentContent::Shown::markdown:
    case DocumentContent::Shown::text:
        return QStringLiteral("text");
    case DocumentContent::Shown::image:
    case DocumentContent::Shown::svg:
    case DocumentContent::Shown::pdf:
        // The kind alone is not enough: until a view is attached to the control, the zoom commands
        // would have nothing to reach.
        return m_zoomControl->targeted() ? QStringLiteral("view") : QString();
    case DocumentContent::Shown::tooLarge:
    case DocumentContent::Shown::unsupported:
        break;
    }
    return {};
}

void DocumentViewModel::zoomIn()
{
    const QString on = zooms();
    // A text step is written to the shared Defaults and so applies to every document, while the
    // other branch moves only the view on screen.
    if (on == QLatin1String("text"))
        DocumentZoom::setTextZoom(Defaults::shared(), DocumentZoom::nextStepAbove(textZoom()));
    else if (on == QLatin1String("view"))
        m_zoomControl->zoomIn();
}

void DocumentViewModel::zoomOut()
{
    const QString on = zooms();
    if (on == QLatin1String("text"))
        DocumentZoom::setTextZoom(Defaults::shared(), DocumentZoom::nextStepBelow(textZoom()));
    else if (on == QLatin1String("view"))
        m_zoomControl->zoomOut();
}

void DocumentViewModel::actualSize()
{
    const QString on = zooms();
    if (on == QLatin1String("text"))
        DocumentZoom::setTextZoom(Defaults::shared(), 1.0);
    else if (on == QLatin1String("view"))
        m_zoomControl->actualSize();
}

void DocumentViewModel::fit()
{
    if (zooms() == QLatin1String("view"))
        m_zoomControl->fit();
}

void DocumentViewModel::pinchText(double scale)
{
    if (zooms() != QLatin1String("text"))
        return;
    // The scale counts from the start of the gesture, so the zoom at its first call is held. From
    // 1.2, scales of 1.1 and then 1.5 give 1.32 and 1.8 before clamping; multiplying the current
    // zoom each time would give 1.98 instead.
    if (!m_pinchStart)
        m_pinchStart = textZoom();
    setTextZoom(*m_pinchStart * scale);
}

void DocumentViewModel::endPinchText()
{
    // If this were left out, the next pinch would multiply the old starting zoom and the text
    // would jump.
    m_pinchStart.reset();
}

QString DocumentViewModel::lineNumbers(const QString &text) const
{
    return DocumentContent::lineNumbers(text);
}
