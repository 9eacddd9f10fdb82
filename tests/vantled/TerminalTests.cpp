// vantled's terminals through its socket: a shell on a pseudo-terminal whose output reaches a
// client in order and numbered by offset, is replayed after an offset across a detach and a lost
// client (50 MB through the terminal, every byte once), is cut short when more went by than is
// held, and ends with its shell or when a client closes it.

#include "DaemonRunner.h"

#include "vantled/base/Clock.h"
#include "common/Base64.h"
#include "vantled/terminals/Terminal.h"
#include "vantled/terminals/TerminalOutputForms.h"
#include "vantled/transport/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

std::string base64Of(const std::string &bytes)
{
    return base64Encode(bytes);
}

// A terminal's output as one client hears it: each piece must start where the last ended.
struct OutputStream {
    std::string id;
    std::string bytes;
    int64_t end = 0;
    int pieces = 0;
    int textPieces = 0;
    size_t wireBytes = 0; // of the pieces' text or Base64
    int outOfOrder = 0;

    void takeReplay(const json::Value &attach)
    {
        const int64_t offset = attach["result"]["offset"].asInt();
        if (offset != end)
            ++outOfOrder;
        const std::string replay = *base64Decode(attach["result"]["replay"].asString());
        bytes += replay;
        end = offset + int64_t(replay.size());
    }
    // Takes the message when it is this terminal's output; whether it was.
    bool take(const json::Value &message)
    {
        if (message["method"].asString() != "terminal.output" || message["params"]["terminal_id"].asString() != id)
            return false;
        // Text output comes as a JSON string to a client that asked for it, else as Base64.
        const json::Value &text = message["params"]["text"];
        const std::string data = text.isString() ? text.asString() : *base64Decode(message["params"]["data"].asString());
        textPieces += text.isString();
        wireBytes += text.isString() ? text.asString().size() : message["params"]["data"].asString().size();
        if (message["params"]["offset"].asInt() != end)
            ++outOfOrder;
        bytes += data;
        end += int64_t(data.size());
        ++pieces;
        return true;
    }
};

class TerminalTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<DaemonProcess> daemon = std::make_unique<DaemonProcess>(folder.path());
    std::unique_ptr<RawClient> client;

    void SetUp() override
    {
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        client = connectClient();
    }
    std::unique_ptr<RawClient> connectClient(const std::vector<std::string> &features = {})
    {
        auto c = std::make_unique<RawClient>(daemon->socket());
        c->hello(features);
        return c;
    }
    std::string create(RawClient &c, json::Value params = object({{"cols", 80}, {"rows", 24}}))
    {
        const json::Value reply = c.call("terminal.create", params);
        return reply["result"]["terminal"]["id"].asString();
    }
    // Types `text`. The echo of what is typed may come before the input's reply: it goes to
    // `stream`, whose pieces must each start where the last ended.
    void type(RawClient &c, const std::string &id, const std::string &text, OutputStream *stream = nullptr)
    {
        std::vector<json::Value> before;
        const auto reply = c.replyTo(c.send("terminal.input", object({{"terminal_id", id}, {"data", base64Of(text)}})), &before);
        ASSERT_TRUE(reply && reply->find("result")) << (reply ? json::write(*reply) : std::string("no reply"));
        if (stream)
            for (const auto &m : before)
                stream->take(m);
    }
    // Reads the client's messages into `stream` until `done` holds (at most `ms`).
    // Other messages go to `other`.
    template <typename Done>
    bool readUntil(RawClient &c, OutputStream &stream, Done done, int ms = 20000,
                   const std::function<void(const json::Value &)> &other = {})
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            if (auto m = c.next(50); m && !stream.take(*m) && other)
                other(*m);
        }
        return true;
    }
    // The writing end of `pipe` once the shell's `cat` opened it (-1 if it never does), without
    // blocking.
    static int pipeCatOpened(const std::string &pipe)
    {
        int fd = -1;
        for (int i = 0; i < 400 && fd < 0; ++i) {
            fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return fd;
    }
    // Answers the request, taking the output that comes before its reply.
    json::Value callTaking(RawClient &c, OutputStream &stream, const std::string &method, const json::Value &params)
    {
        std::vector<json::Value> before;
        const auto reply = c.replyTo(c.send(method, params), &before);
        for (const auto &m : before)
            stream.take(m);
        return reply.value_or(json::Value());
    }
    json::Value listed(RawClient &c, const std::string &id)
    {
        const json::Value reply = c.call("terminals.list");
        for (const auto &t : reply["result"]["terminals"].asArray())
            if (t["id"].asString() == id)
                return t;
        return {};
    }
};

