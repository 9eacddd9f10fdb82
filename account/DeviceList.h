#pragma once

// The account's devices as the account page lists them: their order (this device first, then by
// name), each platform's symbol and name, and the last-seen and added lines under a name.

#include "core/Date.h"
#include "core/sync/SyncDevice.h"
#include "servers/ManagedKey.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace DeviceList {

// This device first; then by name in plain string order (capitals before small letters, no
// locale); equal devices keep their order.
bool deviceSortsBefore(const SyncDevice &a, const SyncDevice &b);
QList<SyncDevice> sortedDevices(QList<SyncDevice> devices);

// The symbol of a device's platform ("desktopcomputer" for Linux and anything unknown).
QString platformSymbol(const QString &platform);
// The platform's display name: "Linux", "Windows", ...; "Device" for none; else capitalised.
QString platformName(const QString &platform);

// When the device was last seen: nothing for this device or before the dates were fetched;
// "Signed out" for a device without a date.
std::optional<QString> deviceSeenLine(const SyncDevice &device, const std::optional<DevicesSeen> &seen, const Date &now,
                                      const QTimeZone &zone = QTimeZone::systemTimeZone());
// "Added " and the day it joined; nothing when that is not recorded.
std::optional<QString> deviceAddedLine(const SyncDevice &device, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The line under a device's name: the seen and added lines that exist, joined by " · ".
QString deviceDetail(const SyncDevice &device, const std::optional<DevicesSeen> &seen, const Date &now,
                     const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace DeviceList
