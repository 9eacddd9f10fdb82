// How a message sent over a link ends, on the daemon's clock (a manual one here): the sending
// chat hears of the first acknowledgement ("peer_message_status") and of no later one, and a
// message still waiting when its link reaches its end expires there and then, is listed no more
// and changes no more; the receiving side takes nothing over a link past its end.

#include "DaemonRunner.h"

#include "vantled/base/Clock.h"
#include "vantled/base/Time.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/links/LinkBook.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/store/ChatStore.h"
#include "common/Database.h"
#include "vantled/store/DeviceStore.h"
#include "vantled/transport/EventLoop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

using namespace vantled_test;

class LinkEnds : public ::testing::Test {
protected:
    TempFolder folder;
    ManualClock clock;
    EventLoop loop{clock};
    MethodTable methods;
    ClientHub clients{loop, methods, [] { return json::Value::object(); }};
    DeviceStore devices{folder.path()};
    std::unique_ptr<Database> db;
    std::unique_ptr<ChatStore> store;
    std::unique_ptr<ChatHub> hub;
    std::unique_ptr<LinkBook> links;
    std::string from, to;

    void SetUp() override
    {
        std::string error;
        db = Database::open(folder.file("chats.db"), &error);
        ASSERT_TRUE(db) << error;
        store = std::make_unique<ChatStore>(*db);
        hub = std::make_unique<ChatHub>(loop, *store, clients, devices);
        links = std::make_unique<LinkBook>(*db, *hub, clients, folder.file("links"));
        from = newChat();
        to = newChat();
    }
    std::string newChat()
    {
        ChatInfo info;
        info.agent = "claude";
        info.cwd = folder.path();
        return hub->create(std::move(info)).id();
    }
    // A link to the other chat that ends `endsInMs` from now (never without).
    void link(const std::string &chat, bool send, std::optional<int64_t> endsInMs = std::nullopt)
    {
        json::Value l = object({{"link_id", "c-1"},
                                {"peer", object({{"name", "Other"}, {"server", "srv2"}})},
                                {"send", send},
                                {"receive", !send},
                                {"images", false},
                                {"files", false},
                                {"ask", false}});
        if (endsInMs)
            l.set("expires_at", isoTime(clock.wallMillis() + *endsInMs));
        json::Value list = json::Value::array();
        list.push(*LinkBook::checkedLink(l));
        links->setLinks(chat, list);
    }
    std::string send(const std::string &text)
    {
        const auto sent = links->send(from, "c-1", text, {});
        return sent ? (*sent)["message_id"].asString() : std::string();
    }
    // The sending chat's status events, as "id:status" or "id:status:reason".
    std::vector<std::string> statuses()
    {
        std::vector<std::string> out;
        store->readEvents(hub->find(from)->key, 0, INT64_MAX, 10000,
                          [&](int64_t, int64_t, std::string_view body, std::optional<std::string_view>) {
                              const json::Value e = *json::parse(body);
                              if (e["type"].asString() == "peer_message_status")
                                  out.push_back(e["message_id"].asString() + ":" + e["status"].asString()
                                                + (e["reason"].isString() ? ":" + e["reason"].asString() : ""));
                          });
        return out;
    }
    void advance(int64_t ms)
    {
        clock.advance(ms);
        loop.timers().runDue();
    }
};

TEST_F(LinkEnds, TheSendingChatHearsTheFirstAcknowledgementOnly)
{
    link(from, true);
    const std::string delivered = send("one"), refused = send("two");
    ASSERT_FALSE(delivered.empty());
    EXPECT_TRUE(statuses().empty()) << "nothing is said while the messages wait";
    EXPECT_EQ(links->ack(delivered, "delivered", std::nullopt), "delivered");
    EXPECT_EQ(links->ack(refused, "refused", std::string("Images aren't allowed on this connection.")), "refused");
    // Later acknowledgements change nothing and say nothing.
    EXPECT_EQ(links->ack(delivered, "refused", std::string("late")), "delivered");
    EXPECT_EQ(
        statuses(),
        (std::vector<std::string>{delivered + ":delivered", refused + ":refused:Images aren't allowed on this connection."}));
    EXPECT_TRUE(links->pending(SIZE_MAX).empty());
}

TEST_F(LinkEnds, AMessageStillWaitingWhenItsLinkEndsExpires)
{
    link(from, true, 60'000);
    const std::string early = send("carried in time"), late = send("never carried");
    links->ack(early, "delivered", std::nullopt);
    advance(59'000);
    EXPECT_EQ(links->pending(SIZE_MAX).size(), 1u);
    EXPECT_EQ(statuses(), (std::vector<std::string>{early + ":delivered"}));

    // At its end, by the timer alone: no one needs to ask.
    advance(1'000);
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{early + ":delivered",
                                        late + ":expired:The connection ended before the message was delivered."}));
    EXPECT_TRUE(links->pending(SIZE_MAX).empty());
    EXPECT_EQ(links->ack(late, "delivered", std::nullopt), "expired") << "a device that carries it late changes nothing";
    EXPECT_EQ(statuses().size(), 2u);
}

TEST_F(LinkEnds, AMessageOnALinkThatEndedWhileTheDaemonWasAwayExpiresAsItStarts)
{
    link(from, true, 1'000);
    const std::string id = send("waiting");
    // The daemon stops; it starts again after the link's end.
    links.reset();
    clock.advance(5'000);
    links = std::make_unique<LinkBook>(*db, *hub, clients, folder.file("links"));
    EXPECT_TRUE(statuses().empty());
    loop.timers().runDue();
    EXPECT_EQ(statuses(), (std::vector<std::string>{id + ":expired:The connection ended before the message was delivered."}));
}

TEST_F(LinkEnds, TheReceivingChatTakesNothingOverALinkPastItsEnd)
{
    link(to, false, 1'000);
    std::string refused;
    EXPECT_TRUE(links->deliver(to, "m-1", "c-1", "in time", {}, &refused));
    advance(1'000);
    EXPECT_FALSE(links->deliver(to, "m-2", "c-1", "too late", {}, &refused));
    EXPECT_EQ(refused, "The connection has ended.");
}

} // namespace
