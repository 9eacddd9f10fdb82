// The account's device list: its order, the platforms' symbols and names, and the lines under a
// device's name.

#include "account/DeviceList.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace device_list_test {

using namespace DeviceList;

namespace {

SyncDevice listed(const char *id, const QString &name, bool here = false, qint64 added = 0, const char *platform = "linux")
{
    SyncDevice d;
    d.id = QString::fromLatin1(id);
    d.name = name;
    d.isThisDevice = here;
    d.added = added;
    d.platform = QString::fromLatin1(platform);
    return d;
}

QStringList deviceIDs(const QList<SyncDevice> &devices)
{
    QStringList out;
    for (const SyncDevice &d : devices)
        out << d.id;
    return out;
}

Date moment(const char *iso)
{
    return Date::fromQDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

} // namespace

TEST(DeviceList, ThisDeviceFirstThenNamesInPlainOrder)
{
    const QList<SyncDevice> devices = {
        listed("a", QStringLiteral("alpha")),
        listed("z", QStringLiteral("zulu"), true), // sorts last by name, listed first
        listed("b", QStringLiteral("Beta")),
        listed("t1", QStringLiteral("Twin")),
        listed("e", QStringLiteral("\u00C9cole")),   // É (composed) sorts after every ASCII letter
        listed("e2", QStringLiteral("E\u0301cole")), // the same name decomposed: equal after normalising
        listed("t2", QStringLiteral("Twin")),
        listed("x", QString::fromUcs4(U"\U0001F600 smile")), // beyond the basic plane: after U+FFxx
        listed("f", QStringLiteral("\uFF21 wide")),
    };
    EXPECT_EQ(deviceIDs(sortedDevices(devices)), (QStringList{"z", "b", "t1", "t2", "a", "e", "e2", "f", "x"}));
}

TEST(DeviceList, PlatformsHaveASymbolAndAName)
{
    const struct {
        const char *platform;
        const char *symbol;
        const char *name;
    } cases[] = {
        {"macos", "laptopcomputer", "Mac"},
        {"ios", "iphone", "iPhone"},
        {"windows", "pc", "Windows"},
        {"android", "smartphone", "Android"},
        {"linux", "desktopcomputer", "Linux"},
        {"", "desktopcomputer", "Device"},
        {"chromeos", "desktopcomputer", "Chromeos"},
        {"Linux", "desktopcomputer", "Linux"}, // not the table's "linux": capitalised, same letters
        {"MACOS", "desktopcomputer", "Macos"},
        {"free bsd", "desktopcomputer", "Free Bsd"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platformSymbol(QString::fromLatin1(c.platform)), QString::fromLatin1(c.symbol)) << c.platform;
        EXPECT_EQ(platformName(QString::fromLatin1(c.platform)), QString::fromLatin1(c.name)) << c.platform;
    }
}

TEST(DeviceList, SeenAndAddedLinesUnderTheName)
{
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    const Date now = moment("2026-12-19T12:00:00Z");
    const qint64 added = moment("2026-03-04T10:00:00Z").toQDateTime().toSecsSinceEpoch();
    const SyncDevice here = listed("h", QStringLiteral("desk"), true, added);
    const SyncDevice other = listed("o", QStringLiteral("laptop"), false, added);
    const SyncDevice bare = listed("b", QStringLiteral("old"), false, 0);

    // Before the dates were fetched: only the added date.
    EXPECT_EQ(deviceDetail(other, std::nullopt, now, utc), QStringLiteral("Added 4 Mar 2026"));
    EXPECT_EQ(deviceDetail(bare, std::nullopt, now, utc), QString()); // the name alone

    const DevicesSeen seen{{QStringLiteral("o"), moment("2026-12-18T20:00:00Z")}, {QStringLiteral("h"), now}};
    EXPECT_EQ(deviceDetail(other, seen, now, utc), QStringLiteral("Seen yesterday \u00B7 Added 4 Mar 2026"));
    EXPECT_EQ(deviceDetail(bare, seen, now, utc), QStringLiteral("Signed out"));
    EXPECT_EQ(deviceDetail(bare, DevicesSeen{}, now, utc), QStringLiteral("Signed out"));
    // This device never shows when it was seen.
    EXPECT_EQ(deviceDetail(here, seen, now, utc), QStringLiteral("Added 4 Mar 2026"));
}

} // namespace device_list_test
