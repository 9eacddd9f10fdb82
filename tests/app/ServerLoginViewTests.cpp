// The Log In sheet's keys held on other devices, on screen: the copy sheet of such a key and the
// import that brings the key here, after which the sheet offers to log in with it.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "core/keys/SshKeys.h"
#include "servers/SshKeyLibrary.h"
#include "servers/views/EngineApp.h"
#include "testing/FakeSsh.h"

namespace {

class ServerLoginViewTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        EngineApp::set(engine(), t->app.get());
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        t.reset();
    }
    // Whether the named popup is open.
    bool shown(const QString &objectName) const { return property(objectName, "visible").toBool(); }
    void type(const QString &objectName, const QString &text)
    {
        QObject *field = find(objectName);
        ASSERT_NE(field, nullptr) << objectName.toStdString();
        field->setProperty("text", text);
    }
};

} // namespace

TEST_F(ServerLoginViewTest, AKeyOnAnotherDeviceIsCopiedHereByImportingIt)
{
    const Server web = t->add(QStringLiteral("Web"));
    const SshKey laptop = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("laptop"));
    ManagedKey record;
    record.fingerprint = laptop.fingerprint;
    record.name = QStringLiteral("Laptop");
    record.publicLine = laptop.publicLine;
    record.algorithm = laptop.algorithm;
    record.privateOn = {QStringLiteral("laptop-id")};
    t->app->sshKeys().add(record);
    FakeSshConnector connector;
    ScopedSshConnector scoped(connector);
    FakeSshConnector::Server box;
    box.hostKey = web.hostKey;
    box.methods = {QStringLiteral("publickey")};
    box.acceptedKeys = {laptop.publicLine};
    connector.addServer(web.host, web.port, box);

    load(QStringLiteral("Vantle.ServerPages"), QStringLiteral("ServerLoginView"),
         {{QStringLiteral("serverID"), web.id.toString(QUuid::WithoutBraces)}}, QSize(520, 620));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("copyKey")); }));
    EXPECT_FALSE(visible(QStringLiteral("logInWithKey")));
    EXPECT_FALSE(shown(QStringLiteral("keyCopySheet")));

    // "Copy…" shows where the key is and leads to the import.
    click(QStringLiteral("copyKey"));
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("keyCopySheet")));
    EXPECT_EQ(text(QStringLiteral("copyKeyName")), QStringLiteral("Laptop"));
    EXPECT_EQ(text(QStringLiteral("copyKeyHolders")), QStringLiteral("Its private key is on another of your devices."));
    click(QStringLiteral("importCopiedKey"));
    view_test::drain();
    EXPECT_FALSE(shown(QStringLiteral("keyCopySheet")));
    ASSERT_TRUE(shown(QStringLiteral("importKeySheet")));

    // A public line is no private key: the sheet says so and stays.
    type(QStringLiteral("privateKeyText"), laptop.publicLine);
    view_test::drain();
    click(QStringLiteral("importKeyButton"));
    view_test::drain();
    EXPECT_TRUE(shown(QStringLiteral("importKeySheet")));
    EXPECT_FALSE(t->app->sshKeys().held().contains(laptop.fingerprint));

    // The private key goes into the keyring; the check runs again and the key logs in here.
    type(QStringLiteral("privateKeyText"), laptop.privateOpenssh);
    view_test::drain();
    click(QStringLiteral("importKeyButton"));
    view_test::drain();
    EXPECT_TRUE(t->app->sshKeys().held().contains(laptop.fingerprint));
    EXPECT_FALSE(shown(QStringLiteral("importKeySheet")));
    EXPECT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("logInWithKey")); }));
    EXPECT_FALSE(visible(QStringLiteral("copyKey")));
}
