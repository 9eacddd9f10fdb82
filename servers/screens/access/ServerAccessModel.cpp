/*
 * Reads the authorized keys of a server's login, turns each line into a row and carries out
 * additions, renames and removals. The view's actions copy the line at a row's position and pass
 * it to a coroutine; remove() and rename() change the file through ServerKeyAccess and then call
 * load(), so the rows come from what the server holds and not from an assumed result. A pending
 * question is an optional line (m_removing, m_lockout, m_renaming): while it is set its dialog is
 * open, and confirming clears it before the task starts. Private setters emit just on a real
 * change, which keeps QML from needless refreshes.
 */
#include "servers/screens/access/ServerAccessModel.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/Log.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/KeyLockout.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/AccessTexts.h"
#include "servers/screens/access/AddKeyToServerModel.h"
#include "servers/screens/access/ServerKeyAccess.h"

#include <QVariantMap>

ServerAccessModel::ServerAccessModel(AppModel &app, QUuid serverID, QObject *parent) : QObject(parent)
{
    bind(&app, serverID);
}

ServerAccessModel::ServerAccessModel(QObject *parent) : QObject(parent) {}

void ServerAccessModel::bind(AppModel *app, QUuid serverID)
{
    if (app == m_app && serverID == m_serverID)
        return;
    if (m_app) {
        disconnect(&m_app->store(), nullptr, this, nullptr);
        disconnect(&m_app->sshKeys(), nullptr, this, nullptr);
    }
    m_app = app;
    m_serverID = serverID;
    // List and problem belong to the previous server. They are reset directly, without the
    // setters, because the signals for both follow below in any case.
    m_entries.reset();
    m_problem.reset();
    if (app) {
        connect(&app->store(), &ServerStore::serversChanged, this, &ServerAccessModel::serverChanged);
        // Names and the mark of this device come from the library, so a change there rebuilds the
        // rows without another read from the server.
        connect(&app->sshKeys(), &SshKeyLibrary::keysChanged, this, &ServerAccessModel::rowsChanged);
        connect(&app->sshKeys(), &SshKeyLibrary::recordedDeviceKeyChanged, this, &ServerAccessModel::rowsChanged);
    }
    Q_EMIT serverChanged();
    Q_EMIT rowsChanged();
    Q_EMIT problemChanged();
    // Before start() has run nothing is read here, so QML can set app and serverId in turn without
    // causing a connection for each.
    if (m_shown)
        start();
}

QObject *ServerAccessModel::appObject() const
{
    return m_app;
}

void ServerAccessModel::setAppObject(QObject *app)
{
    bind(qobject_cast<AppModel *>(app), m_serverID);
}

QString ServerAccessModel::serverIdText() const
{
    return m_serverID.isNull() ? QString() : m_serverID.toString(QUuid::WithoutBraces);
}

void ServerAccessModel::setServerIdText(const QString &id)
{
    bind(m_app, QUuid::fromString(id));
}

ServerAccessModel::~ServerAccessModel() = default;

std::optional<Server> ServerAccessModel::server() const
{
    return m_app ? m_app->store().server(m_serverID) : std::nullopt;
}

QString ServerAccessModel::describe(const std::exception &error) const
{
    const auto record = server();
    return describeConnectionError(error, record ? std::optional(record->name) : std::nullopt);
}

void ServerAccessModel::setLoading(bool value)
{
    if (value == m_loading)
        return;
    m_loading = value;
    Q_EMIT loadingChanged();
}

void ServerAccessModel::setProblem(std::optional<QString> value)
{
    if (value == m_problem)
        return;
    m_problem = std::move(value);
    Q_EMIT problemChanged();
}

void ServerAccessModel::setEntries(std::optional<QList<AuthorizedKey>> value)
{
    // An empty list differs from none: the first read of a file without keys still emits and turns
    // hasEntries() true, while reading an unchanged file again emits nothing.
    if (value == m_entries)
        return;
    m_entries = std::move(value);
    Q_EMIT rowsChanged();
}

void ServerAccessModel::setRemoving(std::optional<AuthorizedKey> value)
{
    if (value == m_removing)
        return;
    m_removing = std::move(value);
    Q_EMIT removingChanged();
}

void ServerAccessModel::setLockout(std::optional<AuthorizedKey> value)
{
    if (value == m_lockout)
        return;
    m_lockout = std::move(value);
    Q_EMIT lockoutChanged();
}

