// The device settings' rules over a real app model: stored choices and their defaults, the
// recent-chats count, the appearance footer, this app's lines and the servers the device is
// registered with.

#include "../model/AppModelFixture.h"

#include "app/window/DeviceSettings.h"

#include <QSignalSpy>

namespace app_model_test {
namespace {

// Checks a fresh DeviceSettings in both directions: a value put straight into the store is read
// back through a getter, and a value given to a setter is looked up in the store. The two sides
// are compared separately because what is shown can differ from what is stored. The last test also
// needs an app model, which it starts and hands over with setApp before it saves servers and
// connects them, since the registered names follow from those connections.
class DeviceSettingsTest : public AppModelTest {
protected:
    // Made once the test's settings are the shared ones: it follows their changes.
    std::unique_ptr<DeviceSettings> made;
    DeviceSettings &settings() { return *made; }
    void SetUp() override
    {
        AppModelTest::SetUp();
        made = std::make_unique<DeviceSettings>();
    }
};

TEST_F(DeviceSettingsTest, StoredChoicesReadTheirDefaultsUnlessTheyNameACase)
{
    // Numbers are turned into text so one expected column serves every getter. Matching is exact:
    // "Large" is not "large" or any other case, so it reads as "standard", and a number where text
    // belongs reads as the default too. Counts are held to 1 through 8, so 0 shows as 1 and 20 as
    // 8.
    const struct {
        const char *key;
        QJsonValue stored;
        std::function<QString()> shown;
        const char *expected;
    } cases[] = {
        {"sidebar.size", QJsonValue(), [&] { return settings().sidebarSize(); }, "system"},
        {"sidebar.size", QStringLiteral("huge"), [&] { return settings().sidebarSize(); }, "system"},
        {"sidebar.size", QStringLiteral("large"), [&] { return settings().sidebarSize(); }, "large"},
        {"chat.textSize", QStringLiteral("Large"), [&] { return settings().chatText(); }, "standard"},
        {"chat.textSize", QStringLiteral("extraLarge"), [&] { return settings().chatText(); }, "extraLarge"},
        {"chatIcons", QStringLiteral("bubbles"), [&] { return settings().chatIcons(); }, "wrens"},
        {"chatIcons", QStringLiteral("plain"), [&] { return settings().chatIcons(); }, "plain"},
        {"files.openFromReplies", 3, [&] { return settings().replyFiles(); }, "beside"},
        {"files.openFromReplies", QStringLiteral("showInFiles"), [&] { return settings().replyFiles(); }, "showInFiles"},
        {"sidebar.recentCount", 0, [&] { return QString::number(settings().chatsShown()); }, "1"},
        {"sidebar.recentCount", 20, [&] { return QString::number(settings().chatsShown()); }, "8"},
        {"sidebar.recentCount", QJsonValue(), [&] { return QString::number(settings().chatsShown()); }, "4"},
        {"sidebar.recentChats", QJsonValue(), [&] { return QString::number(settings().recentChats()); }, "1"},
    };
    for (const auto &c : cases) {
        // A null in the table means nothing is stored, and is passed on as undefined to say so. It
        // matters because rows share keys: the absent count follows the row that stored 20, and
        // would still show 8 instead of 4 if that value stayed behind.
        defaults.setValue(QString::fromLatin1(c.key), c.stored.isNull() ? QJsonValue(QJsonValue::Undefined) : c.stored);
        EXPECT_EQ(c.shown(), QString::fromLatin1(c.expected)) << c.key << " " << c.stored.toVariant().toString().toStdString();
    }
    // Showing a clamped count leaves the stored one alone.
    defaults.setDouble(QStringLiteral("sidebar.recentCount"), 20);
    EXPECT_EQ(settings().chatsShown(), 8);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("sidebar.recentCount")), 20);
}

TEST_F(DeviceSettingsTest, ChoicesAreWrittenAtOnceAndUnknownOnesAreRefused)
{
    QSignalSpy changed(made.get(), &DeviceSettings::changed);
    settings().setSidebarSize(QStringLiteral("medium"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("sidebar.size")), QStringLiteral("medium"));
    // A refused choice leaves the last accepted one in place; it does not fall back to the default
    // "system".
    settings().setSidebarSize(QStringLiteral("enormous"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("sidebar.size")), QStringLiteral("medium"));
    settings().setReplyFiles(QStringLiteral("open"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("files.openFromReplies")), QStringLiteral("open"));
    // Unlike reading, writing clamps what is stored: 12 goes into the store as 8.
    settings().setChatsShown(12);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("sidebar.recentCount")), 8);
    // Three setters were accepted, so at least three signals are due. The bound is a minimum,
    // which leaves room for extra ones.
    EXPECT_GE(changed.count(), 3);

    // Bubbles change the footer's first sentence at once.
    const QString recent = QStringLiteral(
        " Recent chats: the chats you've been in lately, and any that need you, at the top of the list.");
    // Nothing has set the icons yet, so the footer starts with the wording for "wrens". The recent
    // chats sentence is the same for both looks.
    EXPECT_EQ(settings().appearanceFooter(),
              QStringLiteral("Each chat has a wren in its server's color, showing what it's doing. Choose its look from the "
                             "chat's menu.")
                  + recent);
    settings().setChatIcons(QStringLiteral("plain"));
    EXPECT_EQ(settings().appearanceFooter(), QStringLiteral("Each chat has a chat bubble in its server's color.") + recent);
}

TEST_F(DeviceSettingsTest, ThisAppsLinesAndTheServersThatAcceptedThisDevice)
{
    // The caption is asked for while the variable is set, and only its start is compared. The
    // variable belongs to the whole process, so it is removed again for the tests that follow.
    qputenv("VANTLE_BUNDLE_ID", "org.example.Tried");
    EXPECT_TRUE(DeviceSettings::versionCaption().startsWith(QStringLiteral("org.example.Tried \u00B7 Vantle Daemon ")))
        << DeviceSettings::versionCaption().toStdString();
    qunsetenv("VANTLE_BUNDLE_ID");
    EXPECT_EQ(DeviceSettings::channelName(std::nullopt), QString()); // no "From" row
    EXPECT_EQ(DeviceSettings::channelName(AppChannel::development), QStringLiteral("Development build"));

    start();
    settings().setApp(app.get());
    EXPECT_EQ(settings().registeredWith(), QStringLiteral("None yet"));
    const Server a = add(QStringLiteral("Alpha"));
    add(QStringLiteral("Beta"));
    const Server c = add(QStringLiteral("Gamma"));
    EXPECT_EQ(settings().registeredWith(), QStringLiteral("None yet")); // saved, never registered
    // Watching starts after the servers are saved, so only signals from the connections below are
    // counted.
    QSignalSpy registered(made.get(), &DeviceSettings::registeredChanged);
    // Gamma connects before Alpha on purpose: names in order of connection would read "Gamma,
    // Alpha". Beta never connects and must stay out.
    connected(c);
    connected(a);
    settle();
    EXPECT_GE(registered.count(), 2);
    EXPECT_EQ(settings().registeredWith(), QStringLiteral("Alpha, Gamma")); // in list order
    EXPECT_FALSE(settings().approvalDeviceID().isEmpty());
    // The key differs by device, so only the algorithm name and the space after it are compared.
    EXPECT_TRUE(settings().deviceKeyLine().startsWith(QStringLiteral("ecdsa-sha2-nistp256 ")));
}

} // namespace
} // namespace app_model_test
