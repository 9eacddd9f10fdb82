// What vantled keeps beside its chats, through its socket and across restarts: the openings of
// each chat, the links between chats with the messages waiting to be carried (delivered at least
// once, taken once), and schedules that send a prompt to a chat.

#include "DaemonRunner.h"

#include "common/Base64.h"
#include "common/Files.h"
#include "common/Database.h"

#include <gtest/gtest.h>

#include <set>

#include <dirent.h>
#include <sys/stat.h>

namespace {

using namespace vantled_test;

// Runs a real daemon process on a temporary folder and talks to it over its socket, checking what
// it answers, what it tells unasked and what outlives a stop or a kill. Requests go through
// call(), which puts whatever arrives ahead of the reply into `seen`; take() and chatEvents() read
// it from there, so a test has to empty `seen` before the step it wants to watch. restart()
// replaces the daemon and the client but keeps the folder. The last two tests also open the store
// themselves, once the daemon has stopped.
class KeptBesideChats : public ::testing::Test {
protected:
    // Declared first because the daemon's initializer needs its path, and because members are
    // destroyed in reverse order: the folder has to go after the process that works in it.
    TempFolder folder;
    std::unique_ptr<DaemonProcess> daemon = std::make_unique<DaemonProcess>(folder.path());
    std::unique_ptr<RawClient> client;
    std::vector<json::Value> seen; // notifications and events read before replies

