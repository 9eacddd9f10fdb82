#include "app/model/DeviceReset.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/vault/VantleKeychain.h"
#include "connection/ServerConnection.h"
#include "forwards/ForwardRunner.h"
#include "tunnel/TunnelController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace {

// Removes a file or a folder with everything in it; whether it is gone.
bool removeItem(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

DeviceReset DeviceReset::standard()
{
    DeviceReset reset;
    reset.deleteKeychain = VantleKeychain::deleteAll;
    reset.keychainServices = VantleKeychain::services();
    reset.accessGroups = VantleKeychain::accessGroups();
    reset.folders = {AppPaths::appSupport()};
    reset.emptied = {AppPaths::caches(), AppPaths::privateTemp()};
    reset.defaultsDomains = {Defaults::shared().path()};
    reset.removeVPN = [](TunnelController &tunnel) -> QCoro::Task<void> {
        if (!tunnel.work().isIdle() || tunnel.phase() != TunnelController::Phase::off)
            co_await tunnel.apply(TunnelWork());
    };
    reset.quit = [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); };
    return reset;
}

QCoro::Task<void> DeviceReset::run(AppModel &model) const
{
    QPointer<AppModel> app(&model);
    // 1. Leave the account, or clear what leaving it would have cleared.
    if (app->sync().state() == SyncService::State::signedIn)
        co_await app->sync().signOut();
    else
        co_await app->eraseLocalData();
    if (!app)
        co_return;
    // 2. and 3. Stop the forwards, drop the connections.
    app->forwardRunner().stopAll();
    const auto connections = app->connections();
    for (ServerConnection *connection : connections)
        if (connection)
            connection->reset();
    // 4. The tunnel.
    if (removeVPN)
        co_await removeVPN(app->tunnel());
    // 5. to 9., then 10. at once: nothing else runs between the erase and the quit.
    erase();
    if (quit)
        quit();
}

void DeviceReset::erase() const
{
    for (const QString &service : keychainServices)
        for (const auto &group : accessGroups) {
            try {
                deleteKeychain(service, group);
            } catch (const std::exception &error) {
                // The next pair is still tried: the reset must not stop halfway.
                qCWarning(lcVault) << "reset: couldn't delete the keyring items of" << service << error.what();
            }
        }
    for (const QString &folder : folders)
        if (QFileInfo::exists(folder) && !removeItem(folder))
            qCWarning(lcStore) << "reset: couldn't remove" << folder;
    for (const QString &folder : emptied) {
        const QDir dir(folder);
        // A folder that can't be listed counts as empty.
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (!removeItem(dir.filePath(name)))
                qCWarning(lcStore) << "reset: couldn't remove" << dir.filePath(name);
    }
    for (const QString &domain : defaultsDomains) {
        if (domain == Defaults::shared().path())
            Defaults::shared().clear();
        QFile::remove(domain);
    }
    // Every change is written as it is made: nothing is left to flush.
}
