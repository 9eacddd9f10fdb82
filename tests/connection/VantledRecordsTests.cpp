// What vantled keeps beside its chats, read by the app over a real sshd: a chat's repeat made and
// run, an opening added and listed, and a chat's links set and a message over them listed and
// acknowledged, each decoded into the app's own records; and an agent's browser tool call served
// by the app's connection.

#include "LiveConnectionFixture.h"

#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/Opening.h"
#include "testing/RecordingServices.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {
using live_connection::await;
using live_connection::describe;
using live_connection::eventually;

using VantledRecordsTest = live_connection::Fixture<testing_support::LiveConnectionApp, testing_support::VantledProcess>;
using M = DaemonMethods;

// The app with the areas that serve the daemon's news, the browser agent among them.
class BrowserApp : public testing_support::LiveConnectionApp {
public:
    // Owned by the app and handed out by pointer, so it lives as long as the app. A test sets its
    // browserResult before the agent's call arrives, and afterwards reads the calls it recorded.
    RecordingServices recorder;
    ConnectionServices *services() override { return &recorder; }
};
using BrowserToolTest = live_connection::Fixture<BrowserApp, testing_support::ScriptedAgentVantled>;

// What the chat's agent said, from the chat's history.
QString agentSaid(ServerConnection &c, const QString &chat)
{
    // Fetches the whole history anew at each call, so the function can be polled until the agent
    // has finished.
    const QJsonObject history = live_connection::object(
        await(c.sendText(QStringLiteral("session.history"), QStringLiteral(R"({"session_id":"%1"})").arg(chat))));
    // The texts are joined in history order, because one answer may be spread over several
    // agent_message events. Other kinds of event are skipped.
    QString said;
    for (const auto &entry : history.value("events").toArray()) {
        const QJsonObject event = entry.toObject().value("event").toObject();
        if (event.value("type").toString() == QLatin1String("agent_message"))
            said += event.value("text").toString();
    }
    return said;
}
} // namespace

TEST_F(VantledRecordsTest, RepeatsOpeningsAndLinksReadAsTheAppsRecords)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    const QString chat = live_connection::object(await(c.sendText(QStringLiteral("session.create"),
                                                                  QStringLiteral(R"({"agent":"claude","cwd":"~"})"))))
                             .value("session")
                             .toObject()
                             .value("id")
                             .toString();
    // An assertion and not an expectation, since the requests below all name this chat.
    ASSERT_FALSE(chat.isEmpty());

    const ScheduleInfo repeat = await(c.createRepeat(chat, QStringLiteral("Check the build."),
                                                     ScheduleEvery{ScheduleEvery::Daily{QStringLiteral("09:00")}}, false));
    EXPECT_EQ(repeat.chatId, chat);
    EXPECT_TRUE(repeat.enabled);
    EXPECT_TRUE(repeat.nextRunAt.has_value());
    // The connection itself must know the repeat now, and finds it by the chat's id, not by the
    // repeat's.
    ASSERT_TRUE(c.schedule(chat));
    // Goes the other way round: the request takes the repeat's id, and the reply names the chat it
    // ran in.
    const auto ran = await(
        c.request<M::SchedulesRunNow::Reply>(QStringLiteral("schedules.run_now"), M::ScheduleIdParams{repeat.id}));
    EXPECT_EQ(ran.sessionId, chat);

    const OpeningReply added = await(
        c.openingsRequest<OpeningReply>(QStringLiteral("openings.add"),
                                        OpeningParams::Add{chat, Opening::Kind::web, QStringLiteral("https://example.com/"),
                                                           std::nullopt, QStringLiteral("Example")}));
    // An optional, so that "not known yet" differs from "no". The openings request that just
    // succeeded has settled it as true.
    EXPECT_EQ(c.openingsSupported(), std::optional<bool>(true));
    const OpeningList listed = await(c.openingsRequest<OpeningList>(QStringLiteral("openings.list"), OpeningParams::All{true}));
    ASSERT_EQ(listed.openings.size(), 1);
    EXPECT_EQ(listed.skipped, 0);
    // The record in the list must equal the one returned by the add, field for field, so both
    // replies are decoded alike.
    EXPECT_EQ(listed.openings[0], added.opening);
    EXPECT_EQ(listed.openings[0].sessionId, chat);

    ChatLink link;
    link.linkId = QStringLiteral("c-1");
    link.peer = ChatLink::Peer{QStringLiteral("Other"), QStringLiteral("box"), std::nullopt};
    link.send = true;
    link.files = true;
    // The link has to be set before the send below, which names it by "c-1". The reply gives the
    // link back, and comparing whole records shows that no field was lost on the way there and
    // back.
    const auto set = await(c.request<M::LinksReply>(QStringLiteral("links.set"), M::LinksSet::Params{chat, {link}}));
    EXPECT_EQ(set.links, QList<ChatLink>{link});
    await(c.sendText(QStringLiteral("test.link_send"),
                     QStringLiteral(R"({"session_id":"%1","link_id":"c-1","text":"ping"})").arg(chat)));
    // A page of records without their texts, each fetched whole by itself.
    const LinkPage pending = await(c.linksPending(true));
    // One message was sent, so one is pending, and the page has no next one. The assertion guards
    // the index 0 used from here on.
    ASSERT_EQ(pending.messages.size(), 1);
    EXPECT_FALSE(pending.next.has_value());
    EXPECT_EQ(pending.messages[0].sessionId, chat);
    EXPECT_EQ(pending.messages[0].to, link.peer);
    // The size is given even though the text was left out: "ping" is 4 long. A reader can thus
    // decide whether to fetch the text.
    EXPECT_EQ(pending.messages[0].textSize, 4);
    const LinkMessage whole = await(c.linksMessage(pending.messages[0].messageId));
    EXPECT_EQ(whole.text, QStringLiteral("ping"));
    EXPECT_FALSE(whole.withoutText());
    // The acknowledgement names the message by its own id, not by the link's, and the reply
    // repeats the status now recorded.
    const auto acked = await(c.request<M::LinksAck::Reply>(
        QStringLiteral("links.ack"),
        M::LinksAck::Params{pending.messages[0].messageId, QStringLiteral("delivered"), std::nullopt}));
    EXPECT_EQ(acked.status, QStringLiteral("delivered"));
}

