/*
 * Takes a saved server from a login check to a working login, as a chain of coroutines. checkNow
 * fills m_state with the keys and password the server takes; a key or password login then leaves
 * its open session in m_session, and afterLogin waits for the person's choice, installs a key or
 * skips. A login with the device key ends the chain at once. The invokable methods start the
 * matching "Now" coroutines as tasks. Since the model can be destroyed while one is suspended,
 * members are touched after a co_await only once a QPointer shows the model still exists.
 */
#include "servers/screens/pages/ServerLoginModel.h"

#include "app/model/AppModel.h"
#include "account/SyncService.h"
#include "app/model/DeviceKeys.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/CloseSshSession.h"
#include "servers/access/PasswordSession.h"
#include "servers/access/ServerPasswords.h"

#include <QVariantMap>

namespace {

// Only the fingerprint and the name leave the model; the fingerprint is what comes back in
// logInWithKey or copyKey to find the key again.
QVariantList loginKeyRows(const QList<ManagedKey> &keys)
{
    QVariantList out;
    for (const ManagedKey &key : keys)
        out << QVariantMap{{QStringLiteral("fingerprint"), key.fingerprint}, {QStringLiteral("name"), key.name}};
    return out;
}

} // namespace

// The starting text doubles as a marker: skipNow compares m_loggedInWith with the same translated
// text to tell a password login from one with a key.
ServerLoginModel::ServerLoginModel(QObject *parent) : ServerSettingsSection(parent), m_loggedInWith(tr("the password")) {}

ServerLoginModel::~ServerLoginModel()
{
    // Covers a model destroyed without closed() having been called; after an earlier call
    // m_session is already empty and this does nothing.
    closed();
}

void ServerLoginModel::bound()
{
    // usingSaved and savingOffered are computed when read, so announcing changed is enough to
    // bring them up to date.
    connect(&app()->passwords(), &ServerPasswords::savedChanged, this, &ServerLoginModel::changed);
    connect(&app()->passwords(), &ServerPasswords::enabledChanged, this, &ServerLoginModel::changed);
    // This one has its own handler because the arrival of a key can end a copy and start a new
    // check.
    connect(&app()->sshKeys(), &SshKeyLibrary::heldChanged, this, &ServerLoginModel::keysHeldChanged);
    connect(&app()->sync(), &SyncService::devicesChanged, this, &ServerLoginModel::changed);
    check();
}

// Emits even when the text stays the same, so a caller that sets other fields first, as
// logInWithKeyNow does with m_working, needs no second signal.
void ServerLoginModel::setProblem(std::optional<QString> value)
{
    m_problem = std::move(value);
    Q_EMIT changed();
}

QString ServerLoginModel::checkState() const
{
    switch (m_state.state) {
    case LoginCheckState::Case::checking:
        return QStringLiteral("checking");
    case LoginCheckState::Case::done:
        return QStringLiteral("done");
    // Leaves the switch for the last return, which gives the function a value on every path.
    case LoginCheckState::Case::failed:
        break;
    }
    return QStringLiteral("failed");
}

QVariantList ServerLoginModel::usable() const
{
    return loginKeyRows(m_state.check.usable);
}

QVariantList ServerLoginModel::elsewhere() const
{
    return loginKeyRows(m_state.check.elsewhere);
}

// A failed check counts as "may take a password", so a server that could not be checked can still
// be tried. While the check runs this is false, and after a finished check takesPassword decides.
bool ServerLoginModel::passwordShown() const
{
    return m_state.state == LoginCheckState::Case::failed
        || (m_state.state == LoginCheckState::Case::done && m_state.check.takesPassword);
}

QString ServerLoginModel::passwordIntro() const
{
    return serverName() + tr(" doesn't let this device in with a key yet. Log in once with its password.");
}

QString ServerLoginModel::passwordPrompt() const
{
    const auto record = server();
    return tr("Password for ") + (record ? record->user : QString());
}

bool ServerLoginModel::usingSaved() const
{
    // Nothing in this class sets m_useSaved back to true, so asking for a different password holds
    // for the life of the model.
    return m_useSaved && app() && app()->passwords().saved().contains(serverID());
}

