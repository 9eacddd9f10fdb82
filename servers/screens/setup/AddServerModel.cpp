/*
 * Drives the add-server wizard by keeping the current step, the working flag and the problem
 * shown, while child step objects do each page's work. confirm() and cancelSide() turn the current
 * step into a coroutine, start() runs it as a task, and perform() turns its exception into the
 * problem text. A server's host key is fetched first, then confirmed by the person, then the login
 * check decides how to log in, and finishAdding() stores the record and moves to the last step.
 * Coroutines hold the wizard through a QPointer and call checkpoint() after waits, because close()
 * or destruction can come in between.
 */
#include "servers/screens/setup/AddServerModel.h"

#include "app/model/AppModel.h"
#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "connection/ConnectionRules.h"
#include "connection/ServerConnection.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/ssh/SshLogins.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "servers/screens/setup/RemoteLoginGuideModel.h"
#include "servers/screens/setup/ThisComputer.h"

#include <QMetaEnum>

// The wizard is still being constructed when the steps receive it, so their constructors must not
// rely on its other members.
AddServerModel::AddServerModel(QObject *parent)
    : QObject(parent),
      m_details(new AddServerDetails(this)),
      m_identity(new AddServerIdentityStep(this)),
      m_login(new AddServerLoginStep(*this)),
      m_deviceKey(new AddServerDeviceKeyStep(*this)),
      m_use(new AddServerUseStep(*this))
{
    // Comes after all five steps exist, since it connects to their signals. There is no app yet;
    // setApp() makes the connections that need one.
    wire();
}

AddServerModel::AddServerModel(AppModel &app, QString group, QObject *parent) : AddServerModel(parent)
{
    m_details->setGroup(group);
    setApp(&app);
}

// QObject deletes children only after this body has run, so close() can still reach the guide and
// the device key step. After an earlier close() it does nothing.
AddServerModel::~AddServerModel()
{
    close();
}

void AddServerModel::wire()
{
    // Every change that moves a toolbar button's title or state.
    for (auto signal : {&AddServerModel::stepChanged, &AddServerModel::workingChanged})
        connect(this, signal, this, &AddServerModel::toolbarChanged);
    // confirmTitle() and confirmEnabled() read the details, the check's result, the password and
    // the AI choice, so a change in one of these has to refresh the toolbar too.
    connect(m_details, &AddServerDetails::changed, this, &AddServerModel::toolbarChanged);
    connect(m_login, &AddServerLoginStep::loginStateChanged, this, &AddServerModel::toolbarChanged);
    connect(m_login, &AddServerLoginStep::passwordChanged, this, &AddServerModel::toolbarChanged);
    connect(m_use, &AddServerUseStep::withAIChanged, this, &AddServerModel::toolbarChanged);
    // The pages' texts name the server, and some follow the step shown.
    connect(m_details, &AddServerDetails::changed, m_login, &AddServerLoginStep::passwordChanged);
    connect(m_details, &AddServerDetails::changed, m_use, &AddServerUseStep::changed);
    connect(m_details, &AddServerDetails::changed, m_deviceKey, &AddServerDeviceKeyStep::changed);
    connect(this, &AddServerModel::stepChanged, m_login, &AddServerLoginStep::keyChoiceChanged);
    connect(this, &AddServerModel::stepChanged, m_deviceKey, &AddServerDeviceKeyStep::changed);
}

void AddServerModel::setApp(AppModel *app)
{
    // Setting the same app again must stop here, or the connections below would be made twice and
    // each signal passed on twice.
    if (app == m_app)
        return;
    m_app = app;
    m_details->setApp(app);
    if (app) {
        connect(&app->sshKeys(), &SshKeyLibrary::keysChanged, m_login, &AddServerLoginStep::keyChoiceChanged);
        connect(&app->sshKeys(), &SshKeyLibrary::heldChanged, m_login, &AddServerLoginStep::keyChoiceChanged);
        connect(&app->sshKeys(), &SshKeyLibrary::keysChanged, m_deviceKey, &AddServerDeviceKeyStep::changed);
        connect(&app->passwords(), &ServerPasswords::enabledChanged, m_login, &AddServerLoginStep::passwordChanged);
        connect(&app->deviceKeys().keyring(), &KeyringAccess::changed, m_login, &AddServerLoginStep::passwordChanged);
    }
    Q_EMIT appChanged();
    Q_EMIT m_login->keyChoiceChanged();
}