    void SetUp() override
    {
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        connect();
    }
    void connect()
    {
        client = std::make_unique<RawClient>(daemon->socket());
        client->hello();
    }
    // Stops the daemon (or kills it) and starts it again on the same data.
    void restart(bool kill)
    {
        // The client goes before its daemon, as its connection cannot outlive that process.
        client.reset();
        if (kill)
            daemon->kill();
        else
            EXPECT_EQ(daemon->stop(), 0);
        // The new process is made before the assignment destroys the old DaemonProcess, so the old
        // daemon must be down by now, or two would run on the same data.
        daemon = std::make_unique<DaemonProcess>(folder.path());
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        connect();
    }
    // Waits for the reply to this very request. Without one it gives a null value, which result()
    // then reports as a failure.
    json::Value call(const std::string &method, const json::Value &params)
    {
        const auto reply = client->replyTo(client->send(method, params), &seen);
        return reply ? *reply : json::Value();
    }
    // For requests that should succeed. The check is an EXPECT, so a refusal is reported with the
    // whole reply and the test goes on with a null value.
    json::Value result(const std::string &method, const json::Value &params)
    {
        const json::Value reply = call(method, params);
        EXPECT_TRUE(reply.find("result")) << method << ": " << json::write(reply);
        return reply["result"];
    }
    // For requests that should fail. The tests expect -32602 for parameters that are not
    // acceptable and -32004 for something named that the daemon does not have.
    int errorOf(const std::string &method, const json::Value &params)
    {
        return int(call(method, params)["error"]["code"].asInt());
    }
    std::string newChat()
    {
        return result("session.create", object({{"agent", "claude"}, {"cwd", folder.path()}}))["session"]["id"].asString();
    }
    // The notifications of `method` seen so far (taken out of `seen`).
    std::vector<json::Value> take(const std::string &method)
    {
        std::vector<json::Value> out;
        for (auto it = seen.begin(); it != seen.end();) {
            if ((*it)["method"].asString() == method) {
                out.push_back((*it)["params"]);
                // erase() gives the element after the removed one; moving on here as well would
                // skip it.
                it = seen.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    // The chat's events of a type, from an attach.
    std::vector<json::Value> chatEvents(const std::string &chat, const std::string &type)
    {
        // Events that arrived live are dropped first, or they would be counted a second time
        // beside those the attach brings.
        seen.clear();
        result("session.attach", object({{"session_id", chat}}));
        std::vector<json::Value> out;
        for (const auto &m : seen)
            if (m["method"].asString() == "event" && m["params"]["event"]["type"].asString() == type)
                out.push_back(m["params"]["event"]);
        // This throws away every other notification too, so a test that wants both calls take()
        // before chatEvents().
        seen.clear();
        return out;
    }
};

// An element of an array (a null value past its end).
const json::Value &item(const json::Value &array, size_t index)
{
    // Static, so that the reference stays good after the return. An element found is a reference
    // into `array`, which has to live as long as it is used.
    static const json::Value none;
    return index < array.asArray().size() ? array.asArray()[index] : none;
}

} // namespace

// Four openings are added, then changed one way after another, so that the list read after the
// kill carries the marks of an update, a removal, a reorder and a move.
TEST_F(KeptBesideChats, OpeningsKeepTheirPlacesAcrossARestartAndOnlyWebAddressesAreKeptForPages)
{
    const std::string chat = newChat();
    // The key changes with the kind: a web opening takes a url, files and document take a path.
    const auto add = [&](const char *kind, const char *key, const char *value) {
        return result("openings.add", object({{"session_id", chat}, {"kind", kind}, {key, value}}))["opening"];
    };
    const json::Value page = add("web", "url", "https://example.com/docs");
    const json::Value files = add("files", "path", "/tmp");
    const json::Value doc = add("document", "path", "/etc/hosts");
    // Places count from 0 in the order of adding, so the fourth opening gets 3. This blank page is
    // accepted although it is no http address.
    EXPECT_EQ(add("web", "url", "about:blank")["position"].asInt(), 3);
    EXPECT_EQ(page["session_id"].asString(), chat);
    EXPECT_EQ(files["position"].asInt(), 1);

    // Each is wrong in its own way: a script, a local file, no host, a space inside, another
    // scheme.
    for (const char *address : {"javascript:alert(1)", "file:///etc/passwd", "http://", "https://a b", "ftp://host/x"})
        EXPECT_EQ(errorOf("openings.add", object({{"session_id", chat}, {"kind", "web"}, {"url", address}})), -32602) << address;
    EXPECT_EQ(errorOf("openings.add", object({{"session_id", chat}, {"kind", "files"}, {"path", "relative"}})), -32602);
    // The path is absolute, so it is the kind that is refused.
    EXPECT_EQ(errorOf("openings.add", object({{"session_id", chat}, {"kind", "terminal"}, {"path", "/"}})), -32602);
    EXPECT_EQ(errorOf("openings.add", object({{"session_id", "s-none"}, {"kind", "files"}, {"path", "/"}})), -32004);
    // An update checks the address as an add does; otherwise a page could be turned into what
    // could not be added.
    EXPECT_EQ(errorOf("openings.update", object({{"session_id", chat}, {"id", page["id"]}, {"url", "javascript:x"}})), -32602);
    EXPECT_EQ(errorOf("openings.remove", object({{"session_id", chat}, {"id", "o-none"}})), -32004);

    // Every change tells the clients the chat's whole list.
    seen.clear();
    result("openings.update",
           object({{"session_id", chat}, {"id", page["id"]}, {"url", "https://example.com/b"}, {"title", "B"}}));
    // result() stops reading at its reply, so a notification sent after that would still be
    // unread. Another round trip brings it into `seen`.
    result("test.echo", object({})); // what followed the answer
    const auto changed = take("openings.changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]["session_id"].asString(), chat);
    EXPECT_EQ(changed[0]["openings"].size(), 4u);

    // Removing leaves the others where they are; a reorder puts the named ones first.
    result("openings.remove", object({{"session_id", chat}, {"id", files["id"]}}));
    json::Value ids = json::Value::array();
    ids.push(doc["id"]);
    // Only the document is named and the others follow in their old order: document 0, page 1,
    // blank page 2.
    result("openings.reorder", object({{"session_id", chat}, {"ids", ids}}));
    const json::Value moved = result("openings.move_to_server", object({{"session_id", chat}, {"id", page["id"]}}))["opening"];
    // An opening moved to the server belongs to no chat, so it loses its session_id but stays the
    // same opening by its id.
    EXPECT_FALSE(moved.find("session_id"));
    EXPECT_EQ(moved["id"], page["id"]);

    const json::Value before = result("openings.list", object({{"all", true}}))["openings"];
    // Killed and not stopped, so nothing can be saved on the way out: each change must already be
    // in the store when it is answered.
    restart(true);
    const json::Value after = result("openings.list", object({{"all", true}}))["openings"];
    // Comparing the written texts covers the order and every member at once.
    EXPECT_EQ(json::write(after), json::write(before));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(item(after, 0)["id"], page["id"]) << "the server's own first";
    EXPECT_EQ(item(after, 0)["title"].asString(), "B");
    EXPECT_EQ(item(after, 1)["id"], doc["id"]);
    EXPECT_EQ(item(after, 1)["position"].asInt(), 0);
    // The page held place 1 before it moved out. The gap stays, so the blank page is still at 2.
    EXPECT_EQ(item(after, 2)["position"].asInt(), 2) << "a move leaves the others where they are";
}

// One daemon holds both ends here, and the test plays the device between them: it reads the
// waiting message, fetches its file, delivers it to the other chat and acknowledges it.
TEST_F(KeptBesideChats, LinkMessagesWaitUntilAcknowledgedAcrossACrashAndArriveOnce)
{
    const std::string from = newChat();
    const std::string to = newChat();
    // Gives a list of one link. `send` and `receive` are meant from the side of the chat that
    // holds it, so the two chats get opposite values under the same link id.
    const auto linkTo = [](const char *id, bool send, bool receive) {
        json::Value links = json::Value::array();
        links.push(*json::parse(std::string(R"({"link_id":")") + id + R"(","peer":{"name":"Other","server":"box"},"send":)"
                                + (send ? "true" : "false") + R"(,"receive":)" + (receive ? "true" : "false")
                                + R"(,"images":false,"files":true,"ask":false,"unknown":1})"));
        return links;
    };
    const json::Value set = result("links.set", object({{"session_id", from}, {"links", linkTo("c-1", true, false)}}));
    EXPECT_FALSE(item(set["links"], 0).find("unknown")) << "only a link's own members are kept";
    // What links.set answers is what was kept, not an echo of the request.
    EXPECT_EQ(json::write(result("links.get", object({{"session_id", from}}))["links"]), json::write(set["links"]));
    EXPECT_EQ(chatEvents(from, "connections").size(), 1u);
    // An id alone does not make a link.
    EXPECT_EQ(errorOf("links.set", object({{"session_id", from}, {"links", *json::parse(R"([{"link_id":"x"}])")}})), -32602);

    // A client watching the links hears of a message the moment it waits.
    EXPECT_EQ(result("links.pending", object({{"watch", true}}))["messages"].size(), 0u);
    json::Value files = json::Value::array();
    files.push(object({{"name", "notes.txt"}, {"mime", "text/plain"}, {"data", base64Encode("hello")}}));
    const json::Value sent = result(
        "test.link_send", object({{"session_id", from}, {"link_id", "c-1"}, {"text", "ping"}, {"files", files}}))["message"];
    const std::string messageId = sent["message_id"].asString();
    // Reads on past the reply, as the notice to the watching client may follow it.
    result("test.echo", object({}));
    const auto outgoing = take("links.outgoing");
    ASSERT_EQ(outgoing.size(), 1u);
    EXPECT_EQ(outgoing[0]["message"]["message_id"].asString(), messageId);
    // The size is that of the file, 5 bytes for "hello", and not of its base64 text, which has 8
    // characters.
    EXPECT_EQ(item(outgoing[0]["message"]["attachments"], 0)["size"].asInt(), 5);
    EXPECT_EQ(chatEvents(from, "peer_message_out").size(), 1u);
    // The chat has no link c-9. That is an ordinary result without a message, not an error, which
    // result() would report.
    EXPECT_FALSE(result("test.link_send", object({{"session_id", from}, {"link_id", "c-9"}, {"text", "x"}})).find("message"));
    // A link past its end carries nothing more.
    json::Value both = linkTo("c-1", true, false);
    json::Value ended = linkTo("c-2", true, false).elements()[0];
    ended.set("expires_at", "2020-01-01T00:00:00.500Z");
    both.push(std::move(ended));
    // A link whose end has already passed can still be set; it is the sending over it that yields
    // no message.
    result("links.set", object({{"session_id", from}, {"links", both}}));
    EXPECT_FALSE(result("test.link_send", object({{"session_id", from}, {"link_id", "c-2"}, {"text", "late"}})).find("message"));

    // Killed before anyone carried it: it is still waiting, with its attachment.
    restart(true);
    // The answer itself lists what waits, so a client that connects after the sending misses
    // nothing.
    const json::Value pending = result("links.pending", object({{"watch", true}}))["messages"];
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(item(pending, 0)["message_id"].asString(), messageId);
    EXPECT_EQ(result("links.fetch", object({{"message_id", messageId}, {"attachment", 0}}))["data"].asString(),
              base64Encode("hello"));
    // Attachments are counted from 0 and this message has one, so 1 names nothing.
    EXPECT_EQ(errorOf("links.fetch", object({{"message_id", messageId}, {"attachment", 1}})), -32004);

    // The other chat takes it once, however often it is delivered; a link it lacks takes nothing.
    result("links.set", object({{"session_id", to}, {"links", linkTo("c-1", false, true)}}));
    json::Value carried = json::Value::array();
    // A name that climbs out of its folder, to show below that the sender's name does not decide
    // where the file is kept.
    carried.push(object({{"name", "../../notes.txt"}, {"mime", "text/plain"}, {"data", base64Encode("hello")}}));
    // The same message id both times. The second delivery is also answered as delivered, so a
    // carrier that lost the first answer can repeat it, yet the chat gets a single user_message.
    for (int i = 0; i < 2; ++i) {
        const json::Value delivered = result(
            "links.deliver",
            object(
                {{"session_id", to}, {"message_id", messageId}, {"link_id", "c-1"}, {"text", "ping"}, {"attachments", carried}}));
        EXPECT_TRUE(delivered["delivered"].asBool());
    }
    // A link the chat lacks gives delivered false in a normal result, not an error.
    EXPECT_FALSE(result("links.deliver",
                        object({{"session_id", to}, {"message_id", "m-2"}, {"link_id", "c-7"}, {"text", "x"}}))["delivered"]
                     .asBool());
    const auto arrived = chatEvents(to, "user_message");
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0]["source"].asString(), "peer");
    EXPECT_EQ(arrived[0]["from"]["link_id"].asString(), "c-1");
    const std::string kept = item(arrived[0]["from"]["attachments"], 0)["path"].asString();
    // Kept in the message's own folder whatever name the file came with.
    EXPECT_EQ(kept.substr(0, kept.rfind('/')), folder.path() + "/data/links/" + messageId) << kept;
    struct stat info {};
    // The path in the event must lead to a file that is really there.
    EXPECT_EQ(::stat(kept.c_str(), &info), 0);

    // Acknowledged, it waits no more; a second acknowledgement changes nothing.
    EXPECT_EQ(result("links.ack", object({{"message_id", messageId}, {"result", "delivered"}}))["status"].asString(),
              "delivered");
    // The answer is the status that stands, not the one asked for, so a late carrier learns how
    // the message ended.
    EXPECT_EQ(
        result("links.ack", object({{"message_id", messageId}, {"result", "refused"}, {"reason", "late"}}))["status"].asString(),
        "delivered");
    // The sending chat hears of the first one.
    const auto statuses = chatEvents(from, "peer_message_status");
    // Two acknowledgements were sent, but only the one that changed the status makes an event.
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0]["message_id"].asString(), messageId);
    EXPECT_EQ(statuses[0]["status"].asString(), "delivered");
    EXPECT_EQ(errorOf("links.ack", object({{"message_id", "m-none"}, {"result", "delivered"}})), -32004);
    // The result is checked even though this message is already settled, so an unknown word is
    // refused and not passed over.
    EXPECT_EQ(errorOf("links.ack", object({{"message_id", messageId}, {"result", "lost"}})), -32602);
    // A clean stop this time: the acknowledgement has to be kept as well, or the message would be
    // waiting again.
    restart(false);
    EXPECT_EQ(result("links.pending", object({{"watch", false}}))["messages"].size(), 0u);
    EXPECT_EQ(result("links.get", object({{"session_id", to}}))["links"].size(), 1u);
}

// Covers both sorts of schedule: the repeat, which belongs to a chat and prompts that chat, and
// one with an agent and folder of its own that opens a chat when it runs.
TEST_F(KeptBesideChats, AChatsRepeatAndAScheduleOfItsOwnSendTheirPromptsAndAreKept)
{
    const std::string chat = newChat();
    // Watching comes first, so that the creation below is announced to this client.
    result("schedules.list", object({{"watch", true}}));
    const auto every = *json::parse(R"({"kind":"daily","time":"09:00"})");
    const json::Value made = result("schedules.create",
                                    object({{"session_id", chat},
                                            {"prompt", "Check the build."},
                                            {"every", every},
                                            {"time_zone", "UTC"},
                                            {"goal", false}}))["schedule"];
    EXPECT_EQ(made["chat_id"].asString(), chat);
    EXPECT_TRUE(made["enabled"].asBool());
    EXPECT_TRUE(made["next_run_at"].isString());
    // No echo is needed before this, as the notice is expected ahead of the reply to the request
    // that caused it. Taking it also empties `seen` of it.
    EXPECT_EQ(take("schedules.changed").size(), 1u);
    // A chat has one repeat: making another changes it.
    const json::Value again = result("schedules.create",
                                     object({{"session_id", chat},
                                             {"prompt", "Check it again."},
                                             {"every", every},
                                             {"time_zone", "UTC"},
                                             {"goal", false}}))["schedule"];
    // The same id shows that the first schedule was changed and no second one made.
    EXPECT_EQ(again["id"], made["id"]);
    EXPECT_EQ(again["prompt"].asString(), "Check it again.");

    // Runs at once, whatever the time of day, and names the chat that got the prompt.
    EXPECT_EQ(result("schedules.run_now", object({{"schedule_id", made["id"]}}))["session_id"].asString(), chat);
    const auto prompts = chatEvents(chat, "user_message");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0]["source"].asString(), "schedule");
    // The prompt sent is the changed one; the text of the first creation is gone.
    EXPECT_EQ(item(prompts[0]["content"], 0)["text"].asString(), "Check it again.");

    // The editor's schedule starts a new chat for its run.
    const json::Value own = result("schedules.create",
                                   object({{"name", "Nightly"},
                                           {"agent", "claude"},
                                           {"cwd", folder.path()},
                                           {"prompt", "Tidy up."},
                                           {"every", every},
                                           {"time_zone", "Europe/Berlin"},
                                           {"permissions", "auto"},
                                           {"config", object({})},
                                           {"goal", false},
                                           {"fresh_session", true},
                                           {"enabled", false}}))["schedule"];
    // It has no next run while it is off, but run_now below still runs it.
    EXPECT_FALSE(own.find("next_run_at")) << "switched off";
    const std::string ran = result("schedules.run_now", object({{"schedule_id", own["id"]}}))["session_id"].asString();
    EXPECT_NE(ran, chat);
    // The chat made for the run is found by its id and must carry the schedule's name as its
    // title.
    const json::Value chats = result("sessions.list", object({}))["sessions"];
    bool titled = false;
    for (const auto &s : chats.asArray())
        titled = titled || (s["id"].asString() == ran && s["title"].asString() == "Nightly");
    EXPECT_TRUE(titled) << json::write(chats);

    // The chat and the prompt are good, so the refusal is for the kind of repeat.
    EXPECT_EQ(errorOf("schedules.create",
                      object({{"session_id", chat}, {"prompt", "x"}, {"every", *json::parse(R"({"kind":"cron"})")}})),
              -32602);
    EXPECT_EQ(errorOf("schedules.run_now", object({{"schedule_id", "sch-none"}})), -32004);

    restart(false);
    const json::Value kept = result("schedules.list", object({{"watch", false}}))["schedules"];
    // Two, not three: the repeat that was made and then changed, and the Nightly one. The items
    // are read in the order they were made.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(item(kept, 0)["last_result"].asString(), "Sent.");
    EXPECT_EQ(item(kept, 0)["last_session_id"].asString(), chat);
    EXPECT_EQ(item(kept, 1)["time_zone"].asString(), "Europe/Berlin");
    result("schedules.delete", object({{"schedule_id", made["id"]}}));
    EXPECT_EQ(result("schedules.list", object({}))["schedules"].size(), 1u);
}


