// Folded sidebar groups and what a folded group's header sums up.

#include "AppModelFixture.h"

#include "app/model/GroupFolding.h"
#include "app/model/GroupRollup.h"

#include <QSignalSpy>

namespace app_model_test {
namespace {

TEST_F(AppModelTest, FoldingIsKeptSortedAndIgnoresTheEmptyNameAndRepeats)
{
    GroupFolding folding(defaults);
    QSignalSpy changed(&folding, &GroupFolding::foldedChanged);
    folding.setFolded(QStringLiteral("Work"), true);
    folding.setFolded(QStringLiteral("Lab"), true);
    folding.setFolded(QStringLiteral("Work"), true);
    folding.setFolded(QString(), true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(defaults.arrayValue(QStringLiteral("sidebar.foldedGroups"))->toVariantList(),
              (QVariantList{QStringLiteral("Lab"), QStringLiteral("Work")}));
    EXPECT_EQ(GroupFolding(defaults).folded(), (QSet<QString>{QStringLiteral("Lab"), QStringLiteral("Work")}));
}

TEST_F(AppModelTest, AFoldedGroupSumsUpItsWaitingAndUnreadChatsAndItsProblemServers)
{
    start();
    using State = ServerConnection::State;
    const Server quiet = add(QStringLiteral("Quiet"), QStringLiteral("G"));
    const Server busy = add(QStringLiteral("Busy"), QStringLiteral("G"));
    const Server more = add(QStringLiteral("More"), QStringLiteral("G"));
    const auto unread = [](const QString &id, SessionStatus status = SessionStatus::idle) {
        SessionInfo c = chat(id, status);
        c.unread = true;
        return c;
    };
    app->connection(busy.id).setSessions({unread("u1"), unread("wait", SessionStatus::needsApproval), chat("plain")});
    app->connection(more.id).setSessions({unread("u2"), unread("u3"), chat("w2", SessionStatus::needsApproval)});
    const GroupRollup rollup = GroupRollup::make({quiet, busy, more}, *app);
    EXPECT_EQ(rollup, (GroupRollup{2, 3, busy.id, 0}));

    struct Case {
        const char *name;
        std::function<void(ServerConnection &)> set;
        int problems;
    };
    const Case cases[] = {
        {"failed", [](ServerConnection &) {}, 1},
        {"failed, reconnecting", [](ServerConnection &c) { c.setReconnecting(true); }, 0},
        {"failed, not on this network", [](ServerConnection &c) { c.setQuietFailure(true); }, 0},
        {"failed, waiting for the unlock", [](ServerConnection &c) { c.setWaitingForUnlock(true); }, 0},
        {"idle", [](ServerConnection &c) { c.setState(State::idle()); }, 0},
        {"no daemon", [](ServerConnection &c) { c.setState(State::noDaemon()); }, 0},
    };
    for (const auto &c : cases) {
        ServerConnection &connection = app->connection(quiet.id);
        connection.setReconnecting(false);
        connection.setQuietFailure(false);
        connection.setWaitingForUnlock(false);
        connection.setState(State::failed(QStringLiteral("down")));
        c.set(connection);
        EXPECT_EQ(GroupRollup::make({quiet}, *app).problems, c.problems) << c.name;
    }
}

} // namespace
} // namespace app_model_test
