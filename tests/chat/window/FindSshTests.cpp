// Find in chat over a long chat that lives on vantled behind a real sshd: the chat opens
// with only its newest events, and a match that lies in history not yet loaded is found by paging
// back through the daemon, then selected and asked to be brought into view.

#include "DaemonControlLine.h"
#include "LiveConnectionFixture.h"

#include "chat/session/SessionModel.h"
#include "chat/window/ChatFind.h"
#include "chat/window/OpenTools.h"
#include "connection/ServerConnection.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Kind = ServerConnection::State::Kind;
using testing_support::eventually;

class FindSsh : public live_connection::Fixture<testing_support::LiveConnectionApp, testing_support::VantledProcess> {
protected:
    ServerConnection *connection = nullptr;
    testing_support::ControlLine control;

    void SetUp() override
    {
        connection = &authorizedServer();
        connection->connect(true);
        ASSERT_TRUE(eventually([&] { return !connection->state().is(Kind::connecting) && !connection->connectTask; }));
        ASSERT_TRUE(connection->state().is(Kind::connected)) << live_connection::describe(*connection);
        control.open(sshd.daemonSocketPath());
    }

    // A chat of `count` events made on the daemon, listed by the connection and opened through it.
    SessionModel *openSeededChat(int count, const QJsonObject &marks)
    {
        const auto made = control.call(QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "/tmp"}});
        const QString id = made.value("session").toObject().value("id").toString();
        control.call(QStringLiteral("test.seed_history"), {{"session_id", id}, {"count", count}, {"marks", marks}});
        EXPECT_TRUE(eventually([&] {
            const auto &listed = connection->sessions();
            return std::any_of(listed.cbegin(), listed.cend(), [&](const SessionInfo &s) { return s.id == id; });
        }));
        SessionModel *model = connection->model(id);
        if (!model)
            return nullptr;
        EXPECT_TRUE(eventually([&] { return model->isAttached() && !model->awaitingHistory(); }))
            << model->problem().value_or(QString()).toStdString();
        return model;
    }
};

} // namespace

TEST_F(FindSsh, AMatchInHistoryNotYetLoadedIsFoundByPagingBackAndSelected)
{
    // The only match lies in the chat's third event of 20,000.
    SessionModel *model = openSeededChat(20000, {{"3", "zanzibar"}});
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->hasEarlier());
    const qsizetype opened = model->settledRows().size() + model->liveRows().size();
    EXPECT_LE(opened, SessionModel::tailEvents) << "only the newest events are loaded at first";

    OpenTools tools;
    ChatFind find(ChatFind::Source::chat(model), &tools);
    QSignalSpy requests(&find, &ChatFind::requestChanged);
    find.open(QStringLiteral("zanzibar"));
    EXPECT_EQ(find.statusText(), QString()) << "nothing in the loaded rows; counting, then searching older history";

    // Pages arrive over ssh; the waits between pages run on the manual clock. Paging back through
    // 20,000 events takes a few seconds, and minutes in a build slowed by the sanitizers.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            advance(0.05);
            return !find.searchingOlder() && !find.counting();
        },
        5 * testing_support::guardMs));
    EXPECT_FALSE(model->hasEarlier()) << "paged back to the chat's start";
    EXPECT_GT(model->settledRows().size(), 10000);
    EXPECT_EQ(find.statusText(), QStringLiteral("1 of 1"));
    ASSERT_EQ(requests.size(), 1) << "the match is brought into view once";
    ASSERT_TRUE(find.request());
    const FindMatch match = find.request()->match;
    EXPECT_EQ(match.leaf, QStringLiteral("u0"));
    // The requested row is the chat's third, the user message of event 3.
    const auto rows = model->settledRows();
    const auto at = std::find_if(rows.cbegin(), rows.cend(), [&](const TranscriptRow &row) { return row.id() == match.row; });
    EXPECT_EQ(at - rows.cbegin(), 2);
    ASSERT_TRUE(find.highlight());
    EXPECT_TRUE(find.highlight()->items.contains(match.item));

    // A word in every reply is counted over the whole chat, the newest match shown first.
    find.setQuery(QStringLiteral("working on step"), true);
    ASSERT_TRUE(eventually([&] { return !find.counting(); }));
    EXPECT_EQ(find.matchCount(), 10000);
    EXPECT_EQ(find.statusText(), QStringLiteral("10000 of 10000"));
}