void ServerAccessModel::setRenaming(std::optional<AuthorizedKey> value)
{
    if (value == m_renaming)
        return;
    m_renaming = std::move(value);
    Q_EMIT renamingChanged();
}

void ServerAccessModel::setNewName(const QString &value)
{
    // This comparison also ends the loop of a text field bound both ways, which would otherwise
    // answer its own change signal.
    if (value == m_newName)
        return;
    m_newName = value;
    Q_EMIT newNameChanged();
}

// Opening builds a new sheet from the lines last read. Closing just lowers the flag and leaves the
// sheet object alive, so that an installation under way can still report done.
void ServerAccessModel::setAdding(bool value)
{
    if (value == m_adding)
        return;
    m_adding = value;
    if (value && m_app) {
        // Lines without a fingerprint can't be matched to a key and are left out; before the first
        // successful read the set is empty and the sheet offers every key.
        QSet<QString> installed;
        for (const auto &entry : m_entries.value_or(QList<AuthorizedKey>{}))
            if (entry.fingerprint)
                installed.insert(*entry.fingerprint);
        // A sheet before that is still installing is left to finish: its success still reads again.
        if (m_addSheet && !m_addSheet->working())
            m_addSheet->deleteLater();
        // The sheet is a child of this model, so one left to finish its installation is deleted
        // with the model at the latest.
        auto *sheet = new AddKeyToServerModel(*m_app, m_serverID, installed, this);
        m_addSheet = sheet;
        connect(sheet, &AddKeyToServerModel::done, this, [this] { run("reading authorized keys", [this] { return load(); }); });
        // An older sheet that finishes late emits dismissed too; the comparison keeps it from
        // closing the newer one.
        connect(sheet, &AddKeyToServerModel::dismissed, this, [this, sheet] {
            if (sheet == m_addSheet)
                setAdding(false);
        });
    }
    // Emitted last, because the addSheet property uses the same signal and must already return the
    // new sheet when QML reads it.
    Q_EMIT addingChanged();
}

QString ServerAccessModel::footer() const
{
    const auto record = server();
    if (!record)
        return {};
    // Left unset while the record has no system, so that the place text can tell an unknown system
    // from one that is not Windows.
    std::optional<bool> windows;
    if (record->system)
        windows = record->system->kind == QLatin1String("windows");
    return tr("The keys in ") + authorizedKeysPlace(record->user, windows) + tr(" on ") + record->name
        + tr(". Yours show by name.");
}

// Falls back from the library's name to the comment in the file and then to a general phrase, so
// the removal message has a subject even for a bare line.
QString ServerAccessModel::keyLabel(const AuthorizedKey &entry) const
{
    if (m_app)
        if (const auto key = m_app->sshKeys().key(entry.fingerprint))
            return key->name;
    if (entry.comment)
        return *entry.comment;
    return tr("This key");
}

AuthorizedKeyRow ServerAccessModel::rowFor(const AuthorizedKey &entry) const
{
    AuthorizedKeyRow row;
    row.entry = entry;
    if (m_app) {
        row.key = m_app->sshKeys().key(entry.fingerprint);
        const auto device = m_app->sshKeys().deviceKey();
        // Both fingerprints must be present, so a line without one is not taken for this device's
        // key.
        row.isThisDevice = entry.fingerprint && device && *entry.fingerprint == device->fingerprint;
    }
    row.title = row.key ? row.key->name : tr("Unknown key");
    QStringList details;
    if (row.key)
        details << m_app->sshKeys().holderSummary(*row.key, m_app->sync().devices());
    else
        details << entry.keyType;
    if (entry.fingerprint)
        details << shortFingerprint(*entry.fingerprint);
    // A known key already has its name in the title, so the file's comment is added just for
    // unknown ones.
    if (!row.key && entry.comment)
        details << *entry.comment;
    // Empty parts would leave a stray separator: a key type followed by an empty comment gives the
    // type alone, without a trailing dot.
    details.removeAll(QString());
    row.details = details.join(QStringLiteral(" · "));
    if (entry.options)
        row.restricted = tr("Restricted: ") + *entry.options;
    // beginRename() refuses lines with options as well, so the two conditions have to stay in
    // step.
    if (!entry.options) {
        row.canRename = true;
        // Offered where it would change something: for a key named Work, a line with the comment
        // old-laptop or with no comment gets the offer, and a line with the comment Work does not.
        if (row.key && (!entry.comment || *entry.comment != row.key->name))
            row.useNameTitle = tr("Use the Name “") + row.key->name + tr("” Here");
    }
    return row;
}

