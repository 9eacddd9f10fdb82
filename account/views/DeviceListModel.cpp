/*
 * Turns account sync's devices into row maps for QML and passes the page's remove and add requests
 * on as signals. The service arrives through setSync, called by the owner or at completion with
 * the app's own, and its devicesChanged is forwarded as changed so that bindings read the rows
 * again. No rows are cached.
 */
#include "account/views/DeviceListModel.h"

#include "account/DeviceList.h"
#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/Clock.h"
#include "servers/views/EngineApp.h"

DeviceListModel::DeviceListModel(QObject *parent) : QObject(parent) {}

void DeviceListModel::componentComplete()
{
    // A service set before completion stays in place of the app's.
    if (m_sync)
        return;
    if (AppModel *app = EngineApp::of(this))
        setSync(&app->sync());
}

void DeviceListModel::setSync(SyncService *sync)
{
    if (m_sync)
        disconnect(m_sync, nullptr, this, nullptr);
    m_sync = sync;
    if (m_sync)
        connect(m_sync, &SyncService::devicesChanged, this, &DeviceListModel::changed);
    Q_EMIT changed();
}

QVariantList DeviceListModel::rows() const
{
    if (!m_sync)
        return {};
    // One time for the whole list, so all details are measured from the same moment.
    const Date now = Clock::current().now();
    QVariantList out;
    for (const SyncDevice &d : DeviceList::sortedDevices(m_sync->devices()))
        out << QVariantMap{{QStringLiteral("id"), d.id},
                           {QStringLiteral("name"), d.name},
                           {QStringLiteral("symbol"), DeviceList::platformSymbol(d.platform)},
                           {QStringLiteral("platformName"), DeviceList::platformName(d.platform)},
                           {QStringLiteral("detail"), DeviceList::deviceDetail(d, m_sync->devicesSeen(), now)},
                           {QStringLiteral("thisDevice"), d.isThisDevice}};
    return out;
}

void DeviceListModel::remove(const QString &deviceID)
{
    if (!m_sync)
        return;
    // An id that is no longer listed, or is this device's, emits nothing.
    for (const SyncDevice &d : m_sync->devices())
        if (d.id == deviceID && !d.isThisDevice) {
            Q_EMIT removeDevice(deviceID);
            return;
        }
}

void DeviceListModel::add()
{
    Q_EMIT addDevice();
}
