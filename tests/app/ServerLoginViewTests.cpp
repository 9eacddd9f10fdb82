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

    // "Copy…" asks another device for the key. This computer is signed in to no account, so the
    // copy says so and offers to import the key file instead.
    click(QStringLiteral("copyKey"));
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("keyCopySheet")));
    EXPECT_EQ(find(QStringLiteral("serverKeyCopySheet"))->property("title").toString(), QStringLiteral("Copy Laptop"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("importInstead")); }));
    EXPECT_EQ(property(QStringLiteral("copyOutcome"), "title").toString(),
              QStringLiteral("This device isn't signed in to an account."));
    click(QStringLiteral("importInstead"));
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("copyImportSheet")));

    // The private key goes into the keyring: the copy is done and goes, the check runs again and
    // the key logs in here.
    type(QStringLiteral("keyText"), laptop.privateOpenssh);
    view_test::drain();
    QObject *importSheet = find(QStringLiteral("copyImportSheet"));
    ASSERT_NE(importSheet, nullptr);
    const QList<QObject *> confirm = view_test::findAll(importSheet, QStringLiteral("confirmButton"));
    ASSERT_EQ(confirm.size(), 1);
    QMetaObject::invokeMethod(confirm.first(), "clicked");
    ASSERT_TRUE(view_test::waitFor([&] { return t->app->sshKeys().held().contains(laptop.fingerprint); }));
    EXPECT_TRUE(view_test::waitFor([&] { return !shown(QStringLiteral("keyCopySheet")); }));
    EXPECT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("logInWithKey")); }));
    EXPECT_FALSE(visible(QStringLiteral("copyKey")));
}