QList<AuthorizedKeyRow> ServerAccessModel::rows() const
{
    QList<AuthorizedKeyRow> out;
    // One row for each entry, in the same order. entryAt() uses a row's position as an index into
    // m_entries, so sorting or filtering here would make the actions hit another line.
    for (const auto &entry : m_entries.value_or(QList<AuthorizedKey>{}))
        out << rowFor(entry);
    return out;
}

QVariantList ServerAccessModel::rowValues() const
{
    QVariantList out;
    for (const auto &row : rows())
        out << QVariantMap{
            {QStringLiteral("line"), row.entry.line},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("known"), row.key.has_value()},
            {QStringLiteral("thisDevice"), row.isThisDevice},
            {QStringLiteral("details"), row.details},
            {QStringLiteral("restricted"), row.restricted.value_or(QString())},
            {QStringLiteral("useNameTitle"), row.useNameTitle.value_or(QString())},
            {QStringLiteral("canRename"), row.canRename},
        };
    return out;
}

QString ServerAccessModel::removalTitle() const
{
    const auto record = server();
    return tr("Remove this key from ") + (record ? record->name : QString()) + QLatin1Char('?');
}

QString ServerAccessModel::removalMessage() const
{
    if (!m_removing)
        return {};
    const auto record = server();
    return keyLabel(*m_removing) + tr(" stops being able to log in as ") + (record ? record->user : QString())
        + tr(". Vantle keeps a backup of the file.");
}

QString ServerAccessModel::renameTitle() const
{
    const auto record = server();
    return tr("Rename on ") + (record ? record->name : QString());
}

QCoro::Task<void> ServerAccessModel::load()
{
    QPointer<ServerAccessModel> self(this);
    if (!m_app)
        co_return;
    setLoading(true);
    ServerKeyAccess access(*m_app, m_serverID);
    try {
        QList<AuthorizedKey> lines = co_await access.readAuthorizedKeys();
        if (!self)
            co_return;
        // The lines are replaced before the old problem is cleared, and both happen after the self
        // test, since the model may have gone during the read.
        setEntries(std::move(lines));
        setProblem(std::nullopt);
    } catch (const TaskCancelled &) {
        // A cancelled read is not a problem to show: just the loading flag falls, and the
        // exception goes on to whoever runs the task.
        if (self)
            setLoading(false);
        throw;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        setProblem(describe(error));
    }
    // Reached after a success and after a reported failure alike; the early returns above skip it
    // because the model no longer exists there.
    setLoading(false);
}

QCoro::Task<void> ServerAccessModel::remove(AuthorizedKey entry, bool anyway)
{
    QPointer<ServerAccessModel> self(this);
    if (!m_app)
        co_return;
    ServerKeyAccess access(*m_app, m_serverID);
    try {
        // The line's text is passed, not its position, so a list that was read again in the
        // meantime can't shift the removal to a neighbour.
        co_await access.removeKeyFromServer(entry.line, anyway);
    } catch (const KeyLockout &refusal) {
        // Not a failure: the person decides with the core layer's own sentence.
        if (!self)
            co_return;
        // Stored before setLockout(), whose signal makes the view read the message at once.
        m_lockoutMessage = refusal.message();
        setLockout(entry);
        Q_EMIT lockoutChanged(); // the message may change while the same line waits
        co_return;
    } catch (const std::exception &error) {
        if (self)
            setProblem(describe(error));
        co_return;
    }
    // The removal has succeeded by now; if the read that follows fails, load() reports that itself
    // and the old rows stay.
    if (self)
        co_await load();
}

QCoro::Task<void> ServerAccessModel::rename(AuthorizedKey entry, QString name)
{
    QPointer<ServerAccessModel> self(this);
    if (!m_app)
        co_return;
    // The name is cleaned here because useName() and confirmRename() both pass through this
    // method. The result holds the same key with the new name as its comment.
    const QString newLine = sshPublicKeyWithName(entry.line, cleanKeyName(name));
    ServerKeyAccess access(*m_app, m_serverID);
    try {
        // A rename has no call of its own: the line goes the same way as a newly added key.
        co_await access.addKeyToServer(newLine);
    } catch (const std::exception &error) {
        if (self)
            setProblem(describe(error));
        co_return;
    }
    if (self)
        co_await load();
}