bool ServerLoginModel::savingOffered() const
{
    // Saving is offered only for a password that is typed, not while the saved one is in use.
    return !usingSaved() && app() && app()->passwords().enabled();
}

void ServerLoginModel::setSave(bool value)
{
    if (m_save == value)
        return;
    m_save = value;
    Q_EMIT changed();
}

QVariantList ServerLoginModel::keysHere() const
{
    QVariantList out;
    if (!app())
        return out;
    for (const ManagedKey &key : app()->sshKeys().keysHere())
        out << QVariantMap{
            {QStringLiteral("fingerprint"), key.fingerprint},
            {QStringLiteral("name"), key.kind == ManagedKey::Kind::device ? key.name + tr(" (this device's key)") : key.name}};
    return out;
}

void ServerLoginModel::setChosenKey(const QString &fingerprint)
{
    if (m_chosenKey == fingerprint)
        return;
    // An empty fingerprint clears the choice; it is kept as nullopt, and chosenKey() turns that
    // back into an empty string.
    m_chosenKey = fingerprint.isEmpty() ? std::nullopt : std::optional(fingerprint);
    Q_EMIT changed();
}

QString ServerLoginModel::chosenLine() const
{
    const auto key = app() ? app()->sshKeys().key(m_chosenKey) : std::nullopt;
    return key ? key->publicLine : QString();
}

QString ServerLoginModel::offerFooter() const
{
    const auto record = server();
    return tr("This line goes into ") + (record ? record->user : QString())
        + tr("'s ~/.ssh/authorized_keys. Other lines stay as they are, and Vantle keeps a backup. Skip to keep logging in with ")
        + m_loggedInWith + QLatin1Char('.');
}

// Prefers the device key, then the first key held here, else leaves no choice. It must run before
// afterLogin, which can go straight to installKeyNow, and that looks up m_chosenKey.
void ServerLoginModel::presetChosenKey()
{
    std::optional<ManagedKey> key = app()->sshKeys().deviceKey();
    if (!key) {
        const QList<ManagedKey> here = app()->sshKeys().keysHere();
        if (!here.isEmpty())
            key = here.first();
    }
    m_chosenKey = key ? std::optional(key->fingerprint) : std::nullopt;
}

// A null result means the server is reached directly. A server that names itself as its relay
// counts as direct too, so it is not connected through itself. An exception from connect reaches
// the awaiting caller, and each caller awaits this inside its try block.
QCoro::Task<std::shared_ptr<SshSession>> ServerLoginModel::relaySession()
{
    const auto record = server();
    if (!record || !record->viaID || *record->viaID == record->id || !app())
        co_return std::shared_ptr<SshSession>();
    co_return co_await app()->connect(*record->viaID);
}

void ServerLoginModel::check()
{
    QPointer<ServerLoginModel> self(this);
    startTask("checking a server's logins", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->checkNow();
    });
}

QCoro::Task<void> ServerLoginModel::checkNow()
{
    QPointer<ServerLoginModel> self(this);
    m_state = LoginCheckState::checking();
    Q_EMIT changed();
    const auto record = server();
    QPointer<AppModel> model(app());
    std::optional<LoginCheck> found;
    try {
        // A missing record or app is thrown so that it ends in the same failed state as a network
        // error.
        if (!record || !model)
            throw CoreError::notConnected();
        auto via = co_await relaySession();
        if (model)
            found = co_await model->checkLogin(record->id, record->host, record->port, record->hostKey, record->user, via);
    } catch (const std::exception &error) {
        // The reason goes only to the log; the person sees the state "failed" and, through
        // passwordShown, the password part.
        qInfo("the login check of a saved server failed: %s", error.what());
    }
    if (!self)
        co_return;
    self->m_state = found ? LoginCheckState::done(*found) : LoginCheckState::failed();
    Q_EMIT self->changed();
}

void ServerLoginModel::logInWithKey(const QString &fingerprint)
{
    // m_working covers key and password logins alike, so a second request during either is
    // dropped.
    if (m_working)
        return;
    QPointer<ServerLoginModel> self(this);
    startTask("logging in with a key", [self, fingerprint](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->logInWithKeyNow(fingerprint);
    });
}

