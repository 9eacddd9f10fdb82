// The "Add Server" sheet loaded offscreen as the root view presents it: its wizard works on the
// engine's app model, the fields and buttons drive it, and its end reaches the presenter.

#include "GuardedTask.h"
#include "ViewTest.h"
#include "ViewTestApp.h"

#include "core/Json.h"
#include "core/keys/SshKeys.h"
#include "servers/screens/setup/AddServerModel.h"
#include "servers/views/EngineApp.h"
#include "testing/FakeSsh.h"

#include <QSignalSpy>

namespace {

using testing_support::eventually;

class AddServerViewTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    FakeSshConnector ssh;
    std::unique_ptr<ScopedSshConnector> scopedSsh;

    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        scopedSsh = std::make_unique<ScopedSshConnector>(ssh);
        EngineApp::set(engine(), t->app.get());
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        t.reset();
        scopedSsh.reset();
    }
    AddServerModel *loadSheet()
    {
        if (!load(QStringLiteral("Vantle.ServerSetup"), QStringLiteral("AddServerSheet"),
                  {{QStringLiteral("group"), QStringLiteral("Clients")}}, QSize(600, 700)))
            return nullptr;
        return qobject_cast<AddServerModel *>(root()->property("wizard").value<QObject *>());
    }
    // Types into a form field as a person does.
    void type(const QString &field, const QString &text)
    {
        QObject *form = find(field);
        ASSERT_NE(form, nullptr) << field.toStdString();
        QMetaObject::invokeMethod(form, "edited", Q_ARG(QString, text));
    }
};

TEST_F(AddServerViewTest, TheSheetAddsToTheEnginesAppModelFromItsFields)
{
    const QString hostKey = generateSshKey(QStringLiteral("ed25519"), QString()).publicLine.section(QLatin1Char(' '), 0, 1);
    ssh.addServer(QStringLiteral("box.example.com"), 22, {.hostKey = hostKey});
    AddServerModel *wizard = loadSheet();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->app(), t->app.get());
    EXPECT_EQ(text(QStringLiteral("groupField")), QStringLiteral("Clients"));
    EXPECT_TRUE(visible(QStringLiteral("detailsStep")));
    EXPECT_FALSE(visible(QStringLiteral("identityStep")));
    EXPECT_EQ(text(QStringLiteral("confirm")), QStringLiteral("Continue"));
    EXPECT_FALSE(enabled(QStringLiteral("confirm"))) << "no address and user yet";

    type(QStringLiteral("hostField"), QStringLiteral("box.example.com"));
    type(QStringLiteral("userField"), QStringLiteral("deploy"));
    EXPECT_EQ(wizard->details().host(), QStringLiteral("box.example.com"));
    ASSERT_TRUE(enabled(QStringLiteral("confirm")));
    click(QStringLiteral("confirm"));
    ASSERT_TRUE(eventually([&] { return !wizard->working(); }));
    EXPECT_TRUE(wizard->problemText().isEmpty()) << wizard->problemText().toStdString();
    EXPECT_FALSE(visible(QStringLiteral("detailsStep")));
    EXPECT_TRUE(visible(QStringLiteral("identityStep")));
    EXPECT_EQ(wizard->hostIdentity().fingerprint(), *sshKeyFingerprint(hostKey));
    EXPECT_EQ(text(QStringLiteral("hostKeyType")), wizard->hostIdentity().keyType());
    // The cards of a step that was hidden when the sheet opened show their rows.
    EXPECT_TRUE(visible(QStringLiteral("hostFingerprint")));
    // (Layouts size them on the next polish, not at once.)
    EXPECT_TRUE(eventually([&] { return item(QStringLiteral("hostFingerprint"))->height() > 0; }));
    EXPECT_TRUE(visible(QStringLiteral("checkCommand")));
    EXPECT_EQ(text(QStringLiteral("confirm")), QStringLiteral("It Matches"));

    // Cancel asks the presenter to close the sheet, and nothing was stored.
    QSignalSpy dismissed(root(), SIGNAL(dismiss()));
    QSignalSpy added(root(), SIGNAL(added(QString)));
    click(QStringLiteral("cancelSide"));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(added.count(), 0);
    EXPECT_TRUE(t->app->store().servers().isEmpty());
}

TEST_F(AddServerViewTest, ContinuingToSetUpNamesTheServerToThePresenter)
{
    const Server stored = t->add(QStringLiteral("Web"));
    AddServerModel *wizard = loadSheet();
    ASSERT_NE(wizard, nullptr);
    QSignalSpy dismissed(root(), SIGNAL(dismiss()));
    QSignalSpy added(root(), SIGNAL(added(QString)));

    // Without AI the sheet only closes.
    wizard->use().finishUse(stored.id);
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(dismissed.count(), 1);

    wizard->use().setWithAI(true);
    wizard->use().finishUse(stored.id);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.first().first().toString(), uuidText(stored.id));
    EXPECT_EQ(dismissed.count(), 2);
    EXPECT_TRUE(t->app->store().server(stored.id)->storedAI.value_or(false));
}

} // namespace
