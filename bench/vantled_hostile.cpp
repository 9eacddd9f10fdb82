// vantled against hostile input on one core: an agent's tool call whose content holds N members
// (mapped into a chat event: the time should grow with N, not N²), and a client line of tiny
// values read with the request bound (the time and the values built stay bounded whatever the
// line's length). Prints milliseconds.

#include "vantled/agents/AcpMapping.h"
#include "common/Json.h"
#include "vantled/protocol/Client.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    for (const int members : {10'000, 40'000, 160'000}) {
        json::Value inner = json::Value::object();
        inner.set("type", "text");
        inner.set("text", "x");
        for (int i = 0; i < members; ++i)
            inner.members().emplace_back("m" + std::to_string(i), json::Value(i));
        json::Value item = json::Value::object();
        item.set("type", "content");
        item.set("content", std::move(inner));
        json::Value content = json::Value::array();
        content.push(std::move(item));
        json::Value update = json::Value::object();
        update.set("sessionUpdate", "tool_call");
        update.set("toolCallId", "t1");
        update.set("content", std::move(content));
        const auto start = std::chrono::steady_clock::now();
        const auto event = acp::eventFor(update);
        std::printf("tool call of %d members mapped: %.1f ms (%s)\n", members, millisSince(start), event ? "an event" : "none");
    }
    for (const size_t megabytes : {1, 10, 40}) {
        std::string line = R"({"jsonrpc":"2.0","id":1,"method":"x","params":{"v":[)";
        while (line.size() < megabytes * 1024 * 1024)
            line += "0,";
        line += "0]}}";
        bool tooMany = false;
        const auto start = std::chrono::steady_clock::now();
        const auto value = json::parse(line, nullptr, 256, Client::maxValues, &tooMany);
        std::printf("%zu MB line of tiny values read with the request bound: %.1f ms (%s)\n", megabytes, millisSince(start),
                    value         ? "read"
                        : tooMany ? "refused: too many values"
                                  : "refused");
    }
    return 0;
}
