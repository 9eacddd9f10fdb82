// The draft chat's sidebar row and window title as a person sees them: the typed text's preview
// only while the draft is off screen, the folder label, and the server menu that moves the draft.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "chat/controls/views/DraftViewsModel.h"
#include "core/Json.h"
#include "files/FolderPicker.h"
#include "servers/views/EngineApp.h"

#include <QQuickItem>

namespace {

// Loads the draft's row and title components against a live test app and reads back what their
// items show as the draft changes. A test starts a draft with newChat, loads one component, then
// alters the draft or the app and drains pending events before it reads an item. The engine gets a
// raw pointer to the app in SetUp, so the app is made before any component loads and is released
// only after the base class has torn down.
class DraftViewsTest : public ViewTest {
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
};

TEST_F(DraftViewsTest, TheRowPreviewsTheTypedTextOnlyWhileTheDraftIsOffScreen)
{
    const Server box = t->add(QStringLiteral("Box"));
    t->app->newChat(box);
    SessionModel *draft = t->app->draft();
    ASSERT_NE(draft, nullptr);
    // With the draft off screen from the start, the hidden preview below can only be due to the
    // missing text.
    t->app->setShowingDraft(false);
    ASSERT_TRUE(load(QStringLiteral("Vantle.Controls"), QStringLiteral("DraftRow"),
                     {{"draft", QVariant::fromValue<QObject *>(draft)}, {"width", 240}}));
    EXPECT_EQ(text(QStringLiteral("draftRowTitle")), QStringLiteral("New chat"));
    EXPECT_FALSE(visible(QStringLiteral("draftPreview")));

    draft->setComposerText(QStringLiteral(" \n  "));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("draftPreview"))); // blank text: no line
    // The preview trims the spaces and line break at both ends but shows the tags as typed
    // characters, so typed markup is not rendered as bold.
    draft->setComposerText(QStringLiteral("  Fix the <b>login</b>\n"));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("draftPreview")));
    EXPECT_EQ(text(QStringLiteral("draftPreview")), QStringLiteral("Fix the <b>login</b>"));
    // The text stays as it was, so only the on-screen flag can hide the preview here.
    t->app->setShowingDraft(true);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("draftPreview")));
}

TEST_F(DraftViewsTest, TheTitleNamesTheServerAndFolderAndMovesTheDraft)
{
    const Server box = t->add(QStringLiteral("Box"));
    // The ampersand matters: menu text reads a single one as a shortcut mark, so the item must
    // double it, as in "R&&D", to show the name as it is.
    const Server other = t->add(QStringLiteral("R&D"));
    t->app->newChat(box);
    SessionModel *draft = t->app->draft();
    ASSERT_NE(draft, nullptr);
    ASSERT_TRUE(load(QStringLiteral("Vantle.Controls"), QStringLiteral("DraftTitle"),
                     {{"draft", QVariant::fromValue<QObject *>(draft)}, {"serverName", QStringLiteral("Box")}}));
    // The expected label comes from the draft itself: an empty folder reads "Home folder",
    // otherwise the path is shown unchanged.
    EXPECT_EQ(property(QStringLiteral("draftFolderLabel"), "text").toString(),
              draft->info().cwd.isEmpty() ? QStringLiteral("Home folder") : draft->info().cwd);
    // Eliding in the middle keeps both the start and the last folder of a long path readable.
    EXPECT_EQ(property(QStringLiteral("draftFolderLabel"), "elide").toInt(), int(Qt::ElideMiddle));

    QObject *menu = find(QStringLiteral("draftServerMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->property("count").toInt(), 2);
    QQuickItem *second = nullptr;
    // itemAt is reached by name through the meta-object, with index 1 for the second server added.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, second), Q_ARG(int, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->property("text").toString(), QStringLiteral("R&&D"));
    draft->setComposerText(QStringLiteral("carry me"));
    // The menu's choice goes through the title's model.
    auto *views = root()->findChild<DraftViewsModel *>();
    ASSERT_NE(views, nullptr);
    views->moveTo(uuidText(other.id));
    view_test::drain();
    ASSERT_NE(t->app->draft(), nullptr);
    EXPECT_EQ(t->app->draft()->composerText(), QStringLiteral("carry me"));
    // Moving puts a new session in place of the old one, so the draft must be fetched from the app
    // again. The old pointer is only compared here, never followed.
    EXPECT_NE(t->app->draft(), draft);
    ASSERT_TRUE(t->app->draft()->connection);
    EXPECT_EQ(t->app->draft()->connection->serverID(), other.id);
}

TEST_F(DraftViewsTest, TheSidebarsRowFollowsTheAppsDraftAndTheFolderSheetSetsTheFolder)
{
    const Server box = t->add(QStringLiteral("Box"));
    const Server other = t->add(QStringLiteral("Other"));
    t->app->setShowingDraft(false);
    // No draft is passed in, unlike in the first test, so the row has to find the app's draft
    // itself and follow it when it is replaced.
    ASSERT_TRUE(load(QStringLiteral("Vantle.Controls"), QStringLiteral("DraftRow"), {{"width", 240}}));
    EXPECT_FALSE(visible(QStringLiteral("draftPreview")));
    t->app->newChat(box);
    // Set again after newChat, so that the preview check does not depend on what starting a draft
    // does to the flag.
    t->app->setShowingDraft(false);
    t->app->draft()->setComposerText(QStringLiteral("first"));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("draftPreview")), QStringLiteral("first"));
    // A new draft (on another server, carrying the text) is the one the row shows.
    t->app->newChat(other);
    t->app->setShowingDraft(false);
    // A text other than "first" shows up a row that is still bound to the draft before.
    t->app->draft()->setComposerText(QStringLiteral("second"));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("draftPreview")), QStringLiteral("second"));

    // The folder picker's choice becomes the draft's folder.
    auto *views = root()->findChild<DraftViewsModel *>();
    ASSERT_NE(views, nullptr);
    FolderPicker *picker = views->makeFolderPicker();
    ASSERT_NE(picker, nullptr);
    // Emitting the signal by hand takes the place of a person choosing a folder, so no folder has
    // to exist at this path.
    Q_EMIT picker->chosen(QStringLiteral("/srv/project"));
    view_test::drain();
    EXPECT_EQ(t->app->draft()->info().cwd, QStringLiteral("/srv/project"));
}

} // namespace