// 50 MB of numbered lines.
std::string numberedLines(size_t total)
{
    std::string out;
    out.reserve(total + 64);
    char line[80];
    for (size_t n = 0; out.size() < total; ++n) {
        const int length = std::snprintf(line, sizeof line, "%09zu:abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRS\n", n);
        out.append(line, size_t(length));
    }
    out.resize(total);
    out.back() = '\n';
    return out;
}

// Writes into a pipe as far as it takes without waiting.
size_t writeSome(int fd, const std::string &data, size_t from, size_t to)
{
    const ssize_t n = ::write(fd, data.data() + from, std::min<size_t>(to - from, 1 << 20));
    return n > 0 ? size_t(n) : 0;
}

} // namespace

// Where output stops being whole UTF-8, and which form each piece then takes.
TEST(TerminalOutputForms, TextGoesAsFarAsItIsWholeUtf8AndOnlyWhereItIsShorter)
{
    using terminal_output::utf8Prefix;
    const std::pair<std::string, size_t> prefixes[] = {
        {"", 0},
        {"plain ascii, longer than a word at a time", 41},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 14},
        {"ab\xc3", 2},             // cut in two at the end
        {"ab\xf0\x9f\x98", 2},     // likewise, four bytes long
        {"ab\xc0\xafcd", 2},       // an overlong slash
        {"ab\xe0\x80\xafcd", 2},   // likewise in three bytes
        {"ab\xed\xa0\x80cd", 2},   // a surrogate
        {"ab\xf4\x90\x80\x80", 2}, // past U+10FFFF
        {"ab\xf5\x80\x80\x80", 2},
        {"ab\xffcd", 2},
        {"ab\x80cd", 2},       // a continuation byte alone
        {"ab\xe2\x28\xa1", 2}, // a bad second byte
        {"ab\xe2\x82\x28", 2}, // a bad third byte
        {"12345678\xc3\xa9", 10},
        {std::string("nul\0inside", 10), 10},
    };
    for (const auto &[bytes, whole] : prefixes)
        EXPECT_EQ(utf8Prefix(bytes), whole) << json::quoted(std::string(bytes.begin(), bytes.end()));

    const auto pieces = [](std::string_view bytes) { return terminal_output::textParams("t-1", 100, bytes); };
    EXPECT_EQ(pieces("hi \"you\"\n"), std::vector<std::string>{R"({"terminal_id":"t-1","offset":100,"text":"hi \"you\"\n"})"});
    // What is not UTF-8 follows as Base64, from where the text ends.
    EXPECT_EQ(pieces("ok\xe2\x82"),
              (std::vector<std::string>{R"({"terminal_id":"t-1","offset":100,"text":"ok"})",
                                        R"({"terminal_id":"t-1","offset":102,"data":"4oI="})"}));
    // Output all escapes would be longer as text: it goes as Base64, whole.
    EXPECT_EQ(pieces("\x1b\x1b\x1b\x1b\xff"),
              std::vector<std::string>{R"({"terminal_id":"t-1","offset":100,"data":"GxsbG/8="})"});
    EXPECT_EQ(pieces("\xffok"), std::vector<std::string>{R"({"terminal_id":"t-1","offset":100,"data":"/29r"})"});
}

// The terminal itself, no daemon around it: `cat` on a pseudo-terminal that echoes what is typed.
TEST(TerminalEcho, AKeystrokeIsEchoedBeforeItsInputReturnsAndAPasteIsNotWaitedOn)
{
    SystemClock clock;
    EventLoop loop(clock);
    PtyProcess process;
    std::string error;
    ASSERT_TRUE(PtyProcess::start({"/bin/cat", {"cat"}, {"PATH=/usr/bin:/bin"}, "/", 80, 24}, process, &error)) << error;
    std::string heard;
    Terminal terminal(loop, {}, process,
                      {[&](Terminal &, int64_t, std::string_view bytes) { heard += bytes; }, [](Terminal &) {}});
    terminal.setEchoWait(20000); // the kernel's echo comes however loaded the machine is
    terminal.input("a1");
    EXPECT_EQ(heard, "a1") << "handed on within the input, not a turn of the loop later";
    EXPECT_EQ(terminal.ring().end(), 2);
    // Pasted text is not waited on: its echo comes with the loop's next turn.
    heard.clear();
    terminal.input(std::string(Terminal::typedBytes + 1, 'x'));
    EXPECT_EQ(heard, "");
    for (int turn = 0; turn < 1000 && heard.size() < Terminal::typedBytes + 1; ++turn)
        loop.turn(20);
    EXPECT_EQ(heard, std::string(Terminal::typedBytes + 1, 'x'));
}

