/*
 * Backs the information sheet: it words the facts, edits its own copy of the permission bits, and
 * passes owner choices to an `OwnershipEditor`, which is null for entries that can't have one.
 * `done` either raises the confirmation of a recursive change or starts `apply`, and `changeAll`
 * goes on from that confirmation. `apply` writes the mode first and the owner second. If the
 * editor then asks for sudo, the connections made in the constructor open the administrator sheet
 * and end the change when it closes.
 */
#include "files/views/FileInfoModel.h"

#include "core/TaskHandle.h"
#include "core/ssh/FileBrowser.h"
#include "files/FileOperations.h"
#include "files/FilePane.h"
#include "files/FilesApp.h"
#include "files/views/AdminSheetModel.h"
#include "files/views/PaneWords.h"
#include "servers/ConnectionErrors.h"

// `m_mode` reads the member `m_item`, as the parameter has been moved from by then; this relies on
// `m_item` being declared first. An unknown mode starts as 0, which `apply` doesn't write.
FileInfoModel::FileInfoModel(FileItem item, FileLocation location, bool readOnly, FilePane *pane, QPointer<FilesApp> app,
                             bool windowsServer, QObject *parent)
    : QObject(parent),
      m_item(std::move(item)),
      m_location(std::move(location)),
      m_readOnly(readOnly),
      m_app(std::move(app)),
      m_mode(m_item.mode.value_or(0)),
      m_adminSheet(new AdminSheetModel(this))
{
    if (m_location.serverID && m_item.uid && m_item.gid && !windowsServer) {
        // The pane may go before the editor does, so the callback holds a guarded pointer.
        const QPointer<FilePane> paneRef(pane);
        m_owners = new OwnershipEditor(
            *m_location.serverID, m_item, m_app, pane ? pane->admin() : std::nullopt,
            [paneRef] {
                if (paneRef)
                    paneRef->leaveAdmin(true);
            },
            this);
        connect(m_owners, &OwnershipEditor::changed, this, &FileInfoModel::ownersChanged);
        const QPointer<OwnershipEditor> owners = m_owners;
        startTask("file info accounts", [owners](TaskHandle) -> QCoro::Task<void> {
            if (owners)
                co_await owners->loadAccounts();
        });
        // The count for the question before a change of everything inside follows the toggle.
        connect(m_owners, &OwnershipEditor::changed, this, [this] {
            // Once each time the toggle turns on.
            const bool recursive = m_owners && m_owners->recursive();
            // `m_counting` remembers the toggle's last state, because `changed` also arrives for
            // other reasons. Off stores false; the first signal with it on stores true and counts;
            // further ones return here. After off and on again the task starts once more, but a
            // count already known is kept.
            if (!recursive || m_counting) {
                m_counting = recursive;
                return;
            }
            m_counting = true;
            const QPointer<OwnershipEditor> owners = m_owners;
            startTask("file info count", [owners](TaskHandle) -> QCoro::Task<void> {
                if (owners && !owners->count())
                    co_await owners->countItems();
            });
        });
        // An owner change that needs sudo goes through the password sheet.
        connect(m_owners, &OwnershipEditor::changed, this, [this] {
            // `changed` can come again while the password sheet is up; the `shown` test keeps the
            // same question from being asked twice.
            if (!m_owners || !m_owners->asking() || m_adminSheet->shown())
                return;
            const AdminTarget target = *m_owners->asking();
            const QPointer<FileInfoModel> self(this);
            m_adminSheet->askChange(m_item.path, *m_location.serverID, target, m_app, [self] {
                if (self && self->m_owners)
                    self->m_owners->setFinished(true);
            });
        });
        // The signal tells of opening and closing alike; only a closing with a question still
        // pending gets past the test.
        connect(m_adminSheet, &AdminSheetModel::openingChanged, this, [this] {
            if (m_adminSheet->shown() || !m_owners || !m_owners->asking())
                return;
            // The question is dropped whether sudo succeeded or the user cancelled, otherwise the
            // next `changed` would open the password sheet again. Only a success, marked earlier
            // through `setFinished`, ends the information sheet too.
            m_owners->setAsking(std::nullopt);
            if (m_owners->finished())
                ownerChangeFinished();
        });
    }
}

FileInfoModel::~FileInfoModel() = default;

QVariantList FileInfoModel::facts() const
{
    QVariantList out;
    const auto fact = [&](const QString &label, const QString &value) {
        out.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    };
    fact(tr("Where"), describeLocation(m_location, parentFolder(m_item.path), m_app));
    // A link is called a link even when `isFolder` is set as well, while the size line below goes
    // by `isFolder` alone.
    fact(tr("Kind"), m_item.isLink ? tr("Link") : m_item.isFolder ? tr("Folder") : tr("File"));
    if (!m_item.isFolder)
        fact(tr("Size"), pane_words::sizeText(m_item));
    if (m_item.modified)
        fact(tr("Modified"), pane_words::dateText(m_item));
    return out;
}

QString FileInfoModel::modeText() const
{
    // The octal number shows only the nine permission bits, so 0100644 reads as 644; `m_mode`
    // itself keeps the higher ones.
    return permissionString(m_mode, m_item.isFolder, m_item.isLink) + QStringLiteral("  (%1)").arg(m_mode & 0777, 0, 8);
}

// `shift` picks owner (6), group (3) or others (0) and `value` the right within it: shift 6 with
// value 4 tests 0400, the owner's read bit.
bool FileInfoModel::bit(int shift, int value) const
{
    return m_mode & (quint32(value) << shift);
}