AppModel *AddServerModel::app() const
{
    return m_app;
}

QObject *AddServerModel::appObject() const
{
    return m_app;
}

QObject *AddServerModel::keyringObject() const
{
    return m_app ? &m_app->deviceKeys().keyring() : nullptr;
}

void AddServerModel::setAppObject(QObject *app)
{
    // An object that is not an AppModel casts to null, which leaves the wizard without an app;
    // checkpoint() then ends its work as cancelled.
    setApp(qobject_cast<AppModel *>(app));
}

// ---- State ----

void AddServerModel::setStep(Step step)
{
    m_step = step;
    Q_EMIT stepChanged();
}

QString AddServerModel::stepName() const
{
    // The name is the enumerator as written in the code, so Step::login gives "login". Renaming a
    // step changes what the views receive.
    return QString::fromLatin1(QMetaEnum::fromType<Step>().valueToKey(int(m_step)));
}

void AddServerModel::setWorking(bool value)
{
    if (value == m_working)
        return;
    m_working = value;
    Q_EMIT workingChanged();
}

void AddServerModel::setProblem(std::optional<QString> problem, bool refused)
{
    // Both values count: the same sentence with a different refused flag is still a change.
    if (problem == m_problem && refused == m_refused)
        return;
    m_problem = std::move(problem);
    m_refused = refused;
    Q_EMIT problemChanged();
}

void AddServerModel::appendProgress(const QString &line)
{
    m_progress << line;
    Q_EMIT progressChanged();
}

void AddServerModel::setShowingGuide(bool value)
{
    if (value == showingGuide())
        return;
    if (!value) {
        // The guide may be the caller here, through its closed signal or guideReady(), so it must
        // outlive this call. The pointer is cleared at once so that nothing here uses the guide
        // while it waits for deletion.
        m_guide->deleteLater();
        m_guide = nullptr;
    } else {
        // The guide is a child of the wizard and stops its checks when it goes, so its calls back
        // always find the wizard. The check is a plain call returning the task: a coroutine lambda
        // would keep reading its captures from the guide's copy of it.
        m_guide = new RemoteLoginGuideModel(
            m_details->trimmedHost(), m_details->user(), m_thisMac, [this] { return fetchIdentity(); },
            [this](HostIdentity identity) { guideReady(identity); }, this);
        // Connected before start(), so a guide that closes while starting is still heard.
        connect(m_guide, &RemoteLoginGuideModel::closed, this, [this] { setShowingGuide(false); });
        m_guide->start();
    }
    Q_EMIT showingGuideChanged();
}

std::optional<bool> AddServerModel::keysOnWindows() const
{
    // This computer is no Windows machine; another server's system shows in the greeting its SSH
    // server sent the login check, and is otherwise known only once Set Up ran.
    if (m_thisMac)
        return false;
    const LoginCheckState &checked = m_login->loginState();
    // While the check runs or after it failed there is no greeting to go by, and the empty result
    // means unknown, not "no".
    return checked.state == LoginCheckState::Case::done ? checked.check.windows : std::nullopt;
}

// ---- Running work ----

void AddServerModel::checkpoint(const QPointer<AddServerModel> &self)
{
    // The pointer is tested first because the other two tests read through it. Code that passed
    // may use the wizard and its app until its next wait.
    if (!self || self->m_closed || !self->m_app)
        throw TaskCancelled();
}

