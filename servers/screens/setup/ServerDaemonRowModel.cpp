/*
 * Compares the daemon version from the connection's hello with the one the app carries, and runs
 * the update when asked. The row has two faces: no daemon, where setUp() passes the server's
 * record to the app model, and connected, where version() and updateTitle() apply. Both the
 * offered version and the installed files follow m_folder, or the app's own folder when none is
 * set.
 */
#include "servers/screens/setup/ServerDaemonRowModel.h"

#include "app/model/AppModel.h"
#include "connection/ServerConnection.h"
#include "connection/wire/Versions.h"
#include "servers/BundledDaemon.h"
#include "servers/ServerStore.h"

ServerDaemonRowModel::ServerDaemonRowModel(QObject *parent) : ServerSettingsSection(parent) {}

std::optional<QString> ServerDaemonRowModel::updateTitleFor(const QString &running, const std::optional<QString> &carried)
{
    // Nothing is offered for an equal or newer daemon: 1.5 running with 1.5 carried gives none,
    // while 1.4 running gives "Update to 1.5".
    if (!carried || versionAtLeast(running, *carried))
        return std::nullopt;
    return tr("Update to ") + *carried;
}

bool ServerDaemonRowModel::shown() const
{
    const ServerConnection *link = connection();
    if (!link)
        return false;
    return link->state().is(ServerConnection::State::Kind::noDaemon)
        || (link->state().is(ServerConnection::State::Kind::connected) && link->hello());
}

bool ServerDaemonRowModel::notInstalled() const
{
    const ServerConnection *link = connection();
    return link && link->state().is(ServerConnection::State::Kind::noDaemon);
}

QString ServerDaemonRowModel::version() const
{
    const ServerConnection *link = connection();
    // shown() comes first because it is false without a connection; only then may the link be
    // dereferenced.
    if (!shown() || notInstalled() || !link->hello())
        return {};
    return link->hello()->daemon.version;
}

std::optional<QString> ServerDaemonRowModel::carriedVersion() const
{
    // Must pick the same source as runUpdate(), or the button would name a version other than the
    // one it installs.
    return m_folder ? BundledDaemon::versionIn(*m_folder) : BundledDaemon::bundledVersion();
}

QString ServerDaemonRowModel::updateTitle() const
{
    if (!shown() || notInstalled())
        return {};
    return updateTitleFor(version(), carriedVersion()).value_or(QString());
}

void ServerDaemonRowModel::setCarriedFolder(const QString &folder)
{
    m_folder = folder;
    Q_EMIT changed();
}

void ServerDaemonRowModel::setUp()
{
    if (auto record = server(); record && app())
        app()->setSetUpRequest(record);
}

void ServerDaemonRowModel::update()
{
    // Only an early exit: the flag is set in runUpdate(), which checks it again because it is
    // public and can be called directly.
    if (m_updating)
        return;
    run("updating a server's daemon", [](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *row = qobject_cast<ServerDaemonRowModel *>(self.data()))
            co_await row->runUpdate();
    });
}

QCoro::Task<void> ServerDaemonRowModel::runUpdate()
{
    ServerConnection *link = connection();
    if (!link || m_updating)
        co_return;
    QPointer<ServerDaemonRowModel> self(this);
    m_updating = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await link->updateDaemon(m_folder.value_or(BundledDaemon::mainFolder()));
    } catch (...) {
        failure = std::current_exception();
    }
    // The row may have been destroyed during the update; its members are out of reach then.
    if (!self)
        co_return;
    // Problem and flag change together before one signal, so the view never sees a finished update
    // with an outdated problem.
    m_problem = failure ? std::optional(describe(failure)) : std::nullopt;
    m_updating = false;
    Q_EMIT changed();
}
