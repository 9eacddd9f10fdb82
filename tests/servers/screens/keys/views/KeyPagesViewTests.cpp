// The pages and banners that read the app model, loaded offscreen over a view-test app: the access
// grid's rows, cells and dialogs, and the sidebar's key banners.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "core/keys/SshKeys.h"
#include "servers/views/EngineApp.h"

namespace {

class KeyPagesViewTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    ManagedKey work;

    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        EngineApp::set(engine(), t->app.get());
        const SshKey made = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("Work <b>key</b>"));
        work = t->app->sshKeys().importKey(made.privateOpenssh, QString(), QStringLiteral("Work <b>key</b>"));
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        t.reset();
    }
};

TEST_F(KeyPagesViewTest, TheGridHasARowPerServerAndAsksBeforeAChange)
{
    const Server atlas = t->add(QStringLiteral("Atlas"));
    t->add(QStringLiteral("Borealis"));
    t->app->sshKeys().noteKeyLogin(atlas.id, QStringLiteral("ann"), {work.fingerprint});
    ASSERT_NE(load(QStringLiteral("Vantle.Keys"), QStringLiteral("AccessGridView"), {}, QSize(800, 500)), nullptr);
    qobject_cast<QQuickItem *>(root())->setSize(QSizeF(800, 500)); // as the detail area sizes the page
    view_test::drain();
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("serverRow")).size(), 2);
    QStringList columns;
    for (QObject *column : view_test::findAll(root(), QStringLiteral("keyColumn")))
        columns << column->property("text").toString();
    EXPECT_TRUE(columns.contains(QStringLiteral("Work <b>key</b>")));
    // Names are shown as they are, never as markup, and a click asks first.
    click(QStringLiteral("cell:Atlas/") + work.fingerprint);
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("changeTitle")); }));
    EXPECT_EQ(text(QStringLiteral("changeTitle")), "Remove Work <b>key</b> from Atlas?");
    EXPECT_EQ(property(QStringLiteral("changeTitle"), "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(text(QStringLiteral("confirmChange")), "Remove");
    QMetaObject::invokeMethod(find(QStringLiteral("changeDialog")), "close");
    ASSERT_TRUE(view_test::waitFor([&] { return !visible(QStringLiteral("changeTitle")); }));

    click(QStringLiteral("cell:Borealis/") + work.fingerprint);
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("changeTitle")); }));
    EXPECT_EQ(text(QStringLiteral("changeTitle")), "Install Work <b>key</b> on Borealis?");
    EXPECT_EQ(text(QStringLiteral("confirmChange")), "Install");
}

TEST_F(KeyPagesViewTest, ARequestBannerPerPendingRequest)
{
    ASSERT_NE(load(QStringLiteral("Vantle.Keys"), QStringLiteral("KeyBanners"), {}, QSize(300, 400)), nullptr);
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("keyRequestBanner")).isEmpty());
    EXPECT_FALSE(visible(QStringLiteral("newDeviceKeyBanner")));

    t->sync->setKeyRequests({{"r1", work.fingerprint, "Laptop", "L"}, {"r2", work.fingerprint, "Phone <i>", "P"}});
    ASSERT_TRUE(view_test::waitFor([&] { return view_test::findAll(root(), QStringLiteral("keyRequestBanner")).size() == 2; }));
    QStringList texts;
    for (QObject *label : view_test::findAll(root(), QStringLiteral("requestText")))
        texts << label->property("text").toString();
    texts.sort();
    EXPECT_EQ(texts.join(" | ").toStdString(),
              "Laptop asks for your key Work <b>key</b> | Phone <i> asks for your key Work <b>key</b>");

    // Signed out: Decline says so in that banner only, and the request stays.
    QObject *decline = view_test::findAll(root(), QStringLiteral("declineRequest")).first();
    QMetaObject::invokeMethod(decline, "clicked");
    ASSERT_TRUE(view_test::waitFor([&] {
        for (QObject *problem : view_test::findAll(root(), QStringLiteral("requestProblem")))
            if (problem->property("visible").toBool())
                return true;
        return false;
    }));
    int shown = 0;
    for (QObject *problem : view_test::findAll(root(), QStringLiteral("requestProblem")))
        if (problem->property("visible").toBool()) {
            ++shown;
            EXPECT_EQ(problem->property("text").toString(), "This device isn't signed in to an account.");
        }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(t->sync->keyRequests().size(), 2);
}

} // namespace