// Files that arrive in one message share one folder, so names that clash must not let one file
// overwrite another.
TEST_F(KeptBesideChats, FilesOfOneMessageWithTheSameNameAreAllKept)
{
    const std::string chat = newChat();
    const json::Value links = *json::parse(R"([{"link_id":"c-same","peer":{"name":"Other","server":"box"},"send":true,)"
                                           R"("receive":true,"images":false,"files":true,"ask":false}])");
    result("links.set", object({{"session_id", chat}, {"links", links}}));
    json::Value files = json::Value::array();
    // Names picked to collide: one given twice, one that differs by a leading dot, and one that a
    // numbering of the second notes.txt could itself come up with.
    for (const auto &[name, data] :
         {std::pair{"notes.txt", "one"}, {"notes.txt", "two"}, {".notes.txt", "three"}, {"notes-2.txt", "four"}})
        files.push(object({{"name", name}, {"mime", "text/plain"}, {"data", base64Encode(data)}}));
    EXPECT_TRUE(result("links.deliver",
                       object({{"session_id", chat},
                               {"message_id", "m-same"},
                               {"link_id", "c-same"},
                               {"text", "four files"},
                               {"attachments", files}}))["delivered"]
                    .asBool());
    // Holds the contents and not the names, so the daemon is free to choose names. A file that was
    // overwritten would be missing here.
    std::multiset<std::string> kept;
    const std::string inbox = folder.path() + "/data/links/m-same";
    if (DIR *dir = ::opendir(inbox.c_str())) {
        // Skipping names with a leading dot leaves out the folder's own two entries. It also means
        // that ".notes.txt" must be kept under a visible name to be counted.
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                kept.insert(readFile(inbox + "/" + entry->d_name).value_or(""));
        ::closedir(dir);
    }
    EXPECT_EQ(kept, (std::multiset<std::string>{"one", "two", "three", "four"}));
}

