/*
 * Holds the edited owner and group of a file and carries the change out with no more rights than
 * need() finds necessary. For a plain group change apply() uses the file browser; what needs an
 * administrator goes to sudoRoute(), as does a plain change refused for lack of permission.
 * Without an administrator password sudoRoute() only records the request in m_asking, and the
 * change waits for an editor made with one. The coroutines hold a QPointer to the editor, because
 * it may be destroyed while they wait.
 */
#include "files/OwnershipEditor.h"

#include "core/LocaleText.h"
#include "core/ssh/FileBrowser.h"
#include "connection/ServerConnection.h"
#include "files/FileOperations.h"
#include "files/FilesApp.h"
#include "servers/ConnectionErrors.h"

#include <QLocale>

namespace {} // namespace

// The ids are read from m_item, not from the parameter, which has been moved from by then; this
// relies on m_item being declared before them. An id the listing didn't give starts as 0, and
// need() looks at m_item again to tell that from a real 0.
OwnershipEditor::OwnershipEditor(QUuid serverID, FileItem item, QPointer<FilesApp> app, std::optional<PaneAdmin> admin,
                                 std::function<void()> leftAdmin, QObject *parent)
    : QObject(parent),
      m_serverID(serverID),
      m_item(std::move(item)),
      m_app(std::move(app)),
      m_admin(std::move(admin)),
      m_leftAdmin(std::move(leftAdmin)),
      m_uid(m_item.uid.value_or(0)),
      m_gid(m_item.gid.value_or(0))
{}

void OwnershipEditor::setUid(quint32 value)
{
    if (m_uid != value) {
        m_uid = value;
        Q_EMIT changed();
    }
}

void OwnershipEditor::setGid(quint32 value)
{
    if (m_gid != value) {
        m_gid = value;
        Q_EMIT changed();
    }
}

void OwnershipEditor::setRecursive(bool value)
{
    if (m_recursive != value) {
        m_recursive = value;
        Q_EMIT changed();
    }
}

void OwnershipEditor::setAsking(std::optional<AdminTarget> target)
{
    if (m_asking != target) {
        m_asking = std::move(target);
        Q_EMIT changed();
    }
}

void OwnershipEditor::setFinished(bool value)
{
    if (m_finished != value) {
        m_finished = value;
        Q_EMIT changed();
    }
}

