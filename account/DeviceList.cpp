/*
 * Turns device records into a list order and display text, keeping no state between calls.
 * sortedDevices rests on deviceSortsBefore, while deviceDetail joins what deviceSeenLine and
 * deviceAddedLine return, either of which may be absent. The wording of a last-seen date comes
 * from deviceSeenText, which the account code shares. Time and zone are passed in, so the results
 * do not depend on the system clock.
 */
#include "account/DeviceList.h"

#include "account/JoinCounts.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace DeviceList {

bool deviceSortsBefore(const SyncDevice &a, const SyncDevice &b)
{
    if (a.isThisDevice != b.isThisDevice)
        return a.isThisDevice;
    // By Unicode scalar values after canonical composition (UTF-16 units would put characters
    // beyond the basic plane before U+E000–U+FFFF).
    const auto scalars = [](const QString &name) { return name.normalized(QString::NormalizationForm_C).toUcs4(); };
    const QList<uint> x = scalars(a.name);
    const QList<uint> y = scalars(b.name);
    // Strictly less, so equal names give false both ways, as std::stable_sort requires.
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QList<SyncDevice> sortedDevices(QList<SyncDevice> devices)
{
    std::stable_sort(devices.begin(), devices.end(), deviceSortsBefore);
    return devices;
}

QString platformSymbol(const QString &platform)
{
    // Platform names match exactly, case included: "macOS" would fall through to the desktop
    // symbol.
    if (platform == QLatin1String("macos"))
        return QStringLiteral("laptopcomputer");
    if (platform == QLatin1String("ios"))
        return QStringLiteral("iphone");
    if (platform == QLatin1String("windows"))
        return QStringLiteral("pc");
    if (platform == QLatin1String("android"))
        return QStringLiteral("smartphone");
    return QStringLiteral("desktopcomputer");
}

QString platformName(const QString &platform)
{
    static const QList<std::pair<QLatin1String, const char *>> names = {
        {QLatin1String("macos"), "Mac"},       {QLatin1String("ios"), "iPhone"},  {QLatin1String("windows"), "Windows"},
        {QLatin1String("android"), "Android"}, {QLatin1String("linux"), "Linux"},
    };
    for (const auto &[raw, name] : names)
        if (platform == raw)
            return QString::fromLatin1(name);
    if (platform.isEmpty())
        return QStringLiteral("Device");
    // Capitalises the first letter of each run of letters and digits. "FREE-bsd 2x" becomes
    // "Free-Bsd 2x": the hyphen starts a new run, while the 2 uses up the start of its own, so the
    // x stays small.
    QString out = platform.toLower();
    bool start = true;
    for (QChar &c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = !c.isLetterOrNumber();
    }
    return out;
}

std::optional<QString> deviceSeenLine(const SyncDevice &device, const std::optional<DevicesSeen> &seen, const Date &now,
                                      const QTimeZone &zone)
{
    if (device.isThisDevice || !seen)
        return std::nullopt;
    const auto at = seen->constFind(device.id);
    if (at == seen->constEnd())
        return QCoreApplication::translate("DeviceList", "Signed out");
    return deviceSeenText(*at, now, zone);
}

std::optional<QString> deviceAddedLine(const SyncDevice &device, const QTimeZone &zone)
{
    if (device.added == 0)
        return std::nullopt;
    // The zone decides the day: 23:00 UTC already counts as the next day two hours further east.
    const QDate day = QDateTime::fromSecsSinceEpoch(device.added, zone).date();
    return QCoreApplication::translate("DeviceList", "Added %1").arg(QLocale().toString(day, QStringLiteral("d MMM yyyy")));
}

QString deviceDetail(const SyncDevice &device, const std::optional<DevicesSeen> &seen, const Date &now, const QTimeZone &zone)
{
    QStringList parts;
    if (auto line = deviceSeenLine(device, seen, now, zone))
        parts << *line;
    if (auto line = deviceAddedLine(device, zone))
        parts << *line;
    // With neither line present the result is an empty string.
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace DeviceList