// Runs one piece of work with the working flag on and the previous problem cleared. Failures end
// here and are not passed on, so a caller that needs the outcome reads m_problem or m_refused
// afterwards.
QCoro::Task<void> AddServerModel::perform(std::function<QCoro::Task<void>()> work)
{
    QPointer<AddServerModel> self(this);
    setWorking(true);
    setProblem(std::nullopt, false);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (const TaskCancelled &) {
        // Cancelled or closed: nothing to show.
    } catch (...) {
        failure = std::current_exception();
    }
    // The wizard may have been destroyed during the wait, and everything below reads its members.
    if (!self)
        co_return;
    // A closed wizard shows no failure, but its working flag is still reset below.
    if (failure && !m_closed) {
        const QString trimmed = m_details->trimmedHost();
        bool refused = false;
        try {
            std::rethrow_exception(failure);
        } catch (const CoreError &error) {
            // Only a connection that was actively refused sets the flag; a timeout, for instance,
            // does not. addThisMac() opens the guide on it.
            refused = error.kind() == CoreError::Kind::connectionFailed
                && error.connectionKind() == CoreError::ConnectionKind::connectionRefused;
        } catch (const std::exception &error) {
            // Worded the same way below, without the help for a refused connection.
            qCInfo(lcServers, "adding a server failed: %s", qUtf8Printable(errorText(error)));
        }
        // A refused connection names the address and port tried, unless a relay stood between.
        const std::optional<quint16> port = m_details->viaID() ? std::nullopt : std::optional<quint16>(m_details->portNumber());
        // With the name left empty, the text speaks of the host as typed.
        const QString name = m_details->name().isEmpty() ? m_details->host() : m_details->name();
        setProblem(describeConnectionError(failure, name, trimmed, port), refused);
    }
    setWorking(false);
}

void AddServerModel::start(const char *what, std::function<QCoro::Task<void>()> work)
{
    QPointer<AddServerModel> self(this);
    const TaskHandle handle = startTask(what, [self, work](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->perform(work);
    });
    // m_runTask keeps the latest run only, while m_tasks keeps every handle for close(). Handles
    // are not taken out here when their task ends.
    m_runTask = handle;
    m_tasks << handle;
}

// Runs outside perform(), so a check neither turns on the working flag nor clears the problem. Its
// outcome shows through the login step's own state.
void AddServerModel::startCheck(const HostIdentity &identity)
{
    QPointer<AddServerLoginStep> login(m_login);
    m_tasks << startTask("checking which keys a new server takes", [login, identity](TaskHandle) -> QCoro::Task<void> {
        if (login)
            co_await login->checkLogin(identity);
    });
}

// ---- Operations ----

QCoro::Task<std::shared_ptr<SshSession>> AddServerModel::relaySession()
{
    QPointer<AddServerModel> self(this);
    checkpoint(self);
    // An empty session means the server is reached directly.
    if (!m_details->viaID())
        co_return std::shared_ptr<SshSession>{};
    // There is no wait between the checkpoint above and the connect call below, so the app can't
    // go away in that stretch.
    QPointer<AppModel> app = m_app;
    const QUuid via = *m_details->viaID();
    // A relay chain that runs in a circle would wait on itself: it is refused before connecting.
    const QList<QUuid> loop = ConnectionRules::relayLoop(via, [app](const QUuid &id) -> std::optional<QUuid> {
        // Follows the stored relay from server to server. One that is no longer stored, or has no
        // relay, ends the chain; A through B and B through A makes a loop.
        const auto s = app ? app->store().server(id) : std::nullopt;
        return s ? s->viaID : std::nullopt;
    });
    if (!loop.isEmpty()) {
        QStringList names;
        for (const auto &id : loop) {
            const auto s = app->store().server(id);
            names << (s ? s->name : tr("a removed server"));
        }
        throw RelayLoop(ServerConnection::relayLoopText(names));
    }
    auto session = co_await app->connect(via);
    checkpoint(self);
    co_return session;
}

