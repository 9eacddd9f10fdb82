// Removing a saved server from the sidebar: the confirmation's texts, what "Remove" and "Cancel"
// do to the real stores, and a servers file that cannot be written.

#include "SidebarWorld.h"

#include "app/sidebar/ServerRemovalDialog.h"
#include "app/sidebar/SidebarEntries.h"
#include "app/sidebar/SidebarRows.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sidebar_test;

namespace {

// Drives the removal dialog against the app's store and checks both the list in memory and the
// saved servers.json. ask() takes a server id, and whether the dialog shows and what it says
// follow from that id, the store and the sync state at the time of reading. dismiss() and a
// successful remove() clear the id. When the file can't be written, the server stays and the
// failure text remains until dismissFailure().
class ServerRemovalTest : public ::testing::Test {
protected:
    SidebarWorld world;
    ServerRemovalDialog dialog;

    // The dialog needs the app before its first ask(), so every test starts with it set.
    void SetUp() override { dialog.setApp(world.app.get()); }

    // The names in servers.json.
    QStringList savedNames() const
    {
        // Opened anew on each call, so the names are those really written and not those in memory.
        QFile file(world.path("servers.json"));
        // The placeholder keeps an unreadable file from passing for an empty list of servers.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<unreadable>")};
        QStringList names;
        for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array())
            names << value.toObject().value(QStringLiteral("name")).toString();
        return names;
    }
};

TEST_F(ServerRemovalTest, AsksAboutTheServerWithTheMessageOfTheSyncState)
{
    const Server alpha = world.addServer(QStringLiteral("Alpha"));
    EXPECT_FALSE(dialog.presented());
    dialog.ask(uuidText(alpha.id));
    EXPECT_TRUE(dialog.presented());
    EXPECT_EQ(dialog.title(), QStringLiteral("Remove Alpha?"));
    EXPECT_TRUE(dialog.message().startsWith(QStringLiteral("Vantle forgets this server on this device.")));

    // Signing in while the dialog is up switches to the all-devices text.
    for (auto state : {SyncService::State::signingIn, SyncService::State::signedIn}) {
        // No new ask() comes in between, so the message has to follow the sync state by itself.
        // While signing in is still under way it keeps the text for this device.
        world.sync().setState(state);
        EXPECT_EQ(dialog.message().contains(QStringLiteral("on all your devices")), state == SyncService::State::signedIn);
    }
}

TEST_F(ServerRemovalTest, AnIdNoServerHasShowsNothingAndIsKept)
{
    world.addServer(QStringLiteral("Alpha"));
    const QString unknown = uuidText(QUuid::createUuid());
    dialog.ask(unknown);
    EXPECT_FALSE(dialog.presented());
    // The id is held although nothing is shown, and the title falls back to one without a name.
    EXPECT_EQ(dialog.removing(), unknown);
    EXPECT_EQ(dialog.title(), QStringLiteral("Remove this server?"));
}

TEST_F(ServerRemovalTest, RemoveForgetsTheServerAndCancelLeavesEverything)
{
    const Server alpha = world.addServer(QStringLiteral("Alpha"));
    const Server beta = world.addServer(QStringLiteral("Beta"));

    dialog.ask(uuidText(beta.id));
    dialog.dismiss();
    EXPECT_TRUE(dialog.removing().isEmpty());
    // Cancelling must leave the file as it was, in the order the servers were added.
    EXPECT_EQ(savedNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));

    dialog.ask(uuidText(alpha.id));
    dialog.remove();
    EXPECT_TRUE(dialog.removing().isEmpty());
    EXPECT_FALSE(dialog.presented());
    // Gone from memory here and from the file in the next line; either alone would let the server
    // linger or return.
    EXPECT_FALSE(world.app->store().server(alpha.id));
    EXPECT_EQ(savedNames(), QStringList{QStringLiteral("Beta")});
    EXPECT_TRUE(dialog.failure().isEmpty());
}

TEST_F(ServerRemovalTest, AServerRemovedElsewhereWhileAskingIsLeftAlone)
{
    const Server alpha = world.addServer(QStringLiteral("Alpha"));
    dialog.ask(uuidText(alpha.id));
    world.app->store().remove(alpha.id); // account sync from another device
    EXPECT_FALSE(dialog.presented());
    // With the server already gone there is nothing to remove, and that is no failure to report.
    dialog.remove();
    EXPECT_TRUE(dialog.failure().isEmpty());
    EXPECT_TRUE(world.app->store().servers().isEmpty());
}

TEST_F(ServerRemovalTest, AFailedWriteKeepsTheServerListedAndSaysWhy)
{
    const Server alpha = world.addServer(QStringLiteral("Alpha"));
    SidebarEntries entries;
    entries.setApp(world.app.get());
    entries.refresh();
    // Makes sure the row is there to begin with, otherwise the same check at the end would prove
    // nothing.
    ASSERT_NE(entries.indexOf(QStringLiteral("server/") + uuidText(alpha.id)), -1);
    QSignalSpy failed(&dialog, &ServerRemovalDialog::failureChanged);

    // Only now, after Alpha has been saved, so that the removal's own write is the one that fails.
    world.breakTheServersFile();
    dialog.ask(uuidText(alpha.id));
    dialog.remove();

    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(dialog.failureTitle(), QStringLiteral("Alpha Couldn't Be Removed"));
    EXPECT_FALSE(dialog.failure().isEmpty());
    // The store must not drop the server before the write has worked, or the list and the file
    // would disagree.
    EXPECT_TRUE(world.app->store().server(alpha.id).has_value());
    settle();
    // Looked up again after settle(), so the row is judged once the failed removal has run its
    // course.
    EXPECT_NE(entries.indexOf(QStringLiteral("server/") + uuidText(alpha.id)), -1);

    dialog.dismissFailure();
    EXPECT_TRUE(dialog.failure().isEmpty());
}

} // namespace
