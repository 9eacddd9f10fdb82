/*
 * Listings, however started, run through go(), which numbers each load, runs listStep() under a
 * deadline, and hands the outcome to apply() or applyFailure(). Rows may arrive early through
 * showSoFar(), and a delayed notice may speak up while a local folder is pending; both check the
 * load number before touching the pane. When the ordinary listing is refused with the
 * administrator wording and the pane holds sudo rights, listStep() falls back to adminListing().
 * Coroutines here guard themselves with a QPointer, because the pane can be destroyed while they
 * are suspended. Setters signal only on a real change.
 */
#include "files/FilePane.h"

#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/FileCopy.h"
#include "core/ssh/RemoteScripts.h"
#include "connection/ServerConnection.h"
#include "files/AdminDocuments.h"
#include "files/FileOperations.h"
#include "files/FilesApp.h"
#include "files/FolderPaths.h"
#include "files/LocalFolders.h"
#include "servers/ConnectionErrors.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>

namespace {

// Recognises the refusal by its wording, not by an exception type. The phrase in adminPhrase must
// therefore stay identical to what describeConnectionError() produces; if they drift apart, the
// sudo fallback and offersAdmin() both stop working without any error.
bool saysAdministrator(const std::exception_ptr &error)
{
    return describeConnectionError(error).contains(FilePane::adminPhrase);
}
} // namespace

// The fresh id makes two failures with the same text compare unequal, so setFailure() signals
// again when an operation fails the same way twice.
FileFailure FileFailure::make(const QString &title, const std::exception_ptr &error)
{
    return FileFailure{QUuid::createUuid(), title, asSentence(describeConnectionError(error))};
}

FilePane::FilePane(FileLocation location, QPointer<FilesApp> app, QObject *parent)
    : QObject(parent), m_app(std::move(app)), m_location(std::move(location))
{}

// The notice is stopped first so that it can't outlive its pane, and the app is told only if this
// pane was in administrator mode. m_app is null here when the app was destroyed before the pane.
FilePane::~FilePane()
{
    cancelNotice();
    if (m_admin && m_app)
        m_app->adminPaneLeft(this);
}

void FilePane::runDetached(QCoro::Task<void> task)
{
    // A QCoro task can only be moved. Holding it through a shared pointer leaves the lambda
    // copyable while the task itself stays single, and it must be awaited once only since it is
    // moved out.
    auto shared = std::make_shared<QCoro::Task<void>>(std::move(task));
    startTask("files pane", [shared](TaskHandle) -> QCoro::Task<void> { co_await std::move(*shared); });
}

template <typename T>
void FilePane::runDetached(QCoro::Task<T> task)
{
    auto shared = std::make_shared<QCoro::Task<T>>(std::move(task));
    startTask("files pane", [shared](TaskHandle) -> QCoro::Task<void> { co_await std::move(*shared); });
}

// ---- Plain fields ----

void FilePane::setSelection(QSet<QString> selection)
{
    if (m_selection == selection)
        return;
    m_selection = std::move(selection);
    Q_EMIT selectionChanged();
}

void FilePane::setShowHidden(bool value)
{
    if (m_showHidden == value)
        return;
    m_showHidden = value;
    // The rows property is computed from the hidden setting, so a change here has to announce the
    // rows as well, although m_items is untouched.
    Q_EMIT itemsChanged();
}

void FilePane::setItems(QList<FileItem> items)
{
    if (m_items == items)
        return;
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

void FilePane::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    Q_EMIT pathChanged();
}

void FilePane::setLoading(bool value)
{
    if (m_loading == value)
        return;
    m_loading = value;
    Q_EMIT loadingChanged();
}

void FilePane::setProblem(std::optional<QString> problem, bool needsAccess)
{
    // The text and the access flag share one signal, so they are compared and stored together. The
    // same sentence with a different flag still counts as a change.
    if (m_problem == problem && m_needsAccess == needsAccess)
        return;
    m_problem = std::move(problem);
    m_needsAccess = needsAccess;
    Q_EMIT problemChanged();
}

void FilePane::setListedAsAdmin(bool value)
{
    if (m_listedAsAdmin == value)
        return;
    m_listedAsAdmin = value;
    Q_EMIT adminChanged();
}

