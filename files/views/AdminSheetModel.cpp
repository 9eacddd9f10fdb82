/*
 * Runs the sheet that asks for an administrator password, one opening at a time. A request comes
 * from the watched pane or from a direct call, and either way becomes an opening with a callback,
 * started in a task. Every change of the opening is checked for completion; once it is done, the
 * callback gets the contents and the password used, and the sheet closes. Closing is the shared
 * end for finished and abandoned requests, and also clears the pane's own request and releases a
 * preview that waited.
 */
#include "files/views/AdminSheetModel.h"

#include "core/TaskHandle.h"
#include "files/AdminDocuments.h"
#include "files/FilesApp.h"

AdminSheetModel::AdminSheetModel(QObject *parent) : QObject(parent) {}

AdminSheetModel::~AdminSheetModel()
{
    // The pane may outlive this model, so its request is cleared and the typed password is dropped
    // here.
    close();
}

void AdminSheetModel::setPane(FilePane *pane)
{
    if (m_pane == pane)
        return;
    for (const auto &watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    // Must run while m_pane is still the old pane, since it clears that pane's request and hands
    // over its waiting preview.
    close();
    m_pane = pane;
    if (pane) {
        m_watches << connect(pane, &FilePane::adminChanged, this, &AdminSheetModel::paneAsked)
                  << connect(pane, &FilePane::previewChanged, this, &AdminSheetModel::previewChanged);
    }
    Q_EMIT paneChanged();
    Q_EMIT previewChanged();
    // The new pane may have asked before it was being watched, so its request is looked for at
    // once.
    paneAsked();
}

void AdminSheetModel::paneAsked()
{
    // A request is not taken up while another opening is under way, so open() is not reached from
    // here with m_opening set.
    if (!m_pane || m_opening || !m_pane->askingAdmin())
        return;
    // A copy, because the callback uses it after the password has been asked for, when the pane's
    // own request may have changed.
    const AdminAsk ask = *m_pane->askingAdmin();
    const auto serverID = m_pane->location().serverID;
    if (!serverID) {
        // This computer has no administrator mode: nothing to ask.
        m_pane->setAskingAdmin(std::nullopt);
        return;
    }
    const bool folder = ask.kind == AdminAsk::Kind::folder;
    auto *opening = new AdminOpening(folder ? ask.folder : ask.file.path, *serverID,
                                     folder ? AdminTarget::folder() : AdminTarget::file(), m_pane->filesApp(), this);
    // The callback can run long after this call, so it holds the pane weakly and does nothing if
    // the pane is gone.
    const QPointer<FilePane> pane = m_pane;
    open(opening, [pane, ask](const QByteArray &contents, const std::optional<QString> &password) {
        if (pane)
            pane->adminOpened(ask, contents, password);
    });
}

void AdminSheetModel::askChange(const QString &path, const QUuid &serverID, const AdminTarget &target, QPointer<FilesApp> app,
                                std::function<void()> finished)
{
    // open() replaces m_opening without disposing of the old one, so an earlier opening is ended
    // first; its callback is dropped without being called.
    close();
    open(new AdminOpening(path, serverID, target, std::move(app), this),
         [finished = std::move(finished)](const QByteArray &, const std::optional<QString> &) { finished(); });
}

void AdminSheetModel::askRead(const QString &path, const QUuid &serverID, QPointer<FilesApp> app,
                              std::function<void(const QByteArray &)> read)
{
    close();
    open(new AdminOpening(path, serverID, AdminTarget::file(), std::move(app), this),
         [read = std::move(read)](const QByteArray &contents, const std::optional<QString> &) { read(contents); });
}

void AdminSheetModel::askReadBeside(const QString &path, const QUuid &serverID, const QString &chatID, QPointer<FilesApp> app)
{
    askRead(path, serverID, app, [app, serverID, chatID, path](const QByteArray &contents) {
        if (app)
            openReadBeside(*app, serverID, chatID, path, contents);
    });
}

void AdminSheetModel::openReadBeside(FilesApp &app, const QUuid &serverID, const QString &chatID, const QString &path,
                                     const QByteArray &contents)
{
    // The document's entry first: the contents are kept under it, and its view shows them.
    const QUuid itemID = app.openDocumentBeside(serverID, chatID, path);
    // A null ID means there is no entry to keep the contents under, so they are not stored.
    if (!itemID.isNull())
        app.adminDocuments().store(itemID, contents);
}

void AdminSheetModel::open(AdminOpening *opening, std::function<void(const QByteArray &, const std::optional<QString> &)> opened)
{
    m_opening = opening;
    m_opened = std::move(opened);
    m_handled = false;
    // Connected before the task starts, so no change is missed. With this model as the receiver,
    // close() can cut the connection by disconnecting the opening from it.
    connect(opening, &AdminOpening::changed, this, [this] {
        Q_EMIT stateChanged();
        checkDone();
    });
    Q_EMIT openingChanged();
    Q_EMIT stateChanged();
    // The sheet may close before the task runs, which deletes the opening; the task then has
    // nothing to start.
    const QPointer<AdminOpening> ref(opening);
    startTask("administrator sheet", [ref](TaskHandle) -> QCoro::Task<void> {
        if (ref)
            co_await ref->start();
    });
}

void AdminSheetModel::checkDone()
{
    if (!m_opening || m_handled || !m_opening->done())
        return;
    // Set before the callback runs, so a further change signal from the same opening cannot
    // deliver the result twice.
    m_handled = true;
    const QByteArray contents = *m_opening->contents();
    const std::optional<QString> password = m_opening->usedPassword();
    // The contents, password and callback are copied out first, since close() drops the opening
    // and empties m_opened, and a function must not be destroyed while it runs.
    const auto opened = m_opened;
    // The owner is told before the sheet goes; a preview it made waits until then.
    if (opened)
        opened(contents, password);
    close();
}

void AdminSheetModel::close()
{
    if (m_opening) {
        // The typed password goes with the sheet.
        m_opening->setPassword(QString());
        m_opening->disconnect(this);
        // close() can be reached from the opening's own changed signal through checkDone(), so
        // deleting it directly would destroy the sender in the middle of its signal.
        m_opening->deleteLater();
        // Cleared before the signals go out, so anything that reads the title or the label in
        // response finds no opening.
        m_opening = nullptr;
        m_opened = nullptr;
        Q_EMIT openingChanged();
        Q_EMIT stateChanged();
    }
    // Done even without an opening, so that closing also withdraws a request that never got one.
    if (m_pane && m_pane->askingAdmin())
        m_pane->setAskingAdmin(std::nullopt);
    if (m_pane && m_pane->pendingPreview) {
        // Shown only now that the opening is cleared, so that the preview does not meet the sheet
        // still up; then the waiting copy is emptied so it is not shown again.
        m_pane->setAdminPreview(m_pane->pendingPreview);
        m_pane->pendingPreview.reset();
    }
}

QString AdminSheetModel::title() const
{
    if (!m_opening)
        return {};
    return m_opening->target().kind == AdminTarget::Kind::chown ? tr("Change as Administrator") : tr("Open as Administrator");
}

QString AdminSheetModel::explanation() const
{
    if (!m_opening)
        return {};
    const QString name = fileName(m_opening->path());
    const AdminTarget &target = m_opening->target();
    switch (target.kind) {
    case AdminTarget::Kind::file:
        return tr("Vantle passes it to sudo over this connection to read %1. The file opens read-only, and isn't saved on this device.")
            .arg(name);
    case AdminTarget::Kind::folder:
        return tr("Vantle passes it to sudo over this connection to list %1, and keeps it only until you leave administrator mode. Files here open read-only.")
            .arg(name);
    case AdminTarget::Kind::chown:
        // Both values go into one arg() call, which fills the places in a single pass, so a file
        // name containing "%1" or "%2" stays as it is.
        return target.recursive
            ? tr("Vantle passes it to sudo over this connection to make %1 the owner and group of %2 and all that's in it. It isn't kept.")
                  .arg(target.ownerGroup, name)
            : tr("Vantle passes it to sudo over this connection to make %1 the owner and group of %2. It isn't kept.")
                  .arg(target.ownerGroup, name);
    }
    return {};
}

QString AdminSheetModel::fieldLabel() const
{
    return m_opening ? tr("Password for %1").arg(m_opening->accountName()) : QString();
}

QString AdminSheetModel::confirmTitle() const
{
    return m_opening && m_opening->target().kind == AdminTarget::Kind::chown ? tr("Change") : tr("Open");
}

bool AdminSheetModel::canSubmit() const
{
    return m_opening && !m_opening->password().isEmpty() && !m_opening->stuck();
}

bool AdminSheetModel::submitting() const
{
    // Work during the first try does not count as submitting; only work after it does.
    return m_opening && m_opening->working() && !m_opening->firstTry();
}

void AdminSheetModel::submit()
{
    // Checked here too, so a call with an empty password or a stuck opening starts no task.
    if (!canSubmit())
        return;
    const QPointer<AdminOpening> ref(m_opening);
    startTask("administrator sheet submit", [ref](TaskHandle) -> QCoro::Task<void> {
        if (ref)
            co_await ref->submit();
    });
}

bool AdminSheetModel::previewShown() const
{
    return m_pane && m_pane->adminPreview();
}

QString AdminSheetModel::previewTitle() const
{
    return m_pane && m_pane->adminPreview() ? fileName(m_pane->adminPreview()->path) : QString();
}

QString AdminSheetModel::previewText() const
{
    if (!m_pane || !m_pane->adminPreview() || !m_pane->filesApp())
        return {};
    // The bytes are fetched from the app's store by the preview's ID at each call; with none there
    // the text is empty. Bytes that aren't valid UTF-8 come out as replacement characters.
    const auto bytes = m_pane->filesApp()->adminDocuments().contents(m_pane->adminPreview()->id());
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

void AdminSheetModel::closePreview()
{
    if (m_pane)
        m_pane->setAdminPreview(std::nullopt);
}