QCoro::Task<HostIdentity> AddServerModel::fetchIdentity()
{
    QPointer<AddServerModel> self(this);
    // Address and port are copied before the first wait. After the relay connects, only locals are
    // used until the checkpoint, so a wizard destroyed meanwhile is not touched.
    const QString address = m_details->trimmedHost();
    const quint16 number = m_details->portNumber();
    auto via = co_await relaySession();
    // The local via keeps its share of the relay session for as long as the key is being fetched.
    const HostIdentity identity = co_await fetchHostKey(address, number, via);
    checkpoint(self);
    co_return identity;
}

QCoro::Task<void> AddServerModel::showIdentity()
{
    QPointer<AddServerModel> self(this);
    checkpoint(self);
    // A failed fetch throws past the two lines below, so the wizard stays on its step with the old
    // identity. fetchIdentity() ends with a checkpoint, which covers the use of members here.
    const HostIdentity identity = co_await fetchIdentity();
    m_identity->setIdentity(identity);
    setStep(Step::identity);
}

void AddServerModel::storeServer(const Server &server)
{
    // The server list is written at once; a failure to write is this run's failure.
    m_app->addServer(server);
    // Reached only when addServer() did not throw. After a failed write no added server is
    // recorded, so finishAdding() can be tried again.
    m_use->setAddedServer(server);
}

void AddServerModel::finishAdding(const HostIdentity &identity, const std::optional<QString> &keyFingerprint)
{
    // However often a finishing button is pressed, one record is stored.
    if (m_use->addedServer())
        return;
    const Server server = m_details->makeServer(identity);
    storeServer(server);
    // Without a fingerprint the server's login method is left as it is. The id comes from the same
    // record that was just stored, so the setting belongs to it.
    if (keyFingerprint)
        m_app->sshKeys().setLoginMethod(LoginMethod::key(*keyFingerprint), server.id);
    setStep(Step::use);
}

QCoro::Task<void> AddServerModel::addThisMac()
{
    QPointer<AddServerModel> self(this);
    const ThisComputer here = ThisComputer::current();
    m_details->setName(here.name);
    m_details->setHost(here.host);
    m_details->setPort(here.port);
    m_details->setUser(here.user);
    // Set before the work starts and not reset afterwards: from here on keysOnWindows() answers no
    // without looking at the check.
    m_thisMac = true;
    // Made apart from the co_await: g++ 12 destroys a temporary of a co_await expression twice,
    // which would drop the weak pointer's count below its holders.
    std::function<QCoro::Task<void>()> work = [self]() -> QCoro::Task<void> {
        checkpoint(self);
        co_await self->showIdentity();
    };
    co_await perform(std::move(work));
    // perform() has kept the exception, so the refusal is read from the flag. Other failures leave
    // just the problem text on the page.
    if (self && m_refused && !m_closed)
        setShowingGuide(true);
}

void AddServerModel::guideReady(const HostIdentity &identity)
{
    setShowingGuide(false);
    // The server has answered by now, so the refusal that opened the guide no longer holds.
    setProblem(std::nullopt, false);
    // A late answer is dropped once the person has left the details page, as it would otherwise
    // throw them back to the identity page.
    if (m_step != Step::details || m_closed)
        return;
    m_identity->setIdentity(identity);
    setStep(Step::identity);
}

// ---- The toolbar ----

QString AddServerModel::cancelTitle() const
{
    switch (m_step) {
    case Step::use:
        // The server is already stored at this step, so there is nothing to cancel; cancelSide()
        // does nothing here either.
        return {};
    case Step::installDeviceKey:
        return tr("Skip");
    default:
        return tr("Cancel");
    }
}

bool AddServerModel::cancelEnabled() const
{
    // Skip finishes the wizard's work: not while a run is going.
    return m_step != Step::installDeviceKey || !m_working;
}