void FilePane::setAdmin(std::optional<PaneAdmin> admin)
{
    if (m_admin == admin)
        return;
    m_admin = std::move(admin);
    Q_EMIT adminChanged();
    // offersAdmin is derived from m_admin but notifies through problemChanged. Without this second
    // signal the offer to use sudo would stay visible after entering administrator mode.
    Q_EMIT problemChanged();
}

void FilePane::setAskingAdmin(std::optional<AdminAsk> ask)
{
    if (m_askingAdmin == ask)
        return;
    m_askingAdmin = std::move(ask);
    Q_EMIT adminChanged();
}

void FilePane::setAdminPreview(std::optional<AdminPreview> preview)
{
    if (m_adminPreview == preview)
        return;
    m_adminPreview = std::move(preview);
    Q_EMIT previewChanged();
}

void FilePane::setFailure(std::optional<FileFailure> failure)
{
    if (m_failure == failure)
        return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

void FilePane::setRenaming(std::optional<QString> path)
{
    if (m_renaming == path)
        return;
    m_renaming = std::move(path);
    Q_EMIT renamingChanged();
}

void FilePane::setNewName(const QString &name)
{
    if (m_newName == name)
        return;
    m_newName = name;
    Q_EMIT renamingChanged();
}

void FilePane::setSort(std::optional<FileSort> sort)
{
    if (m_sort == sort)
        return;
    m_sort = sort;
    Q_EMIT sortChanged();
    // m_items keeps the order of the listing; sorting happens in shownItems() when the rows are
    // read. The rows are announced so that they are read again, and the owner then learns the new
    // order through onMove.
    Q_EMIT itemsChanged();
    onMove(place());
}

// ---- Derived ----

QList<FileItem> FilePane::visibleItems() const
{
    const auto hidden = [](const FileItem &item) { return item.name.startsWith(QLatin1Char('.')); };
    // Without hidden names the listing itself is shown (shared, not copied).
    if (m_showHidden || std::none_of(m_items.cbegin(), m_items.cend(), hidden))
        return m_items;
    QList<FileItem> shown;
    for (const FileItem &item : m_items)
        if (!item.name.startsWith(QLatin1Char('.')))
            shown.append(item);
    return shown;
}

QList<FileItem> FilePane::shownItems() const
{
    // Sorting works on a list of its own: the non-const begin() detaches the implicitly shared
    // copy, so m_items is never reordered. The sort is stable, so items that compare equal keep
    // their listing order, and clearing the sort brings the original order back.
    QList<FileItem> shown = visibleItems();
    if (m_sort) {
        const FileSort sort = *m_sort;
        std::stable_sort(shown.begin(), shown.end(), [&](const FileItem &a, const FileItem &b) { return sort.inOrder(a, b); });
    }
    return shown;
}

// Goes through m_items, not the visible rows. A selected dot file is therefore still returned, and
// acted on by deleteSelection(), while hidden names are switched off. Selected paths that are no
// longer listed drop out.
QList<FileItem> FilePane::selectedItems() const
{
    QList<FileItem> selected;
    for (const FileItem &item : m_items)
        if (m_selection.contains(item.path))
            selected.append(item);
    return selected;
}

// None for an empty path and for the root. "/var/log/" loses its final slash, the last slash is
// then at index 4, and the result is "log". A path such as "//" shrinks to "/", leaves nothing
// after the slash, and gives "/".
std::optional<QString> FilePane::folderName() const
{
    if (m_path.isEmpty() || m_path == QLatin1String("/"))
        return std::nullopt;
    QString trimmed = m_path;
    if (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    const QString last = slash < 0 ? QString() : trimmed.mid(slash + 1);
    return last.isEmpty() ? QStringLiteral("/") : last;
}

FilesPlace FilePane::place() const
{
    // An empty m_path means that no folder has been settled yet, and it is reported as no path
    // rather than as an empty one.
    return FilesPlace{m_location, m_path.isEmpty() ? std::nullopt : std::optional<QString>(m_path), m_sort};
}

// The order of the tests matters: the app pointer and the server id must both be known to exist
// before the connection is asked for its platform.
bool FilePane::canUseSudo() const
{
    return m_app && m_location.serverID && !m_app->connection(*m_location.serverID).isWindows();
}

bool FilePane::offersAdmin() const
{
    return !m_admin && canUseSudo() && m_problem && m_problem->contains(adminPhrase);
}

QVariantList FilePane::rows() const
{
    QVariantList rows;
    for (const FileItem &item : shownItems())
        rows.append(QVariantMap{{QStringLiteral("name"), item.name},
                                {QStringLiteral("path"), item.path},
                                {QStringLiteral("isFolder"), item.isFolder},
                                {QStringLiteral("isLink"), item.isLink},
                                {QStringLiteral("size"), qint64(item.size)},
                                {QStringLiteral("permissions"), permissionString(item.mode, item.isFolder, item.isLink)}});
    return rows;
}

// Only rewrites drive paths; go() does the normalizing afterwards. "C:\Users" becomes "/C:/Users"
// and a bare "C:" becomes "/C:". "C:notes" has neither a slash nor the end after the colon, so it
// passes unchanged, as does a backslash in any path that doesn't start with a drive.
QString FilePane::serverPath(const QString &path) const
{
    if (m_location.isThisDevice())
        return path;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    if (drive.match(path).hasMatch()) {
        QString slashed = path;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QLatin1Char('/') + slashed;
    }
    return path;
}

QString FilePane::missedText(const QString &target) const
{
    // The deadline is cut to whole seconds for the sentence, so 20 reads as "20 seconds"; a
    // fractional deadline would be rounded down.
    const int whole = int(listingDeadline);
    QString text = tr("%1 didn't list %2 in %3 second%4.")
                       .arg(locationName(m_location, m_app), target.isEmpty() ? tr("its folder") : target)
                       .arg(whole)
                       .arg(whole == 1 ? QString() : QStringLiteral("s"));
    if (m_location.isThisDevice())
        text += tr(" If this computer is asking to allow Vantle access to this folder, allow it, then Try Again.");
    return text;
}

// ---- Listing ----

QCoro::Task<void> FilePane::go(std::optional<QString> to, bool home)
{
    if (!m_app)
        co_return;
    setLoading(true);
    const QString target = home ? QString() : to ? normalizedPath(serverPath(*to)) : m_path;
    // The number marks this load as the newest. Batches and notices that carry an older number are
    // ignored from here on.
    const int load = ++m_loads;
    if (m_location.isThisDevice())
        waitingNotice(load, target);
    const QPointer<FilePane> self(this);
    std::optional<Listing> listing;
    std::exception_ptr failure;
    try {
        auto step = listStep(target, m_location, load);
        auto limited = withDeadline(seconds(listingDeadline), std::move(step));
        listing = co_await std::move(limited);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pane may have been destroyed during the listing, so no member may be read before this
    // check.
    if (!self)
        co_return;
    // This load put partial rows on screen and then failed. applyFailure() would keep them,
    // because showSoFar() has already made the folder the current path, and an incomplete listing
    // would then pass for a whole one.
    if (!listing && m_shownSoFar == load)
        setItems({});
    if (listing)
        apply(*listing);
    else
        applyFailure(target, failure);
    // Runs the refresh that was asked for during the listing. The flag is cleared first, otherwise
    // the nested go() would find it still set and list again without end.
    if (m_refreshAfter && !m_loading) {
        m_refreshAfter = false;
        co_await refresh();
    }
}

// Suppose load 5 goes from /home to /srv. The first batch clears the selection, moves the path and
// records 5 in m_shownSoFar; the second finds the path already equal and rows present, but passes
// because the recorded number is 5. When /srv is merely listed again, the number is still an older
// one and the existing rows stay. Each call replaces the rows, so `items` must hold everything
// read so far, not just the newest part.
void FilePane::showSoFar(int load, const QString &folder, QList<FileItem> items)
{
    if (load != m_loads || !m_loading || (m_shownSoFar != load && folder == m_path && !m_items.isEmpty()))
        return;
    if (folder != m_path) {
        setSelection({});
        setPath(folder);
    }
    if (m_shownSoFar != load) {
        m_shownSoFar = load;
        // Rows have arrived, so the notice about waiting for permission would now be untrue, as
        // would any earlier problem text.
        cancelNotice();
        setListedAsAdmin(false);
        setProblem(std::nullopt, false);
    }
    setItems(std::move(items));
}

// Arguments are taken by value because the coroutine suspends, and show() can change m_location in
// the meantime. `location` stays the one this load was started for.
QCoro::Task<FilePane::Listing> FilePane::listStep(QString target, FileLocation location, int load)
{
    const QPointer<FilePane> self(this);
    QString folder = target;
    // On this computer a preferred folder wins if there is one; otherwise, and on servers, the
    // starting folder has to be awaited.
    if (folder.isEmpty()) {
        const std::optional<QString> chosen = location.isThisDevice() ? local_folders::preferred() : std::nullopt;
        if (chosen) {
            folder = *chosen;
        } else {
            auto starting = startFolder(location, m_app);
            folder = co_await std::move(starting);
        }
    }
    // The error is kept aside because C++ doesn't allow co_await inside a catch handler, and the
    // sudo attempt below has to await.
    std::exception_ptr plain;
    QList<FileItem> items;
    try {
        auto soFar = [self, load, folder](QList<FileItem> items) {
            if (self)
                self->showSoFar(load, folder, std::move(items));
        };
        auto listing = listFolder(location, folder, m_app, std::move(soFar));
        items = co_await std::move(listing);
    } catch (...) {
        plain = std::current_exception();
    }
    if (!plain) {
        Listing listed;
        listed.path = folder;
        listed.items = items;
        co_return listed;
    }
    // sudo is tried only if the pane still exists, holds rights for this very server, and the
    // refusal is the administrator one. A local location has no server id, so it never matches and
    // its own error is passed on.
    if (!self || !m_admin || location.serverID != m_admin->serverID || !saysAdministrator(plain))
        std::rethrow_exception(plain);
    auto sudo = adminListing(folder, plain);
    co_return co_await std::move(sudo);
}

// Either returns a listing marked asAdmin or throws. `plain` is the ordinary refusal, rethrown
// when sudo has nothing more useful to say.
QCoro::Task<FilePane::Listing> FilePane::adminListing(QString folder, std::exception_ptr plain)
{
    if (!m_app || !m_admin)
        std::rethrow_exception(plain);
    const QPointer<FilePane> self(this);
    ServerConnection &connection = m_app->connection(m_admin->serverID);
    const AdminFileRead read = co_await connection.sudoListFolder(folder, m_admin->password);
    if (!self)
        std::rethrow_exception(plain);
    switch (read.kind) {
    case AdminFileRead::Kind::bytes: {
        QList<FileItem> items;
        for (const FileEntry &entry : remote::parseAdminListing(folder, read.data))
            items.append(FileItem::fromEntry(entry));
        // The parsed entries are sorted here, before the pane's own optional order is applied on
        // top, so ties in that order follow this one.
        sortListing(items);
        Listing listed;
        listed.path = folder;
        listed.items = items;
        listed.asAdmin = true;
        co_return listed;
    }
    case AdminFileRead::Kind::sudoText:
        throw FileProblem(read.text.isEmpty() ? tr("sudo couldn't list %1.").arg(folder)
                                              : tr("sudo couldn't list %1: %2").arg(folder, read.text));
    case AdminFileRead::Kind::tooMuch:
        throw FileProblem(tr("%1 has too much in it to show here.").arg(fileName(folder)));
    case AdminFileRead::Kind::notAllowed:
        // No relisting is asked for: this runs inside a load whose failure is about to be shown,
        // and another load would compete with it.
        leaveAdmin(false);
        throw FileProblem(tr("This account can't use sudo here any more."));
    case AdminFileRead::Kind::passwordNeeded:
    case AdminFileRead::Kind::passwordRefused:
    case AdminFileRead::Kind::noSudo:
    case AdminFileRead::Kind::terminalRequired:
        // The stored password or sudo itself no longer works, so the pane leaves administrator
        // mode and the original refusal is thrown. With m_admin gone, offersAdmin() can offer sudo
        // again if the shown text carries adminPhrase.
        leaveAdmin(false);
        break;
    }
    std::rethrow_exception(plain);
}

void FilePane::apply(const Listing &listing)
{
    if (listing.path != m_path)
        setSelection({});
    setPath(listing.path);
    setItems(listing.items);
    setListedAsAdmin(listing.asAdmin);
    // Keeps the selection across a relisting but drops what has vanished: with a and b selected
    // and b deleted elsewhere, only a remains.
    QSet<QString> kept;
    for (const FileItem &item : listing.items)
        if (m_selection.contains(item.path))
            kept.insert(item.path);
    setSelection(kept);
    setProblem(std::nullopt, false);
    // std::all_of is true for an empty range, so an empty folder gets this hint as well as one
    // holding nothing but dot files. It must come after the problem is cleared above, or it would
    // be wiped at once.
    if (m_location.isThisDevice() && !isChosenLocalPath(listing.path)
        && std::all_of(listing.items.begin(), listing.items.end(),
                       [](const FileItem &i) { return i.name.startsWith(QLatin1Char('.')); }))
        setProblem(tr("Vantle sees nothing in %1. If there's more in it, choose the folder to let Vantle in.").arg(listing.path),
                   true);
    onMove(FilesPlace{m_location, listing.path, m_sort});
    cancelNotice();
    // Loading ends last, so whoever reacts to loadingChanged finds the path, rows and problem
    // already settled. A refresh requested from onMove above still counts as during the listing
    // and is run by go() afterwards.
    setLoading(false);
}

// `error` must not be null, since rethrowing a null exception pointer is undefined; go() calls
// this only after catching something.
void FilePane::applyFailure(const QString &target, const std::exception_ptr &error)
{
    // The pane moves to the folder that failed, so the problem text and the path agree. If the
    // current folder fails to list again, its old rows and selection stay.
    if (!target.isEmpty() && target != m_path) {
        setPath(target);
        setItems({});
        setSelection({});
    }
    setListedAsAdmin(false);
    const bool refused = m_location.isThisDevice() && localFileProblem(error);
    bool missed = false;
    // An exception pointer can't be inspected directly, so the error is rethrown just to tell a
    // passed deadline from everything else.
    try {
        std::rethrow_exception(error);
    } catch (const CallTimedOut &) {
        missed = true;
    } catch (...) {
        missed = false;
    }
    // A local refusal takes precedence and is the one case here that sets needsAccess.
    if (refused)
        setProblem(tr("Vantle can only open folders on this computer that you choose."), true);
    else if (missed)
        setProblem(missedText(target), false);
    else
        setProblem(describeConnectionError(error, locationName(m_location, m_app)), false);
    cancelNotice();
    setLoading(false);
}

// Speaks up only if the load is still pending after 1.5 seconds, so quick listings never flash a
// message. There is one notice at a time; a new one cancels the old.
void FilePane::waitingNotice(int load, const QString &target)
{
    cancelNotice();
    const QPointer<FilePane> self(this);
    m_notice = std::make_unique<TaskHandle>(
        startTask("files waiting notice", [self, load, target](TaskHandle handle) -> QCoro::Task<void> {
            co_await sleep(seconds(waitingNoticeDelay), handle);
            // Checked after the sleep: the pane may be gone, the notice cancelled, a newer load
            // started, or this one finished. The pane test must stay first because the others read
            // through it.
            if (!self || handle.isCancelled() || self->m_loads != load || !self->m_loading)
                co_return;
            if (!target.isEmpty() && target != self->m_path) {
                self->setPath(target);
                // Emptying the rows does more than hide the previous folder: showSoFar() refuses a
                // first batch for the current path while rows are present, so it would otherwise
                // hold back this load's early rows.
                self->setItems({});
                self->setSelection({});
            }
            self->setProblem(
                tr("Waiting for this computer to let Vantle open %1. If it's asking, allow it, or choose the folder.")
                    .arg(target.isEmpty() ? tr("this folder") : target),
                true);
        }));
}

void FilePane::cancelNotice()
{
    if (m_notice) {
        m_notice->cancel();
        m_notice.reset();
    }
}

// Starts a new load even while another is running, unlike refresh(). With no path yet, go()
// receives an empty target and picks the starting folder.
QCoro::Task<void> FilePane::reload()
{
    std::optional<QString> current;
    if (!m_path.isEmpty())
        current = m_path;
    auto listing = go(current, false);
    co_await std::move(listing);
}

QCoro::Task<void> FilePane::refresh()
{
    // The listing under way may have read the folder before what the refresh is for: the folder
    // is listed again once it ends.
    if (m_loading) {
        // A flag rather than a counter: any number of refreshes during one listing lead to a
        // single further listing.
        m_refreshAfter = true;
        co_return;
    }
    std::optional<QString> current;
    if (!m_path.isEmpty())
        current = m_path;
    auto listing = go(current, m_path.isEmpty());
    co_await std::move(listing);
}

QCoro::Task<void> FilePane::goTo(QString typed)
{
    if (!m_app)
        co_return;
    QString text = typed;
    // Only spaces and tabs at the ends are removed. Input made of nothing else leaves the pane
    // where it is.
    while (!text.isEmpty() && (text.front() == QLatin1Char(' ') || text.front() == QLatin1Char('\t')))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    if (text.isEmpty())
        co_return;
    const QPointer<FilePane> self(this);
    std::optional<QString> home;
    try {
        home = co_await homeFolder(m_location, m_app);
    } catch (const std::exception &error) {
        qCInfo(lcFiles) << "the home folder for a typed path couldn't be had:" << error.what();
    }
    if (!self)
        co_return;
    const QString base = m_path.isEmpty() ? QStringLiteral("/") : m_path;
    const QString resolved = resolveTypedPath(text, base, home);
    auto listing = go(resolved, false);
    co_await std::move(listing);
}

// Administrator rights belong to one server, so they are given up when the location changes,
// without a relisting because this method lists the new place itself.
QCoro::Task<void> FilePane::show(FileLocation location, std::optional<QString> path)
{
    if (!(location == m_location))
        leaveAdmin(false);
    m_location = location;
    Q_EMIT locationChanged();
    // The path must be cleared before go(). Without a `path`, go() falls back to m_path and would
    // look for the old location's folder in the new one.
    setPath(QString());
    setItems({});
    setSelection({});
    co_await go(path, false);
}

// ---- Administrator mode ----

void FilePane::leaveAdmin(bool relist)
{
    const bool wasListed = m_listedAsAdmin;
    setAdmin(std::nullopt);
    pendingPreview.reset();
    setAdminPreview(std::nullopt);
    setAskingAdmin(std::nullopt);
    if (m_app)
        m_app->adminPaneLeft(this);
    if (!wasListed)
        return;
    setListedAsAdmin(false);
    setItems({});
    setSelection({});
    if (relist)
        runDetached(reload());
}

void FilePane::askAdminForFolder()
{
    if (!m_path.isEmpty())
        setAskingAdmin(AdminAsk::forFolder(m_path));
}

// Needs a live app and a server location; it dereferences both without checking, and its callers
// have checked.
void FilePane::storePreview(const FileItem &item, const QByteArray &bytes, bool pending)
{
    BrowserItem entry;
    entry.id = QUuid::createUuid();
    entry.serverID = *m_location.serverID;
    entry.kind = BrowserItem::Kind::document(item.path);
    entry.createdAt = Clock::current().now();
    // The bytes are stored before the preview is announced, so that a reader reacting to
    // previewChanged finds them under the entry's id.
    m_app->adminDocuments().store(entry.id, bytes);
    const AdminPreview preview{entry, item.path};
    // pendingPreview is a plain member and sends no signal; the preview becomes visible only once
    // its presenter moves it across.
    if (pending)
        pendingPreview = preview;
    else
        setAdminPreview(preview);
}

// `contents` is either a file's bytes or raw listing output, depending on what was asked. The file
// case leaves the current rows alone; the folder case fills the pane much as apply() does, but
// outside any load.
void FilePane::adminOpened(const AdminAsk &ask, const QByteArray &contents, const std::optional<QString> &password)
{
    if (!m_app || !m_location.serverID)
        return;
    setAdmin(PaneAdmin{*m_location.serverID, password});
    const QPointer<FilePane> self(this);
    // The app can end the mode later through this callback, which does nothing once the pane is
    // gone. leaveAdmin() itself calls adminPaneLeft(), so the app is called back while it is still
    // inside its own callback.
    m_app->adminPaneEntered(this, [self](bool relist) {
        if (self)
            self->leaveAdmin(relist);
    });
    if (ask.kind == AdminAsk::Kind::file) {
        storePreview(ask.file, contents, true);
        return;
    }
    QList<FileItem> items;
    for (const FileEntry &entry : remote::parseAdminListing(ask.folder, contents))
        items.append(FileItem::fromEntry(entry));
    sortListing(items);
    if (ask.folder != m_path)
        setSelection({});
    setPath(ask.folder);
    setItems(items);
    QSet<QString> kept;
    for (const FileItem &item : items)
        if (m_selection.contains(item.path))
            kept.insert(item.path);
    setSelection(kept);
    setListedAsAdmin(true);
    setProblem(std::nullopt, m_needsAccess);
    onMove(FilesPlace{m_location, ask.folder, m_sort});
}

// `then` runs at most once: for local files, for readable ones, and for failures sudo can't help
// with, which the ordinary opening then meets itself. It doesn't run if the pane is destroyed, if
// the password is asked for, or if sudo does the reading.
QCoro::Task<void> FilePane::open(FileItem item, std::function<void()> then)
{
    if (!m_app || m_location.isThisDevice()) {
        then();
        co_return;
    }
    const QPointer<FilePane> self(this);
    std::exception_ptr failure;
    try {
        co_await checkServerFile(item.path, *m_location.serverID, m_app);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure || !saysAdministrator(failure) || !canUseSudo()) {
        then();
        co_return;
    }
    if (!m_admin) {
        setAskingAdmin(AdminAsk::forFile(item));
        co_return;
    }
    const std::optional<QByteArray> bytes = co_await adminRead(item);
    if (self && bytes && m_app)
        storePreview(item, *bytes, false);
}

QCoro::Task<std::optional<QByteArray>> FilePane::adminRead(FileItem item)
{
    const QString title = tr("Couldn't open “%1”").arg(item.name);
    if (!m_app || !m_location.serverID)
        co_return std::nullopt;
    const QPointer<FilePane> self(this);
    ServerConnection &connection = m_app->connection(*m_location.serverID);
    AdminFileRead read;
    try {
        // Without administrator mode no password is passed, and sudo may answer that it needs one.
        read = co_await connection.sudoReadFile(item.path, m_admin ? m_admin->password : std::nullopt);
    } catch (...) {
        if (self)
            setFailure(FileFailure::make(title, std::current_exception()));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    switch (read.kind) {
    case AdminFileRead::Kind::bytes:
        co_return read.data;
    case AdminFileRead::Kind::sudoText:
        fail(title, read.text.isEmpty() ? tr("sudo couldn't read it.") : tr("sudo couldn't read it: %1").arg(read.text));
        break;
    case AdminFileRead::Kind::tooMuch:
        fail(title, tr("It's too large to show here. Download it to look at it."));
        break;
    case AdminFileRead::Kind::passwordNeeded:
    case AdminFileRead::Kind::passwordRefused:
        // The mode is left before the alert is raised, so the alert's statement is already true
        // when it appears. Relisting starts here because, unlike in adminListing(), no load is in
        // progress on this path's behalf.
        leaveAdmin(true);
        fail(title, tr("That password didn't work any more, so this pane has left administrator mode."));
        break;
    case AdminFileRead::Kind::notAllowed:
    case AdminFileRead::Kind::noSudo:
    case AdminFileRead::Kind::terminalRequired:
        leaveAdmin(true);
        fail(title, tr("sudo isn't available here any more, so this pane has left administrator mode."));
        break;
    }
    co_return std::nullopt;
}

// Wraps the message as an exception so that it takes the same route, capital letter and full stop
// included, as real errors.
void FilePane::fail(const QString &title, const QString &message)
{
    setFailure(FileFailure::make(title, std::make_exception_ptr(FileProblem(message))));
}

// ---- Changing items ----

QCoro::Task<void> FilePane::openBeside(FileItem item, QString chatID, QUuid chatServerID)
{
    if (!m_app)
        co_return;
    const QPointer<FilePane> self(this);
    std::optional<QByteArray> adminBytes;
    if (m_admin && m_location.serverID) {
        std::exception_ptr failure;
        try {
            co_await checkServerFile(item.path, *m_location.serverID, m_app);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !m_app)
            co_return;
        if (failure && saysAdministrator(failure)) {
            adminBytes = co_await adminRead(item);
            // No bytes means adminRead() has already shown why, so no tab is opened.
            if (!self || !m_app || !adminBytes)
                co_return;
        }
    }
    // The tab must be opened first, because its returned id is the key under which the sudo bytes
    // are stored.
    const QUuid entry = m_app->openDocumentBeside(chatServerID, chatID, item.path);
    if (adminBytes)
        m_app->adminDocuments().store(entry, *adminBytes);
}

QCoro::Task<void> FilePane::commitRename()
{
    if (!m_app || !m_renaming)
        co_return;
    const QString old = *m_renaming;
    // Cleared before the name is judged, so editing ends even for a rejected name. It also makes a
    // second commit of the same edit return at the first check.
    setRenaming(std::nullopt);
    const QString name = m_newName.trimmed();
    // An empty or unchanged name is dropped without an alert. A slash is refused because the new
    // name is joined to the parent folder, and "sub/b.txt" would turn the rename into a move.
    if (name.isEmpty() || name == fileName(old) || name.contains(QLatin1Char('/')))
        co_return;
    const QString target = joinedPath(parentFolder(old), name);
    const QPointer<FilePane> self(this);
    try {
        if (m_location.isThisDevice()) {
            renameLocalFile(old, target);
        } else {
            const auto browser = co_await serverBrowser(m_app, *m_location.serverID);
            co_await browser->rename(old, target);
        }
    } catch (...) {
        if (self)
            setFailure(FileFailure::make(tr("Couldn't rename “%1”").arg(fileName(old)), std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Selected before its row exists. The reload keeps the selection only if the new path is
    // really in the listing.
    setSelection({target});
    co_await reload();
}

void FilePane::rename(const QString &path, const QString &name)
{
    // Both values must be set before commitRename() is called, as it reads them from the pane
    // rather than from arguments.
    setRenaming(path);
    setNewName(name);
    runDetached(commitRename());
}

QCoro::Task<std::optional<QString>> FilePane::newFolder(QString name)
{
    // What blocks this is a listing shown through sudo, not the mode itself: an ordinary listing
    // in administrator mode still allows new folders.
    if (!m_app || m_listedAsAdmin)
        co_return std::nullopt;
    const QPointer<FilePane> self(this);
    QString made;
    try {
        const FilePlace place = co_await filePlace(m_location, m_app);
        made = co_await freeFileName(place, m_path, name);
        co_await makeFolder(m_location, made, m_app);
    } catch (...) {
        if (self)
            setFailure(FileFailure::make(tr("Couldn't make a folder"), std::current_exception()));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    co_await reload();
    // The reload suspends, so the pane is checked again. The path is returned even if the pane
    // went away or the relisting failed, since the folder was made.
    if (self)
        setSelection({made});
    co_return made;
}

QCoro::Task<void> FilePane::newFolderTask()
{
    co_await newFolder(tr("untitled folder"));
}

QCoro::Task<void> FilePane::remove(QList<FileItem> items)
{
    if (!m_app || m_listedAsAdmin)
        co_return;
    const QPointer<FilePane> self(this);
    QStringList paths;
    for (const FileItem &item : std::as_const(items))
        paths.append(item.path);
    const std::optional<DeleteFailure> failed = co_await deleteItems(m_location, paths, m_app);
    if (!self)
        co_return;
    // The index counts through `paths`, which was filled in the order of `items`, so it finds the
    // name of the item that failed. The folder is listed again after a failure too, so that the
    // rows show what is really left.
    if (failed)
        setFailure(FileFailure::make(tr("Couldn't delete “%1”").arg(items.value(failed->index).name), failed->error));
    co_await reload();
}
