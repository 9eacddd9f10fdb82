/*
 * Shows, copies and forgets one server's saved password, keeping a shown record in m_revealed.
 * show() and copyNow() both get the record from fetch(), which turns a SavedPasswordProblem into
 * m_revealProblem and an empty answer. setRevealed() and setCopied() change a state together with
 * the timer that ends it, so state should be changed through them and not directly. toggleShown()
 * and copy() run the two coroutines as tasks.
 */
#include "servers/screens/pages/SavedPasswordSection.h"

#include "app/model/AppModel.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/access/ServerPasswords.h"

SavedPasswordSection::SavedPasswordSection(QObject *parent) : ServerSettingsSection(parent) {}

SavedPasswordSection::~SavedPasswordSection()
{
    // Pending timers end with the section; their callbacks also check a QPointer before touching
    // it.
    m_hide.cancel();
    m_copiedEnd.cancel();
}

void SavedPasswordSection::bound()
{
    connect(&app()->passwords(), &ServerPasswords::savedChanged, this, &SavedPasswordSection::changed);
    connect(connection(), &ServerConnection::loginChanged, this, &SavedPasswordSection::changed);
    // Each binding starts hidden, so a password shown earlier can't stay on view under the newly
    // bound server.
    setRevealed(std::nullopt);
}

bool SavedPasswordSection::saved() const
{
    return app() && app()->passwords().saved().contains(serverID());
}

QString SavedPasswordSection::passwordLabel() const
{
    return sudoShown() ? tr("SSH password") : tr("Password");
}

QString SavedPasswordSection::passwordValue() const
{
    // The fixed number of bullets says nothing about the password's real length.
    if (!m_revealed)
        return QString(8, QChar(0x2022));
    return m_revealed->ssh.isEmpty() ? tr("Not saved") : m_revealed->ssh;
}

bool SavedPasswordSection::sudoShown() const
{
    // The two are compared even when one is empty: a record with only a sudo password shows both
    // rows, with "Not saved" as the SSH password.
    return m_revealed && m_revealed->ssh != m_revealed->sudo;
}

QString SavedPasswordSection::sudoValue() const
{
    return m_revealed ? m_revealed->sudo : QString();
}

QString SavedPasswordSection::footer() const
{
    if (!saved())
        return {};
    ServerConnection *link = connection();
    // Only a login known to have used the key brings the advice to turn off password login;
    // without a connection or a login the general text is shown.
    if (link && link->login() && link->login()->kind == ServerConnection::Login::Kind::key)
        return tr("Password saved. Turn off password login on this server when you're ready: this device logs in with its key.");
    return tr(
        "Used to log in until this device's key is installed, and for setup. It's kept in the desktop keyring on this computer.");
}

QString SavedPasswordSection::forgetTitle() const
{
    return tr("Forget the saved password for ") + serverName() + QLatin1Char('?');
}

void SavedPasswordSection::setRevealed(std::optional<SavedPassword> value)
{
    // The old timer has to go first. Shown at 0 s, hidden at 10 s and shown again at 30 s, a
    // password stays until 90 s; the first timer would have hidden it at 60 s.
    m_hide.cancel();
    m_revealed = std::move(value);
    if (m_revealed) {
        // A shown password never stays in the clear for more than a minute.
        QPointer<SavedPasswordSection> self(this);
        // The callback comes back through this method with no value, which sets no new timer.
        Clock &clock = Clock::current();
        m_hide = ClockTimer(clock, clock.schedule(shownFor, [self] {
            if (self)
                self->setRevealed(std::nullopt);
        }));
    }
    Q_EMIT changed();
}

void SavedPasswordSection::setCopied(bool value)
{
    // Copying again restarts the time: copies at 0 s and 1.5 s leave the mark up until 3.5 s.
    m_copiedEnd.cancel();
    m_copied = value;
    if (value) {
        QPointer<SavedPasswordSection> self(this);
        Clock &clock = Clock::current();
        m_copiedEnd = ClockTimer(clock, clock.schedule(copiedFor, [self] {
            if (self)
                self->setCopied(false);
        }));
    }
    Q_EMIT changed();
}

QCoro::Task<std::optional<SavedPassword>> SavedPasswordSection::fetch()
{
    // Cleared before the new attempt, so an old message doesn't stand beside it.
    m_revealProblem.reset();
    Q_EMIT changed();
    QPointer<SavedPasswordSection> self(this);
    QPointer<AppModel> model(app());
    const QUuid id = serverID();
    const QString name = serverName();
    if (!model)
        co_return std::nullopt;
    // Only SavedPasswordProblem is turned into a message; another exception passes on to the
    // awaiting coroutine.
    try {
        auto record = co_await model->passwords().reveal(id, name);
        co_return record;
    } catch (const SavedPasswordProblem &problem) {
        if (self) {
            self->m_revealProblem = problem.message();
            Q_EMIT self->changed();
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> SavedPasswordSection::show()
{
    if (m_revealed) {
        setRevealed(std::nullopt);
        co_return;
    }
    QPointer<SavedPasswordSection> self(this);
    auto record = co_await fetch();
    // After a failed fetch the record is empty, and this call leaves the section hidden.
    if (self)
        self->setRevealed(std::move(record));
}

QCoro::Task<void> SavedPasswordSection::copyNow()
{
    QPointer<SavedPasswordSection> self(this);
    const auto record = co_await fetch();
    if (!self || !record)
        co_return;
    // The copied secret doesn't pass through m_revealed, so copying doesn't show it on the page.
    Q_EMIT self->copyRequested(record->ssh.isEmpty() ? record->sudo : record->ssh);
    self->setCopied(true);
}

void SavedPasswordSection::toggleShown()
{
    QPointer<SavedPasswordSection> self(this);
    startTask("showing a saved password", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->show();
    });
}

void SavedPasswordSection::copy()
{
    QPointer<SavedPasswordSection> self(this);
    startTask("copying a saved password", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->copyNow();
    });
}

void SavedPasswordSection::forget()
{
    // Hidden first, so a forgotten password doesn't stay on the screen until its timer ends.
    setRevealed(std::nullopt);
    if (app())
        app()->passwords().forget(serverID());
}