// A usable key wins over a typed password. With no usable key the password is tried if it is
// shown; what remains is a check still running, or a finished one that found neither, and then the
// check runs again.
void ServerLoginModel::logIn(const QString &password)
{
    if (m_state.state == LoginCheckState::Case::done && !m_state.check.usable.isEmpty())
        logInWithKey(m_state.check.usable.first().fingerprint);
    else if (passwordShown())
        logInWithPassword(password);
    else
        check();
}

QCoro::Task<void> ServerLoginModel::logInWithKeyNow(QString fingerprint)
{
    QPointer<ServerLoginModel> self(this);
    QPointer<AppModel> model(app());
    const auto record = server();
    const auto key = model ? model->sshKeys().key(fingerprint) : std::nullopt;
    // Returns before m_working is set, so an unknown key doesn't leave the sheet busy.
    if (!record || !key)
        co_return;
    m_working = true;
    setProblem(std::nullopt);
    std::shared_ptr<SshSession> session;
    std::exception_ptr failure;
    try {
        auto via = co_await relaySession();
        if (model)
            session = co_await tryKeyLogin(*key, *record, via, &model->deviceKeys().cachedKey);
    } catch (...) {
        // Kept rather than reported here, so that the test for a destroyed model comes before any
        // member is used.
        failure = std::current_exception();
    }
    if (!self || !model)
        co_return;
    ServerConnection &link = model->connection(record->id);
    // A null session without an exception is a failure as well and is reported as not connected.
    if (failure || !session) {
        self->m_working = false;
        self->setProblem(link.errorText(failure ? failure : std::make_exception_ptr(CoreError::notConnected())));
        co_return;
    }
    // With the device key there is nothing left to install: the session only proved the login and
    // is closed. The login method is recorded before the reset, so it is in place when the
    // connection is made again.
    if (key->kind == ManagedKey::Kind::device) {
        closeSshSession(session);
        model->sshKeys().setLoginMethod(LoginMethod::deviceKey(), record->id);
        link.reset();
        QPointer<ServerConnection> guarded(&link);
        co_await guarded->connect(false);
        if (!self)
            co_return;
        self->m_done = key->name + tr(" is on ") + record->name + tr(". This device logs in with it.");
        self->m_working = false;
        Q_EMIT self->changed();
        co_return;
    }
    // Any other key keeps its session open for the key offer. m_loggedInWith is set before
    // afterLogin because skipNow may build its closing sentence from it, and m_working stays true
    // until afterLogin clears it.
    model->sshKeys().setLoginMethod(LoginMethod::key(key->fingerprint), record->id);
    self->m_loggedInWith = key->name;
    self->m_session = session;
    self->presetChosenKey();
    co_await self->afterLogin();
}

void ServerLoginModel::logInWithPassword(const QString &password)
{
    if (m_working)
        return;
    QPointer<ServerLoginModel> self(this);
    startTask("logging in with a password", [self, password](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->logInWithPasswordNow(password);
    });
}

QCoro::Task<void> ServerLoginModel::logInWithPasswordNow(QString typed)
{
    QPointer<ServerLoginModel> self(this);
    QPointer<AppModel> model(app());
    const auto record = server();
    if (!record || !model)
        co_return;
    m_working = true;
    setProblem(std::nullopt);
    // Read once before the first co_await, since the saved passwords can change meanwhile; the
    // error text and the decision to save below must match the password that was sent.
    const bool saved = usingSaved();
    QString password = typed;
    // With a saved password in use, the typed text is ignored.
    if (saved) {
        try {
            const auto record = model->passwords().read(serverID());
            password = record ? record->ssh : QString();
        } catch (const SavedPasswordProblem &) {
            // An unreadable saved password is sent as an empty one, which the server refuses.
            password.clear();
        }
    }
    std::shared_ptr<SshSession> session;
    std::exception_ptr failure;
    try {
        auto via = co_await relaySession();
        session = co_await openPasswordSession(password, *record, via);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !model)
        co_return;
    if (failure || !session) {
        bool refused = false;
        try {
            // Rethrowing is how the stored exception's type is found out; only an authentication
            // failure counts as a refusal, everything else is described as a connection error.
            std::rethrow_exception(failure ? failure : std::make_exception_ptr(CoreError::notConnected()));
        } catch (const CoreError &error) {
            refused = error.kind() == CoreError::Kind::authenticationFailed;
        } catch (...) {
            refused = false;
        }
        if (refused)
            self->setProblem(saved ? record->name + tr(" didn't accept the saved password. If it changed, type the current one.")
                                   : record->name + tr(" didn't accept that password."));
        else
            self->setProblem(describeConnectionError(failure, record->name));
        self->m_working = false;
        Q_EMIT self->changed();
        co_return;
    }
    // Saved only at this point, after the server has accepted it, so a mistyped password is not
    // stored.
    if (!saved && self->m_save)
        model->passwords().save(password, password, record->id);
    self->m_session = session;
    self->presetChosenKey();
    co_await self->afterLogin();
}