TEST_F(TerminalTest, FiftyMegabytesArriveInOrderOnceEachAcrossADetachAndALostClient)
{
    const std::string data = numberedLines(50u << 20);
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    OutputStream stream;
    stream.id = create(*client);
    stream.takeReplay(client->call("terminal.attach", object({{"terminal_id", stream.id}})));
    type(*client, stream.id, "stty -echo -opost; printf '@@BEGIN@@\\n'; cat " + pipe + "; printf '@@END@@\\n'\n", &stream);

    // The shell's cat opens the pipe; the test writes it without blocking, reading as it goes.
    const int fd = pipeCatOpened(pipe);
    ASSERT_GE(fd, 0) << "the shell never opened the pipe";
    size_t written = 0;
    const auto received = [&] {
        const size_t begin = stream.bytes.find("@@BEGIN@@\n");
        return begin == std::string::npos ? size_t(0) : stream.bytes.size() - begin - 10;
    };
    const auto pumpTo = [&](RawClient &c, size_t upTo) {
        return readUntil(
            c, stream,
            [&] {
                written += writeSome(fd, data, written, upTo);
                return written == upTo && received() >= upTo;
            },
            120000);
    };

    ASSERT_TRUE(pumpTo(*client, 12u << 20)) << received();

    // Detached, 2 MB more go by; attaching again after what was heard replays just those.
    const auto detached = callTaking(*client, stream, "terminal.detach", object({{"terminal_id", stream.id}}));
    ASSERT_TRUE(detached.find("result"));
    const int64_t heard = stream.end;
    const size_t away = written + (2u << 20);
    while (written < away) {
        written += writeSome(fd, data, written, away);
        if (auto m = client->next(5)) {
            EXPECT_FALSE(stream.take(*m)) << "output after the detach";
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto again = client->call("terminal.attach", object({{"terminal_id", stream.id}, {"after", heard}}));
    EXPECT_EQ(again["result"]["offset"].asInt(), heard);
    EXPECT_FALSE(again["result"]["truncated"].asBool());
    stream.takeReplay(again);
    ASSERT_TRUE(pumpTo(*client, 30u << 20)) << received();

    // The client goes without a word; another one picks up where it left off.
    const int64_t lastHeard = stream.end;
    client.reset();
    client = connectClient();
    stream.takeReplay(client->call("terminal.attach", object({{"terminal_id", stream.id}, {"after", lastHeard}})));
    ASSERT_TRUE(pumpTo(*client, data.size())) << received();
    ::close(fd);
    ASSERT_TRUE(readUntil(*client, stream, [&] { return stream.bytes.find("@@END@@\n") != std::string::npos; }));

    EXPECT_EQ(stream.outOfOrder, 0);
    const size_t begin = stream.bytes.find("@@BEGIN@@\n") + 10;
    const size_t end = stream.bytes.find("@@END@@\n");
    ASSERT_EQ(end - begin, data.size());
    EXPECT_TRUE(stream.bytes.compare(begin, data.size(), data) == 0) << "every byte once, in order";
}

// Output that is text goes as text to a client that asked for it, and as Base64 to one that did
// not; bytes that are not UTF-8 (a stray byte, a character the shell's writes cut in two) go as
// Base64 to both. Either way each client has every byte once, in order.
TEST_F(TerminalTest, TextOutputGoesAsTextToAClientThatAskedAndEveryByteArrivesEitherWay)
{
    std::string data;
    for (int i = 0; data.size() < (3u << 20); ++i) {
        data += "line " + std::to_string(i)
            + " \"quoted\" back\\slash\ttab \x1b[1mbold\x1b[0m caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n";
        if (i % 500 == 7)
            data += "stray \xff\xfe byte, cut \xe2\x82 character\n";
    }
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    auto texts = connectClient({"terminal_text"});
    OutputStream plain, text;
    plain.id = text.id = create(*client);
    plain.takeReplay(client->call("terminal.attach", object({{"terminal_id", plain.id}})));
    text.takeReplay(texts->call("terminal.attach", object({{"terminal_id", text.id}})));
    type(*client, plain.id, "stty -echo -opost; printf '@@BEGIN@@\\n'; cat " + pipe + "; printf '@@END@@\\n'\n", &plain);
    const int fd = pipeCatOpened(pipe);
    ASSERT_GE(fd, 0) << "the shell never opened the pipe";
    size_t written = 0;
    const auto ended = [](const OutputStream &s) { return s.bytes.find("@@END@@\n") != std::string::npos; };
    // Both clients read in turn while the pipe is written in pieces of odd sizes.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !(ended(plain) && ended(text)) && std::chrono::steady_clock::now() < until;) {
        if (written < data.size()) {
            written += writeSome(fd, data, written, std::min(data.size(), written + 4093));
            if (written == data.size())
                ::close(fd);
        }
        for (const auto &[c, s] : {std::pair{client.get(), &plain}, std::pair{texts.get(), &text}})
            while (auto m = c->next(1))
                s->take(*m);
    }
    for (const OutputStream *s : {&plain, &text}) {
        ASSERT_TRUE(ended(*s));
        EXPECT_EQ(s->outOfOrder, 0);
        const size_t begin = s->bytes.find("@@BEGIN@@\n") + 10;
        ASSERT_EQ(s->bytes.find("@@END@@\n") - begin, data.size());
        EXPECT_TRUE(s->bytes.compare(begin, data.size(), data) == 0) << "every byte once, in order";
    }
    EXPECT_EQ(plain.textPieces, 0);
    EXPECT_GT(text.textPieces, text.pieces / 2);
    EXPECT_GT(text.pieces - text.textPieces, 0) << "the stray bytes go as Base64";
    EXPECT_LT(double(text.wireBytes), 0.85 * double(plain.wireBytes)) << text.wireBytes << " against " << plain.wireBytes;
}

TEST_F(TerminalTest, AShellOutlivesItsClientsAndWhatWasNotHeldIsSaidToBeCutShort)
{
    const std::string id = create(*client);
    const std::string done = folder.file("done");
    type(*client, id, "echo first-$((6*7)); head -c 6000000 /dev/zero | tr '\\0' x; echo; touch " + done + "\n");
    client.reset();
    for (int i = 0; i < 400 && ::access(done.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(::access(done.c_str(), F_OK), 0);

    // A new client finds the terminal running; from the start, only the newest output is held.
    client = connectClient();
    EXPECT_EQ(listed(*client, id)["status"].asString(), "running");
    const auto attach = client->call("terminal.attach", object({{"terminal_id", id}, {"after", 0}}));
    EXPECT_TRUE(attach["result"]["truncated"].asBool());
    EXPECT_GT(attach["result"]["offset"].asInt(), 1'000'000);
    const std::string replay = *base64Decode(attach["result"]["replay"].asString());
    EXPECT_GE(replay.size(), size_t(1) << 20);
    EXPECT_EQ(replay.find("first-42"), std::string::npos);
    EXPECT_NE(replay.find("xxxxxxxx"), std::string::npos);

    // An offset still held is replayed from there, not cut short.
    const int64_t end = attach["result"]["offset"].asInt() + int64_t(replay.size());
    const auto recent = client->call("terminal.attach", object({{"terminal_id", id}, {"after", end - 10}}));
    EXPECT_FALSE(recent["result"]["truncated"].asBool());
    EXPECT_EQ(recent["result"]["offset"].asInt(), end - 10);
}

TEST_F(TerminalTest, AChatsTerminalStartsInItsFolderFollowsItsSizeAndEndsWithItsShell)
{
    const std::string work = folder.file("work");
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    const auto chat = client->call("session.create", object({{"agent", "echo"}, {"cwd", work}}));
    const std::string chatId = chat["result"]["session"]["id"].asString();
    ASSERT_FALSE(chatId.empty()) << json::write(chat);

    OutputStream stream;
    stream.id = create(*client, object({{"cols", 90}, {"rows", 30}, {"from_chat", chatId}}));
    const json::Value info = listed(*client, stream.id);
    EXPECT_EQ(info["from_chat"].asString(), chatId);
    EXPECT_EQ(info["cwd"].asString(), work);
    stream.takeReplay(client->call("terminal.attach", object({{"terminal_id", stream.id}})));
    callTaking(*client, stream, "terminal.resize", object({{"terminal_id", stream.id}, {"cols", 101}, {"rows", 33}}));
    type(*client, stream.id, "echo at-$(pwd) size-$(stty size | tr ' ' x)\n", &stream);
    ASSERT_TRUE(readUntil(*client, stream, [&] { return stream.bytes.find("size-33x101") != std::string::npos; }))
        << stream.bytes;
    EXPECT_NE(stream.bytes.find("at-" + work), std::string::npos);

    // Moved out of its chat, it is the server's own.
    const auto moved = client->call("terminal.move_to_server", object({{"terminal_id", stream.id}}));
    EXPECT_FALSE(moved["result"]["terminal"].find("from_chat"));

    // The shell exits: its end and code reach the client, and it stays listed as ended.
    json::Value exit;
    type(*client, stream.id, "exit 7\n");
    ASSERT_TRUE(readUntil(
        *client, stream, [&] { return !exit.isNull(); }, 20000,
        [&](const json::Value &m) {
            if (m["method"].asString() == "terminal.exit")
                exit = m["params"];
        }));
    EXPECT_EQ(exit["terminal_id"].asString(), stream.id);
    EXPECT_EQ(exit["code"].asInt(), 7);
    EXPECT_EQ(listed(*client, stream.id)["status"].asString(), "ended");
    EXPECT_EQ(listed(*client, stream.id)["exit_code"].asInt(), 7);

    // Closing takes it off the list.
    EXPECT_TRUE(client->call("terminal.close", object({{"terminal_id", stream.id}})).find("result"));
    EXPECT_TRUE(listed(*client, stream.id).isNull());
}

TEST_F(TerminalTest, BadRequestsAreRefused)
{
    const std::string id = create(*client);
    struct Case {
        const char *method;
        json::Value params;
        int code;
    };
    const Case cases[] = {
        {"terminal.attach", object({{"terminal_id", "t-none"}}), -32004},
        {"terminal.input", object({{"terminal_id", "t-none"}, {"data", ""}}), -32004},
        {"terminal.input", object({{"terminal_id", id}, {"data", "not base64!"}}), -32602},
        {"terminal.create", object({{"cols", 0}, {"rows", 24}}), -32602},
        {"terminal.create", object({{"cols", 80}, {"rows", 24}, {"cwd", "/no/such/folder"}}), -32602},
        {"terminal.create", object({{"cols", 80}, {"rows", 24}, {"from_chat", "s-none"}}), -32004},
        {"terminal.resize", object({{"terminal_id", id}, {"cols", 80}, {"rows", 100000}}), -32602},
        {"terminal.attach", object({{"terminal_id", id}, {"after", -1}}), -32602},
        {"terminal.close", object({{"terminal_id", "t-none"}}), -32004},
    };
    for (const Case &c : cases) {
        const auto reply = client->call(c.method, c.params);
        EXPECT_EQ(reply["error"]["code"].asInt(), c.code) << c.method << " " << json::write(c.params);
    }
    EXPECT_EQ(listed(*client, id)["status"].asString(), "running");
}

namespace {

// The daemon keeps its own files private, but a shell it starts has the mask the person's logins
// have (the one the daemon was started with).
TEST(TerminalMask, AShellGetsThePersonsUsualMaskAndTheDaemonsFilesStayPrivate)
{
    TempFolder folder;
    const mode_t before = ::umask(022);
    DaemonProcess daemon(folder.path());
    ::umask(before);
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    const std::string id =
        client.call("terminal.create", object({{"cols", 80}, {"rows", 24}}))["result"]["terminal"]["id"].asString();
    ASSERT_FALSE(id.empty());
    client.call("terminal.attach", object({{"terminal_id", id}}));
    client.call("terminal.input", object({{"terminal_id", id}, {"data", base64Encode("echo mask-$(umask)\n")}}));
    std::string output;
    for (int i = 0; i < 400 && output.find("mask-0022") == std::string::npos; ++i)
        if (auto m = client.next(50); m && (*m)["method"].asString() == "terminal.output")
            output += base64Decode((*m)["params"]["data"].asString()).value_or("");
    EXPECT_NE(output.find("mask-0022"), std::string::npos) << output;
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("data/history/chats.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the daemon's own files are its owner's alone";
}

} // namespace