TEST_F(BrowserToolTest, AnAgentsBrowserCallIsServedByTheAppsConnectionAndComesBack)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    const QString chat = live_connection::object(await(c.sendText(QStringLiteral("session.create"),
                                                                  QStringLiteral(R"({"agent":"scripted","cwd":"/tmp"})"))))
                             .value("session")
                             .toObject()
                             .value("id")
                             .toString();
    ASSERT_FALSE(chat.isEmpty());
    // Used for both prompts, so that the two turns differ only in the result the app gives to the
    // browser call.
    const QString prompt = QStringLiteral(R"({"session_id":"%1","content":[{"type":"text","text":"Read the page"}]})").arg(chat);

    // Has to be set before the prompt is sent, because the agent's browser call comes while that
    // turn is running.
    app.recorder.browserResult = BrowserResult{QJsonObject{{"title", "A"}, {"text", "Hello"}}, {}, {}};
    await(c.sendText(QStringLiteral("session.prompt"), prompt));
    // The prompt's reply does not mean that the agent has finished. The agent ends its line with a
    // newline, so a newline in the history marks the whole answer.
    ASSERT_TRUE(eventually([&] { return agentSaid(c, chat).contains(QLatin1Char('\n')); })) << agentSaid(c, chat).toStdString();
    // QJsonObject keeps its keys sorted, so "text" comes before "title", although they were put in
    // the other way round.
    EXPECT_EQ(agentSaid(c, chat), QStringLiteral("browser_read: {\"text\":\"Hello\",\"title\":\"A\"}\n"));
    const QStringList served = app.recorder.with(QStringLiteral("browser "));
    ASSERT_EQ(served.size(), 1);
    // Only the end is compared: the chat, the action and the number. What stands before them is
    // not fixed by this test.
    EXPECT_TRUE(served[0].endsWith(QStringLiteral(" ") + chat + QStringLiteral(" read 1"))) << served[0].toStdString();

    // A refusal of a kind the daemon does not know reaches the agent as a failure, in its words.
    app.recorder.browserResult = BrowserResult{std::nullopt, QStringLiteral("unavailable"), QStringLiteral("No browser here.")};
    await(c.sendText(QStringLiteral("session.prompt"), prompt));
    // The history still holds the first turn's line, so the second answer is complete at two
    // newlines. For the same reason the next check looks at the end of the text alone.
    ASSERT_TRUE(eventually([&] { return agentSaid(c, chat).count(QLatin1Char('\n')) == 2; })) << agentSaid(c, chat).toStdString();
    EXPECT_TRUE(agentSaid(c, chat).endsWith(QStringLiteral("browser_read error: failed: No browser here.\n")));
}