// Runs after key logins too, not just after password ones. With "ask" the session stays open and
// m_done stays empty, which makes offering() true until installKey or skip is called.
QCoro::Task<void> ServerLoginModel::afterLogin()
{
    QPointer<ServerLoginModel> self(this);
    switch (app()->sshKeys().afterPasswordLogin()) {
    case AfterPasswordLogin::ask:
        break;
    case AfterPasswordLogin::installDeviceKey:
        co_await installKeyNow();
        break;
    case AfterPasswordLogin::never:
        co_await skipNow();
        break;
    }
    if (!self)
        co_return;
    // Needed here because skipNow doesn't clear m_working, nor does installKeyNow when it returns
    // early for want of a key.
    self->m_working = false;
    Q_EMIT self->changed();
}

void ServerLoginModel::useDifferentPassword()
{
    m_useSaved = false;
    Q_EMIT changed();
}

void ServerLoginModel::installKey()
{
    QPointer<ServerLoginModel> self(this);
    startTask("installing a key", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->installKeyNow();
    });
}

QCoro::Task<void> ServerLoginModel::installKeyNow()
{
    QPointer<ServerLoginModel> self(this);
    QPointer<AppModel> model(app());
    const auto record = server();
    const auto key = model ? model->sshKeys().key(m_chosenKey) : std::nullopt;
    // The session is the precondition: after a successful install or a skip it is gone, and a
    // repeated call does nothing.
    if (!m_session || !key || !record)
        co_return;
    m_working = true;
    setProblem(std::nullopt);
    if (key->kind == ManagedKey::Kind::device)
        model->sshKeys().setLoginMethod(LoginMethod::deviceKey(), record->id);
    std::optional<AuthorizedKeyChange> change;
    std::exception_ptr failure;
    try {
        change = co_await model->connection(record->id).useKey(*key, m_session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // m_session is kept on failure, so the offer stays and the person can try again or skip.
    if (failure || !change) {
        self->setProblem(describeConnectionError(failure, record->name));
        self->m_working = false;
        Q_EMIT self->changed();
        co_return;
    }
    closeSshSession(self->m_session);
    self->m_session.reset();
    // A key that was there already changes nothing in the file, so the text differs. Otherwise a
    // key "work" gives "Added work to", the file, and the backup's name in brackets when there is
    // one.
    if (change->status == QStringLiteral("already_present"))
        self->m_done = key->name + tr(" was already in ") + change->file + tr(". This device logs in with it now.");
    else
        self->m_done = tr("Added ") + key->name + tr(" to ") + change->file
            + (change->backup ? tr(" (backup: ") + *change->backup + QLatin1Char(')') : QString()) + QLatin1Char('.');
    self->m_working = false;
    Q_EMIT self->changed();
}

void ServerLoginModel::skip()
{
    QPointer<ServerLoginModel> self(this);
    startTask("skipping the key offer", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->skipNow();
    });
}

QCoro::Task<void> ServerLoginModel::skipNow()
{
    QPointer<ServerLoginModel> self(this);
    QPointer<AppModel> model(app());
    const auto record = server();
    // Closed before the record is looked at, so the session doesn't stay open when the server's
    // record is gone.
    if (m_session) {
        closeSshSession(m_session);
        m_session.reset();
    }
    if (!record || !model)
        co_return;
    QPointer<ServerConnection> link(&model->connection(record->id));
    // The reset makes connect start afresh with the login method and saved password as they now
    // stand.
    link->reset();
    co_await link->connect(false);
    if (!self || !model)
        co_return;
    // The order matters: a login with a key is named first, even if a password is saved as well.
    // Only a password login goes on to ask whether the password was saved.
    if (self->m_loggedInWith != tr("the password"))
        self->m_done = tr("No key installed. This device logs in to ") + record->name + tr(" with ") + self->m_loggedInWith
            + QLatin1Char('.');
    else if (model->passwords().saved().contains(record->id))
        self->m_done = tr("No key installed. This device logs in to ") + record->name + tr(" with the saved password.");
    else
        self->m_done = tr("No key installed, and no password saved: this device will ask for the password again.");
    Q_EMIT self->changed();
}

// Can be called repeatedly, since the reset leaves nothing to close the second time.
void ServerLoginModel::closed()
{
    if (m_session) {
        closeSshSession(m_session);
        m_session.reset();
    }
}

void ServerLoginModel::setImporting(bool value)
{
    if (m_importing == value)
        return;
    m_importing = value;
    // Opening the import ends a copy, as copyKey ends an import, so at most one of the two sheets
    // is shown.
    if (value)
        m_copying.reset();
    Q_EMIT changed();
}

QString ServerLoginModel::copyingHolders() const
{
    if (!m_copying || !app())
        return {};
    const auto here = app()->sync().thisDeviceID();
    QStringList names;
    // Lists the other devices holding the private half, leaving this one out. Holders "work" and
    // "Home" give "Home, work", because the sort ignores case.
    for (const SyncDevice &device : app()->sync().devices())
        if (m_copying->privateOn.contains(device.id) && !device.isThisDevice && device.id != here)
            names << device.name;
    names.sort(Qt::CaseInsensitive);
    return names.join(QStringLiteral(", "));
}

// Looks only among the keys the last check found elsewhere; an unknown fingerprint does nothing.
// The key is stored by value, so it outlives the m_state that the next check replaces.
void ServerLoginModel::copyKey(const QString &fingerprint)
{
    for (const ManagedKey &key : std::as_const(m_state.check.elsewhere)) {
        if (key.fingerprint != fingerprint)
            continue;
        m_copying = key;
        m_importing = false;
        Q_EMIT changed();
        return;
    }
}

void ServerLoginModel::stopCopying()
{
    if (!m_copying)
        return;
    m_copying.reset();
    Q_EMIT changed();
}

void ServerLoginModel::keysHeldChanged()
{
    // The key being copied arrived (synced from the other device or imported here).
    if (!m_copying || !app() || !app()->sshKeys().held().contains(m_copying->fingerprint))
        return;
    // Cleared before the check, so a further heldChanged signal stops at the guard above and
    // doesn't start another check.
    m_copying.reset();
    Q_EMIT changed();
    check();
}

QString ServerLoginModel::importKey(const QString &privateText, const QString &passphrase, const QString &name)
{
    // Capturing by reference holds because imported runs the function before it returns; it also
    // tests app() first, so the lambda can use it directly.
    return imported([&] { app()->sshKeys().importKey(privateText, passphrase, name); });
}

QString ServerLoginModel::importKeyFile(const QUrl &file, const QString &passphrase, const QString &name)
{
    // toLocalFile gives an empty path for a URL that is not a local file.
    return imported([&] { app()->sshKeys().importKeyFile(file.toLocalFile(), passphrase, name); });
}

QString ServerLoginModel::imported(const std::function<void()> &import)
{
    if (!app())
        return {};
    try {
        import();
    } catch (const std::exception &error) {
        // The import sheet stays open on failure, so the person can correct the input next to the
        // returned sentence.
        return describeConnectionError(error);
    }
    setImporting(false);
    // The new key may be one the server accepts, which only another check can show.
    check();
    return {};
}