// The titles follow the same order of cases as confirm(), and the two must change together. With
// no usable key, a server that takes passwords but no keys shows "Log In" and runs
// logInWithPasswordOnly(); if it takes keys as well, it shows "Install Key" and runs
// logInWithPassword().
QString AddServerModel::confirmTitle() const
{
    const LoginCheckState &login = m_login->loginState();
    switch (m_step) {
    case Step::details:
        return tr("Continue");
    case Step::identity:
        return tr("It Matches");
    case Step::login:
        switch (login.state) {
        case LoginCheckState::Case::checking:
        case LoginCheckState::Case::failed:
            return tr("Install Key");
        case LoginCheckState::Case::done:
            if (!login.check.usable.isEmpty())
                return tr("Log In");
            if (!login.check.takesPassword)
                return tr("Check Again");
            return login.check.takesKeys ? tr("Install Key") : tr("Log In");
        }
        return {};
    case Step::installDeviceKey:
        return tr("Install Key");
    case Step::use:
        return m_use->withAI() && !m_use->agentsUnavailableHere() ? tr("Continue to Set Up") : tr("Done");
    }
    return {};
}

bool AddServerModel::confirmEnabled() const
{
    const LoginCheckState &login = m_login->loginState();
    const bool typed = !m_login->password().isEmpty();
    switch (m_step) {
    case Step::details:
        return m_details->canContinue() && !m_working;
    case Step::identity:
    case Step::use:
        return true;
    case Step::installDeviceKey:
        return !m_working;
    case Step::login:
        switch (login.state) {
        case LoginCheckState::Case::checking:
            // confirm() has no branch for a running check and would go on to logInWithPassword(),
            // so the button must stay off until the result is in.
            return false;
        case LoginCheckState::Case::failed:
            // A failed check tells nothing about the keys the server takes, which leaves the typed
            // password as the way in.
            return typed && !m_working;
        case LoginCheckState::Case::done:
            // Neither logging in with a usable key nor checking again needs a password, so an
            // empty field doesn't matter here.
            if (!login.check.usable.isEmpty() || !login.check.takesPassword)
                return !m_working;
            return typed && !m_working;
        }
    }
    return false;
}

// ---- The view's actions ----

void AddServerModel::confirm()
{
    // Tested here as well, so a call that doesn't come through the button obeys the same rules.
    if (!confirmEnabled() || !m_app)
        return;
    QPointer<AddServerModel> self(this);
    QPointer<AddServerLoginStep> login(m_login);
    switch (m_step) {
    case Step::details:
        start("fetching a new server's identity", [self]() -> QCoro::Task<void> {
            checkpoint(self);
            co_await self->showIdentity();
        });
        return;
    case Step::identity:
        setStep(Step::login);
        // showIdentity() and guideReady() set the identity before they move to this step, so it
        // can be dereferenced.
        startCheck(*m_identity->identity());
        return;
    case Step::login: {
        const HostIdentity identity = *m_identity->identity();
        const LoginCheckState &state = m_login->loginState();
        if (state.state == LoginCheckState::Case::done) {
            const LoginCheck &check = state.check;
            if (!check.usable.isEmpty()) {
                // The button takes the first usable key; logInWith() is the way to pick another.
                const ManagedKey key = check.usable.first();
                start("logging in to a new server", [self, login, key, identity]() -> QCoro::Task<void> {
                    checkpoint(self);
                    co_await login->logInWithKey(key, identity);
                });
                return;
            }
            if (!check.takesPassword) {
                startCheck(identity);
                return;
            }
            if (!check.takesKeys) {
                start("logging in to a new server", [self, login, identity]() -> QCoro::Task<void> {
                    checkpoint(self);
                    co_await login->logInWithPasswordOnly(identity);
                });
                return;
            }
        }
        // Reached after a failed check, and after a finished one where no key works yet but the
        // server takes both passwords and keys.
        start("installing a key on a new server", [self, login, identity]() -> QCoro::Task<void> {
            checkpoint(self);
            co_await login->logInWithPassword(identity);
        });
        return;
    }
    case Step::installDeviceKey: {
        const HostIdentity identity = *m_identity->identity();
        // Neither value is tested, so the identity and the key that logged in must both be set
        // before the wizard moves to this step.
        const ManagedKey key = *m_deviceKey->keyThatLoggedIn();
        QPointer<AddServerDeviceKeyStep> deviceKey(m_deviceKey);
        start("installing this device's key", [self, deviceKey, identity, key]() -> QCoro::Task<void> {
            checkpoint(self);
            // True installs the key; the skip in cancelSide() makes the same call with false, so
            // both ways out share finish().
            co_await deviceKey->finish(identity, key, true);
        });
        return;
    }
    case Step::use:
        if (const auto &added = m_use->addedServer())
            m_use->finishUse(added->id);
        return;
    }
}