// The link is checked at the receiving end too, whatever the sender let through. A delivery that
// breaks its rules is an error, -32009, unlike one over a missing link.
TEST_F(KeptBesideChats, ADeliveryKeepsTheLinksRulesOnFiles)
{
    const std::string chat = newChat();
    // Files pass on the link, images do not.
    const json::Value links = *json::parse(R"([{"link_id":"c-rules","peer":{"name":"Other","server":"box"},"send":true,)"
                                           R"("receive":true,"images":false,"files":true,"ask":false}])");
    result("links.set", object({{"session_id", chat}, {"links", links}}));
    // Makes `count` files of `bytes` bytes each, so that a case can go past one limit alone.
    const auto files = [](size_t count, const char *mime, size_t bytes) {
        json::Value list = json::Value::array();
        for (size_t i = 0; i < count; ++i)
            list.push(
                object({{"name", "f" + std::to_string(i)}, {"mime", mime}, {"data", base64Encode(std::string(bytes, 'x'))}}));
        return list;
    };
    // Ten files pass and the eleventh is too many. The image type is in mixed case, so letter case
    // must not get it past the rule. The last file has 26214401 bytes, one more than 25 MB.
    const struct {
        const char *what;
        json::Value attachments;
        bool refused;
    } cases[] = {
        {"ten files", files(10, "text/plain", 3), false},
        {"eleven files", files(11, "text/plain", 3), true},
        {"an image", files(1, "Image/PNG", 3), true},
        {"a file over 25 MB", files(1, "application/zip", 25 * 1024 * 1024 + 1), true},
    };
    // Gives each delivery a message id of its own. With a repeated id, a later case could be taken
    // for a message that has already arrived.
    int n = 0;
    for (const auto &c : cases) {
        // call() and not result(), because a refusal is an expected reply here.
        const json::Value reply = call("links.deliver",
                                       object({{"session_id", chat},
                                               {"message_id", "m-r" + std::to_string(n++)},
                                               {"link_id", "c-rules"},
                                               {"text", c.what},
                                               {"attachments", c.attachments}}));
        // Compares two truths, so an accepted case that failed with another code would pass this
        // line; the check for `delivered` below catches it.
        EXPECT_EQ(reply["error"]["code"].asInt() == -32009, c.refused) << c.what;
        if (!c.refused) {
            EXPECT_TRUE(reply["result"]["delivered"].asBool()) << c.what;
        }
    }
}