QCoro::Task<void> OwnershipEditor::loadAccounts()
{
    m_loading = true;
    Q_EMIT changed();
    const QPointer<OwnershipEditor> self(this);
    try {
        // Thrown into the handler below, so a closed app and a failed query both end in the same
        // note and the numbers stay usable.
        if (!m_app)
            throw CoreError::notConnected();
        const ServerAccounts accounts = co_await m_app->connection(m_serverID).serverAccounts();
        if (self)
            m_accounts = accounts;
    } catch (const std::exception &) {
        if (self)
            m_problem = tr("Couldn't get this server's users and groups, so these show as numbers.");
    }
    if (!self)
        co_return;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> OwnershipEditor::countItems()
{
    // A count that came back empty is stored as empty, so a later call asks again; a known one is
    // kept.
    if (m_count || !m_app)
        co_return;
    const QPointer<OwnershipEditor> self(this);
    const std::optional<quint64> count = co_await m_app->connection(m_serverID).itemCount(m_item.path);
    if (!self)
        co_return;
    m_count = count;
    Q_EMIT changed();
}

QString OwnershipEditor::nameOrNumber(quint32 id, const std::optional<QList<ServerAccount>> &accounts)
{
    if (accounts)
        for (const ServerAccount &account : *accounts)
            if (account.id == id)
                return account.name;
    return QString::number(id);
}

QString OwnershipEditor::ownerGroupText() const
{
    const auto users = m_accounts ? std::optional<QList<ServerAccount>>(m_accounts->users) : std::nullopt;
    const auto groups = m_accounts ? std::optional<QList<ServerAccount>>(m_accounts->groups) : std::nullopt;
    QString owner = nameOrNumber(m_uid, users);
    // chown splits its argument at the colon, so a name containing one is replaced by its number:
    // uid 1000 named "a:b" with group "users" gives "1000:users".
    if (owner.contains(QLatin1Char(':')))
        owner = QString::number(m_uid);
    QString group = nameOrNumber(m_gid, groups);
    if (group.contains(QLatin1Char(':')))
        group = QString::number(m_gid);
    return owner + QLatin1Char(':') + group;
}

OwnershipEditor::Need OwnershipEditor::need() const
{
    // Giving a file to another owner takes root. An unknown owner counts as changed, since it
    // can't be shown to be the same.
    if (!m_item.uid || *m_item.uid != m_uid)
        return Need::administrator;
    // The owner is known to be unchanged from here on. A recursive change is still work even with
    // the same ids, because the items inside may differ.
    if (m_item.gid && *m_item.gid == m_gid && !m_recursive)
        return Need::nothing;
    if (m_recursive || m_item.isLink)
        return Need::administrator;
    // Without root only the file's owner may change its group, and only to a group the owner
    // belongs to. If the login's own uid isn't known, neither can be shown, so sudo is chosen.
    if (!m_accounts || !m_accounts->uid || *m_accounts->uid != *m_item.uid)
        return Need::administrator;
    return m_accounts->groupIDs.contains(m_gid) ? Need::plain : Need::administrator;
}

QString OwnershipEditor::confirmationText() const
{
    // The count includes the folder itself: 3 gives "the 2 items in it" and 2 gives "the 1 item in
    // it". An unknown count, or 1, falls through to the wording without a number.
    if (m_count && *m_count >= 2) {
        const quint64 inside = *m_count - 1;
        return tr("Change the owner and group of “%1” and the %2 item%3 in it?")
            .arg(m_item.name, QLocale().toString(qulonglong(inside)), inside == 1 ? QString() : QStringLiteral("s"));
    }
    return tr("Change the owner and group of everything in “%1”?").arg(m_item.name);
}

QCoro::Task<OwnershipEditor::Outcome> OwnershipEditor::apply()
{
    switch (need()) {
    case Need::nothing:
        co_return Outcome{Outcome::Kind::done, {}};
    case Need::administrator:
        co_return co_await sudoRoute();
    case Need::plain:
        break;
    }
    const QPointer<OwnershipEditor> self(this);
    std::exception_ptr failure;
    try {
        const auto browser = co_await serverBrowser(m_app, m_serverID);
        co_await browser->setGroup(m_item.path, m_gid);
        co_return Outcome{Outcome::Kind::done, {}};
    } catch (...) {
        // A handler can't contain co_await, so the failure is kept and the sudo route is started
        // after the try block.
        failure = std::current_exception();
    }
    if (!self)
        co_return Outcome{Outcome::Kind::failed, {}};
    const QString text = describeConnectionError(failure);
    // need() judges from the account lists alone; the server may still refuse, and then the change
    // is tried again through sudo.
    if (text.contains(QLatin1String("permission")))
        co_return co_await sudoRoute();
    co_return Outcome{Outcome::Kind::failed, asSentence(text)};
}

QCoro::Task<OwnershipEditor::Outcome> OwnershipEditor::sudoRoute()
{
    // Both values are taken before the wait, so edits made meanwhile don't alter what a renewed
    // request asks for.
    const QString ownerGroup = ownerGroupText();
    const bool recursive = m_recursive;
    if (!m_admin) {
        setAsking(AdminTarget::chown(ownerGroup, recursive));
        co_return Outcome{Outcome::Kind::asking, {}};
    }
    if (!m_app)
        co_return Outcome{Outcome::Kind::failed, {}};
    const QPointer<OwnershipEditor> self(this);
    AdminFileRead read;
    try {
        read = co_await m_app->connection(m_serverID).sudoChown(m_item.path, ownerGroup, recursive, m_admin->password);
    } catch (...) {
        co_return Outcome{Outcome::Kind::failed, describeConnectionError(std::current_exception())};
    }
    if (!self)
        co_return Outcome{Outcome::Kind::failed, {}};
    switch (read.kind) {
    // For this command, output read normally means that the change went through; the bytes
    // themselves aren't used.
    case AdminFileRead::Kind::bytes:
        co_return Outcome{Outcome::Kind::done, {}};
    case AdminFileRead::Kind::sudoText:
        co_return Outcome{Outcome::Kind::failed,
                          read.text.isEmpty() ? tr("sudo couldn't change %1.").arg(m_item.name)
                                              : tr("sudo couldn't change %1: %2").arg(m_item.name, read.text)};
    case AdminFileRead::Kind::tooMuch:
        co_return Outcome{Outcome::Kind::failed, tr("chown said too much, so it may not have finished.")};
    case AdminFileRead::Kind::passwordNeeded:
    case AdminFileRead::Kind::passwordRefused:
        // The password is dropped before asking again, so a further apply() on this editor asks
        // instead of sending the same one.
        m_admin.reset();
        if (m_leftAdmin)
            m_leftAdmin();
        setAsking(AdminTarget::chown(ownerGroup, recursive));
        co_return Outcome{Outcome::Kind::asking, {}};
    case AdminFileRead::Kind::notAllowed:
        co_return Outcome{Outcome::Kind::failed,
                          tr("This account isn't allowed to use sudo here, so an administrator needs to make this change.")};
    case AdminFileRead::Kind::noSudo:
        co_return Outcome{Outcome::Kind::failed,
                          tr("This server doesn't have sudo, so an administrator needs to make this change.")};
    case AdminFileRead::Kind::terminalRequired:
        co_return Outcome{Outcome::Kind::failed, tr("sudo here only works from a terminal, so Vantle can't use it.")};
    }
    // Reached only by a kind that no case above handles.
    co_return Outcome{Outcome::Kind::failed, {}};
}