void AddServerModel::cancelSide()
{
    if (!cancelEnabled())
        return;
    // Skipping doesn't close the wizard: the login already worked, and finish() takes it from
    // there without the key.
    if (m_step == Step::installDeviceKey) {
        QPointer<AddServerModel> self(this);
        QPointer<AddServerDeviceKeyStep> deviceKey(m_deviceKey);
        const HostIdentity identity = *m_identity->identity();
        const ManagedKey key = *m_deviceKey->keyThatLoggedIn();
        start("skipping this device's key", [self, deviceKey, identity, key]() -> QCoro::Task<void> {
            checkpoint(self);
            co_await deviceKey->finish(identity, key, false);
        });
        return;
    }
    if (m_step == Step::use)
        return;
    // Closed before the signal, so the tasks are already cancelled when listeners react to the
    // end.
    close();
    Q_EMIT finished();
}

void AddServerModel::addThisMacNow()
{
    QPointer<AddServerModel> self(this);
    // Uses startTask() directly because addThisMac() calls perform() itself; going through start()
    // would nest one perform() in another.
    m_tasks << startTask("adding this computer", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->addThisMac();
    });
}

void AddServerModel::showGuide()
{
    setShowingGuide(true);
}

void AddServerModel::logInWith(const QString &fingerprint)
{
    const LoginCheckState &state = m_login->loginState();
    if (m_step != Step::login || m_working || state.state != LoginCheckState::Case::done)
        return;
    // A fingerprint that is not among the usable keys does nothing. The matching key is copied
    // into the task, since a new check may replace the list while the login runs.
    for (const auto &key : state.check.usable) {
        if (key.fingerprint != fingerprint)
            continue;
        QPointer<AddServerModel> self(this);
        QPointer<AddServerLoginStep> login(m_login);
        const HostIdentity identity = *m_identity->identity();
        start("logging in to a new server", [self, login, key, identity]() -> QCoro::Task<void> {
            checkpoint(self);
            co_await login->logInWithKey(key, identity);
        });
        return;
    }
}

// Doesn't look at the check's result, so it also works after a failed check. No password is handed
// over, as the key is said to be on the server.
void AddServerModel::keyIsAlreadyInstalled()
{
    if (m_step != Step::login || m_working)
        return;
    QPointer<AddServerModel> self(this);
    QPointer<AddServerLoginStep> login(m_login);
    const HostIdentity identity = *m_identity->identity();
    start("logging in to a new server", [self, login, identity]() -> QCoro::Task<void> {
        checkpoint(self);
        co_await login->addWithKeyLogin(identity, std::nullopt);
    });
}

void AddServerModel::checkAgain()
{
    if (m_step == Step::login)
        startCheck(*m_identity->identity());
}

void AddServerModel::keyArrived()
{
    // A new key can change which keys the server accepts, so the earlier result no longer holds.
    if (m_step == Step::login)
        startCheck(*m_identity->identity());
}

void AddServerModel::close()
{
    if (m_closed)
        return;
    // Set before the tasks are cancelled, so a coroutine that resumes because of it fails its next
    // checkpoint. Nothing here clears it again, so a closed wizard stays closed.
    m_closed = true;
    for (const TaskHandle &task : std::as_const(m_tasks))
        task.cancel();
    if (m_guide)
        m_guide->cancel();
    m_deviceKey->dropSession();
}
