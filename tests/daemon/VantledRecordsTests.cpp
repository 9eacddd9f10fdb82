// What vantled keeps beside its chats, read by the app over a real sshd: a chat's repeat made and
// run, an opening added and listed, and a chat's links set and a message over them listed and
// acknowledged, each decoded into the app's own records.

#include "LiveConnectionFixture.h"

#include "daemon/ServerConnection.h"
#include "daemon/wire/DaemonMethods.h"
#include "daemon/wire/Opening.h"

#include <gtest/gtest.h>

namespace {
using live_connection::await;
using live_connection::describe;
using live_connection::eventually;

using VantledRecordsTest = live_connection::Fixture<testing_support::LiveConnectionApp, testing_support::VantledProcess>;
using M = DaemonMethods;
} // namespace

// The steps share one chat: the id from session.create is what the repeat, the opening and the
// link are filed under, and the replies are checked against it. A failed ASSERT ends the test
// where going on would index an empty list or send an empty id.
TEST_F(VantledRecordsTest, RepeatsOpeningsAndLinksReadAsTheAppsRecords)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    // Sent as raw text, so the reply is picked apart by hand: a missing key turns into an empty
    // object and then an empty string, which the check below catches.
    const QString chat = live_connection::object(await(c.sendText(QStringLiteral("session.create"),
                                                                  QStringLiteral(R"({"agent":"claude","cwd":"~"})"))))
                             .value("session")
                             .toObject()
                             .value("id")
                             .toString();
    ASSERT_FALSE(chat.isEmpty());

    const ScheduleInfo repeat =
        await(c.createRepeat(chat, QStringLiteral("Check the build."), ScheduleEvery{ScheduleEvery::Daily{QStringLiteral("09:00")}}, false));
    EXPECT_EQ(repeat.chatId, chat);
    EXPECT_TRUE(repeat.enabled);
    EXPECT_TRUE(repeat.nextRunAt.has_value());
    // Not awaited: by now the connection itself has to hold the chat's schedule.
    ASSERT_TRUE(c.schedule(chat));
    const auto ran = await(c.request<M::SchedulesRunNow::Reply>(QStringLiteral("schedules.run_now"), M::ScheduleIdParams{repeat.id}));
    EXPECT_EQ(ran.sessionId, chat);

    const OpeningReply added = await(c.openingsRequest<OpeningReply>(
        QStringLiteral("openings.add"),
        OpeningParams::Add{chat, Opening::Kind::web, QStringLiteral("https://example.com/"), std::nullopt, QStringLiteral("Example")}));
    // An optional with three states: the comparison fails on false and also while support is still
    // unknown, so it has to follow the first openings request.
    EXPECT_EQ(c.openingsSupported(), std::optional<bool>(true));
    const OpeningList listed = await(c.openingsRequest<OpeningList>(QStringLiteral("openings.list"), OpeningParams::All{true}));
    ASSERT_EQ(listed.openings.size(), 1);
    EXPECT_EQ(listed.skipped, 0);
    EXPECT_EQ(listed.openings[0], added.opening);
    EXPECT_EQ(listed.openings[0].sessionId, chat);

    ChatLink link;
    link.linkId = QStringLiteral("c-1");
    link.peer = ChatLink::Peer{QStringLiteral("Other"), QStringLiteral("box"), std::nullopt};
    link.send = true;
    link.files = true;
    const auto set = await(c.request<M::LinksReply>(QStringLiteral("links.set"), M::LinksSet::Params{chat, {link}}));
    EXPECT_EQ(set.links, QList<ChatLink>{link});
    // The link_id has to be the one set just before; the message then waits under links.pending
    // with that link's peer as its receiver.
    await(c.sendText(QStringLiteral("test.link_send"),
                     QStringLiteral(R"({"session_id":"%1","link_id":"c-1","text":"ping"})").arg(chat)));
    const auto pending = await(c.request<M::LinksPending::Reply>(QStringLiteral("links.pending"), Watch{true}));
    ASSERT_EQ(pending.messages.size(), 1);
    EXPECT_EQ(pending.messages[0].sessionId, chat);
    EXPECT_EQ(pending.messages[0].to, link.peer);
    EXPECT_EQ(pending.messages[0].text, QStringLiteral("ping"));
    // The message is named by the id the pending list gave, so the acknowledgement depends on that
    // read.
    const auto acked = await(c.request<M::LinksAck::Reply>(QStringLiteral("links.ack"),
                                                           M::LinksAck::Params{pending.messages[0].messageId, QStringLiteral("delivered"), std::nullopt}));
    EXPECT_EQ(acked.status, QStringLiteral("delivered"));
}