void FileInfoModel::setBit(int shift, int value, bool on)
{
    if (m_readOnly)
        return;
    // From 0644, turning on value 2 at shift 3 gives the mask 020 and the mode 0664. Bits outside
    // the mask stay as they were, and nothing reaches the file until `apply`.
    const quint32 mask = quint32(value) << shift;
    const quint32 next = on ? (m_mode | mask) : (m_mode & ~mask);
    if (next == m_mode)
        return;
    m_mode = next;
    Q_EMIT modeChanged();
}

QString FileInfoModel::ownerName() const
{
    if (!m_owners)
        return {};
    const auto &accounts = m_owners->accounts();
    return OwnershipEditor::nameOrNumber(m_owners->uid(), accounts ? std::optional(accounts->users) : std::nullopt);
}

QString FileInfoModel::groupName() const
{
    if (!m_owners)
        return {};
    const auto &accounts = m_owners->accounts();
    return OwnershipEditor::nameOrNumber(m_owners->gid(), accounts ? std::optional(accounts->groups) : std::nullopt);
}

QString FileInfoModel::ownersFooter() const
{
    if (!m_owners)
        return {};
    // A problem takes the place of the password hint, as the footer has room for one sentence.
    if (m_owners->problem())
        return *m_owners->problem();
    if (m_owners->need() == OwnershipEditor::Need::administrator)
        return tr("Changing this needs an administrator's password.");
    return {};
}

QList<ServerAccount> FileInfoModel::matching(const QList<ServerAccount> &accounts, const QString &search)
{
    QString text = search;
    while (!text.isEmpty() && (text.front() == QLatin1Char(' ') || text.front() == QLatin1Char('\t')))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    // A search of nothing but spaces and tabs lists every account.
    if (text.isEmpty())
        return accounts;
    QList<ServerAccount> out;
    // The search "10" finds the ids 10 and 1000, but 210 only if the account's name holds "10".
    for (const ServerAccount &account : accounts)
        if (account.name.contains(text, Qt::CaseInsensitive) || QString::number(account.id).startsWith(text))
            out.append(account);
    return out;
}

QVariantList FileInfoModel::accounts(const QString &kind, const QString &search) const
{
    QVariantList out;
    if (!m_owners || !m_owners->accounts())
        return out;
    // Any kind other than "users" means the groups, here and in `choose`.
    const bool users = kind == QLatin1String("users");
    const quint32 chosen = users ? m_owners->uid() : m_owners->gid();
    for (const ServerAccount &account : matching(users ? m_owners->accounts()->users : m_owners->accounts()->groups, search))
        out.append(QVariantMap{{QStringLiteral("name"), account.name},
                               {QStringLiteral("id"), account.id},
                               {QStringLiteral("chosen"), account.id == chosen}});
    return out;
}

void FileInfoModel::choose(const QString &kind, int id)
{
    // A negative id would wrap in the cast to quint32: -1 would become 4294967295.
    if (!m_owners || id < 0)
        return;
    if (kind == QLatin1String("users"))
        m_owners->setUid(quint32(id));
    else
        m_owners->setGid(quint32(id));
}

QString FileInfoModel::confirmationText() const
{
    return m_owners ? m_owners->confirmationText() : QString();
}

void FileInfoModel::setProblem(const QString &problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

void FileInfoModel::done()
{
    // Nothing has been applied at this point, not even the permission bits, so cancelling the
    // question leaves the entry untouched.
    if (m_owners && m_owners->recursive()) {
        m_confirmingAll = true;
        Q_EMIT confirmingChanged();
        return;
    }
    const QPointer<FileInfoModel> self(this);
    startTask("file info done", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->apply();
    });
}

void FileInfoModel::changeAll()
{
    // Used here only to lower the confirmation flag and notify the view; it undoes no choice, so
    // the recursive change is still set when `apply` runs.
    cancelChangeAll();
    const QPointer<FileInfoModel> self(this);
    startTask("file info change all", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->apply();
    });
}

void FileInfoModel::cancelChangeAll()
{
    if (!m_confirmingAll)
        return;
    m_confirmingAll = false;
    Q_EMIT confirmingChanged();
}

QCoro::Task<void> FileInfoModel::apply()
{
    const QPointer<FileInfoModel> self(this);
    setProblem(QString());
    // Skips the write when the mode was unknown or is unchanged. `m_item.mode` keeps the value
    // first listed, so a second `apply` after a failed owner change sends the same bits again.
    if (!m_readOnly && m_item.mode && *m_item.mode != m_mode) {
        try {
            if (m_location.isThisDevice()) {
                setLocalPermissions(m_item.path, m_mode);
            } else {
                const auto browser = co_await serverBrowser(m_app, *m_location.serverID);
                co_await browser->setPermissions(m_item.path, m_mode);
            }
        } catch (const std::exception &error) {
            if (self)
                setProblem(describeConnectionError(error));
            // Leaves before the owner change, so a failed permission change shows its own sentence
            // and the owner is not tried.
            co_return;
        }
        if (!self)
            co_return;
    }
    if (!m_owners) {
        Q_EMIT finished();
        co_return;
    }
    const OwnershipEditor::Outcome outcome = co_await m_owners->apply();
    // The sheet may have gone during the wait, and the signals and `setProblem` below need a
    // living object.
    if (!self)
        co_return;
    switch (outcome.kind) {
    case OwnershipEditor::Outcome::Kind::done:
        Q_EMIT finished();
        break;
    // Neither finished nor failed: the sheet stays open, and `finished` comes through
    // `ownerChangeFinished` once sudo has made the change.
    case OwnershipEditor::Outcome::Kind::asking:
        break;
    case OwnershipEditor::Outcome::Kind::failed:
        setProblem(outcome.sentence);
        break;
    }
}

void FileInfoModel::ownerChangeFinished()
{
    Q_EMIT finished();
}