// How many rows of a table of the daemon's store hold `text` in `column`.
static int64_t rowsHolding(Database &db, const std::string &table, const char *column, const std::string &text)
{
    // Placeholders stand for values only, so the table and column names go into the text itself.
    // instr() finds the text anywhere in the column, which serves a plain id as well as a longer
    // record that contains it.
    const std::string sql = "SELECT count(*) FROM " + table + " WHERE instr(" + column + ", ?) > 0";
    Statement query = db.prepare(sql.c_str());
    query.bind(1, text);
    // -1 is no count a test expects, so a query that gives no row cannot pass for an empty table.
    return query.step() ? query.integer(0) : -1;
}

// Gives one chat something of every kind, deletes it, and looks for remains first through the
// socket and then in the tables.
TEST_F(KeptBesideChats, ADeletedChatsOpeningsLinksAndRepeatLeaveTheStoreWithIt)
{
    const std::string chat = newChat();
    const std::string other = newChat();
    result("openings.add", object({{"session_id", chat}, {"kind", "web"}, {"url", "https://example.org/"}, {"title", "Docs"}}));
    // The other chat's opening is the counterpart: it has to stay, which shows that the deletion
    // goes by chat.
    result("openings.add", object({{"session_id", other}, {"kind", "web"}, {"url", "https://example.org/"}, {"title", "Kept"}}));
    const json::Value links = *json::parse(R"([{"link_id":"c-del","peer":{"name":"Other","server":"box"},"send":true,)"
                                           R"("receive":true,"images":false,"files":true,"ask":false}])");
    result("links.set", object({{"session_id", chat}, {"links", links}}));
    // This message is never acknowledged, so it is still waiting when its chat is deleted. The
    // delivery below covers the other direction.
    result("test.link_send", object({{"session_id", chat}, {"link_id", "c-del"}, {"text", "ping"}}));
    json::Value files = json::Value::array();
    files.push(object({{"name", "notes.txt"}, {"mime", "text/plain"}, {"data", base64Encode("hello")}}));
    const std::string inbox = folder.path() + "/data/links/m-in";
    EXPECT_TRUE(result("links.deliver",
                       object({{"session_id", chat},
                               {"message_id", "m-in"},
                               {"link_id", "c-del"},
                               {"text", "pong"},
                               {"attachments", files}}))["delivered"]
                    .asBool());
    struct stat info {};
    // The folder has to be there first, or its absence after the deletion would prove nothing.
    ASSERT_EQ(::stat(inbox.c_str(), &info), 0);
    const auto every = *json::parse(R"({"kind":"daily","time":"09:00"})");
    const std::string repeat = result("schedules.create",
                                      object({{"session_id", chat},
                                              {"prompt", "Again."},
                                              {"every", every},
                                              {"time_zone", "UTC"},
                                              {"goal", false}}))["schedule"]["id"]
                                   .asString();
    // Watching starts only after the repeat is made, so a notice seen later comes from the
    // deletion and not from the creation.
    result("schedules.list", object({{"watch", true}}));

    result("session.delete", object({{"session_id", chat}}));
    result("test.echo", object({}));
    EXPECT_FALSE(take("schedules.changed").empty()) << "the repeat's watchers hear it went";
    const json::Value left = result("schedules.list", object({}));
    for (const json::Value &s : left["schedules"].asArray())
        EXPECT_NE(s["id"].asString(), repeat);
    // With its chat gone the message waits no more, though nobody carried it.
    EXPECT_EQ(result("links.pending", object({}))["messages"].size(), 0u);
    EXPECT_EQ(result("openings.list", object({{"all", true}}))["openings"].size(), 1u);
    EXPECT_NE(::stat(inbox.c_str(), &info), 0) << "the files that came over its link are gone";

    client.reset();
    // Stopped before the store is opened, so the tables are read while no daemon is changing them.
    EXPECT_EQ(daemon->stop(), 0);
    std::string error;
    auto db = Database::open(folder.path() + "/data/history/chats.db", &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(rowsHolding(*db, "openings", "session_id", chat), 0);
    EXPECT_EQ(rowsHolding(*db, "openings", "session_id", other), 1);
    EXPECT_EQ(rowsHolding(*db, "chat_links", "session_id", chat), 0);
    // The chat's id is looked for inside the message bodies here, and inside the schedules'
    // records below. The inbox is searched by link id, which this chat alone uses.
    EXPECT_EQ(rowsHolding(*db, "link_messages", "body", chat), 0);
    EXPECT_EQ(rowsHolding(*db, "link_inbox", "link_id", "c-del"), 0);
    EXPECT_EQ(rowsHolding(*db, "schedules", "record", chat), 0);
}

// Removes the chat's row behind the daemon's back and then only starts and stops it. No request is
// made in between, so the cleaning has to come from the start itself.
TEST_F(KeptBesideChats, WhatAnOlderDaemonLeftOfADeletedChatGoesWhenTheDaemonStarts)
{
    const std::string chat = newChat();
    result("openings.add", object({{"session_id", chat}, {"kind", "web"}, {"url", "https://example.org/"}, {"title", "Docs"}}));
    const json::Value links = *json::parse(R"([{"link_id":"c-old","peer":{"name":"Other","server":"box"},"send":true,)"
                                           R"("receive":true,"images":false,"files":true,"ask":false}])");
    result("links.set", object({{"session_id", chat}, {"links", links}}));
    // An older daemon deleted the chat and nothing else.
    client.reset();
    EXPECT_EQ(daemon->stop(), 0);
    const std::string store = folder.path() + "/data/history/chats.db";
    {
        // The braces close this connection to the store before the next daemon opens it.
        std::string error;
        auto db = Database::open(store, &error);
        ASSERT_TRUE(db) << error;
        db->write();
        // Only the row in chats goes; the opening and the link stay behind with the id of a chat
        // that no longer exists.
        db->prepare("DELETE FROM chats WHERE id = ?").bind(1, chat).run();
        db->commit();
    }
    daemon = std::make_unique<DaemonProcess>(folder.path());
    ASSERT_TRUE(daemon->listening()) << daemon->errors();
    // Stopped again before the tables are read, so what is counted is what the daemon left in the
    // store.
    EXPECT_EQ(daemon->stop(), 0);
    std::string error;
    auto db = Database::open(store, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(rowsHolding(*db, "openings", "session_id", chat), 0);
    EXPECT_EQ(rowsHolding(*db, "chat_links", "session_id", chat), 0);
}