// Adapts a coroutine that needs no TaskHandle to startTask(). The work is copied into the task and
// may outlast the caller, so the row actions capture a QPointer and copies of the line, not
// references.
void ServerAccessModel::run(const char *what, std::function<QCoro::Task<void>()> work)
{
    startTask(what, [work](TaskHandle) -> QCoro::Task<void> { co_await work(); });
}

// With three lines the positions 0 to 2 are valid; -1, 3, or any position before the first
// successful read gives none.
std::optional<AuthorizedKey> ServerAccessModel::entryAt(int row) const
{
    if (!m_entries || row < 0 || row >= m_entries->size())
        return std::nullopt;
    return m_entries->at(row);
}

void ServerAccessModel::start()
{
    // Set before the test below, so that a section shown without an app or server is read later,
    // when bind() supplies them.
    m_shown = true;
    if (!m_app || m_serverID.isNull())
        return;
    QPointer<ServerAccessModel> self(this);
    // The server's id is the key of the task, which ties this read to the server it was started
    // for.
    m_appearance.restart(m_serverID.toString(), "reading authorized keys", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

void ServerAccessModel::checkAgain()
{
    QPointer<ServerAccessModel> self(this);
    run("reading authorized keys", [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

void ServerAccessModel::useName(int row)
{
    const auto entry = entryAt(row);
    if (!entry || !m_app)
        return;
    // Looked up again, since the library may have changed after the row was drawn; a key that is
    // gone ends the action.
    const auto key = m_app->sshKeys().key(entry->fingerprint);
    if (!key)
        return;
    QPointer<ServerAccessModel> self(this);
    const QString name = key->name;
    const AuthorizedKey line = *entry;
    run("renaming a key on a server", [self, line, name]() -> QCoro::Task<void> {
        if (self)
            co_await self->rename(line, name);
    });
}

void ServerAccessModel::beginRename(int row)
{
    const auto entry = entryAt(row);
    if (!entry || entry->options)
        return;
    const auto key = m_app ? m_app->sshKeys().key(entry->fingerprint) : std::nullopt;
    // Filled in before setRenaming() opens the dialog, so the field has its text from the start:
    // the library's name, else the line's comment, else nothing.
    setNewName(key ? key->name : entry->comment.value_or(QString()));
    setRenaming(entry);
}

void ServerAccessModel::confirmRename()
{
    if (!m_renaming)
        return;
    QPointer<ServerAccessModel> self(this);
    // Line and name are copied first, because the next call empties m_renaming and the task runs
    // on its own copies.
    const AuthorizedKey line = *m_renaming;
    const QString name = m_newName;
    setRenaming(std::nullopt);
    run("renaming a key on a server", [self, line, name]() -> QCoro::Task<void> {
        if (self)
            co_await self->rename(line, name);
    });
}

void ServerAccessModel::endRename()
{
    setRenaming(std::nullopt);
}

QString ServerAccessModel::lineOf(int row) const
{
    const auto entry = entryAt(row);
    return entry ? entry->line : QString();
}

void ServerAccessModel::beginRemove(int row)
{
    // A position outside the list gives none, which also closes a confirmation that was open.
    setRemoving(entryAt(row));
}

void ServerAccessModel::confirmRemove()
{
    if (!m_removing)
        return;
    QPointer<ServerAccessModel> self(this);
    const AuthorizedKey line = *m_removing;
    setRemoving(std::nullopt);
    run("removing a key from a server", [self, line]() -> QCoro::Task<void> {
        // false leaves the lockout check in force: a removal that could lock the login out comes
        // back as KeyLockout and opens the second confirmation.
        if (self)
            co_await self->remove(line, false);
    });
}

void ServerAccessModel::endRemove()
{
    setRemoving(std::nullopt);
}

void ServerAccessModel::removeAnyway()
{
    // m_lockout is filled by a refusal in remove(), so the true below reaches the server just for
    // a line that was refused and then confirmed again.
    if (!m_lockout)
        return;
    QPointer<ServerAccessModel> self(this);
    const AuthorizedKey line = *m_lockout;
    setLockout(std::nullopt);
    run("removing a key from a server", [self, line]() -> QCoro::Task<void> {
        if (self)
            co_await self->remove(line, true);
    });
}

void ServerAccessModel::endLockout()
{
    // Declining sends nothing to the server, so the refused line stays in the file. The message
    // keeps its last text, as lockout() goes by m_lockout alone.
    setLockout(std::nullopt);
}
