/*
 * Finds the session file an agent writes its answers to and adds up the tokens recorded there per
 * model. turnUsageRecordFile builds the path, recordSize and recordSince read what was appended
 * after an offset, cut to whole lines, and readTurnUsage parses such text. None of them keeps
 * state, so the offset is the caller's to hold.
 */
#include "vantled/agents/TurnUsageRecord.h"

#include "vantled/agents/AgentTable.h"
#include "common/Json.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <sys/stat.h>

std::optional<std::string> turnUsageRecordFile(const AgentKind &kind, const std::string &home,
                                               const std::map<std::string, std::string> &env, const std::string &cwd,
                                               const std::string &sessionId)
{
    // The id becomes a file name, so one that could lead out of the project's folder is refused.
    if (sessionId.empty() || sessionId.find('/') != std::string::npos || sessionId.find("..") != std::string::npos)
        return std::nullopt;
    std::string folder = kind.usageRecord;
    if (folder.empty()) {
        if (kind.id != "claude" || home.empty() || home[0] != '/')
            return std::nullopt;
        const auto configured = env.find("CLAUDE_CONFIG_DIR");
        // A relative CLAUDE_CONFIG_DIR is ignored in favour of the home folder.
        folder = configured != env.end() && !configured->second.empty() && configured->second[0] == '/' ? configured->second
                                                                                                        : home + "/.claude";
    }
    // Every character but ASCII letters and digits turns into a dash: "/srv/my.app" becomes
    // "-srv-my-app".
    std::string project = cwd;
    for (char &c : project)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '-';
    return folder + "/projects/" + project + "/" + sessionId + ".jsonl";
}

std::vector<RecordedUsage> readTurnUsage(const std::string &text)
{
    // Per answer id its model and usage; the last line of an answer holds its final counts.
    struct Answer {
        std::string model;
        RecordedUsage usage;
    };
    std::vector<std::string> order;
    std::map<std::string, Answer> answers;
    size_t start = 0;
    int anonymous = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // A cheap text test that spares parsing the lines that cannot count.
        if (line.find("\"usage\"") == std::string_view::npos)
            continue;
        const auto parsed = json::parse(line, nullptr, 64);
        if (!parsed || (*parsed)["type"].asString() != "assistant")
            continue;
        const json::Value &message = (*parsed)["message"];
        const json::Value &usage = message["usage"];
        if (!usage.isObject())
            continue;
        std::string id = message["id"].asString();
        // An answer without an id gets one of its own, "#0", "#1" and so on, so that two of them
        // are not merged.
        if (id.empty())
            id = "#" + std::to_string(anonymous++);
        if (!answers.count(id))
            order.push_back(id);
        // Counts are replaced, not added: lines of one id with 5 and then 120 output tokens give
        // 120, not 125.
        Answer &a = answers[id];
        a.model = message["model"].asString();
        a.usage.inputTokens = std::max<int64_t>(0, usage["input_tokens"].asInt());
        a.usage.cacheReadTokens = std::max<int64_t>(0, usage["cache_read_input_tokens"].asInt());
        a.usage.cacheWriteTokens = std::max<int64_t>(0, usage["cache_creation_input_tokens"].asInt());
        a.usage.outputTokens = std::max<int64_t>(0, usage["output_tokens"].asInt());
    }
    // Now the answers are summed by model, in the order in which each model first appeared.
    std::vector<RecordedUsage> out;
    for (const std::string &id : order) {
        const Answer &a = answers[id];
        // Claude Code's own notes (a synthetic model) cost nothing.
        if (a.model == "<synthetic>")
            continue;
        auto found = std::find_if(out.begin(), out.end(), [&](const RecordedUsage &u) { return u.model == a.model; });
        if (found == out.end()) {
            out.push_back(RecordedUsage{a.model, 0, 0, 0, 0});
            found = out.end() - 1;
        }
        found->inputTokens += a.usage.inputTokens;
        found->cacheReadTokens += a.usage.cacheReadTokens;
        found->cacheWriteTokens += a.usage.cacheWriteTokens;
        found->outputTokens += a.usage.outputTokens;
    }
    return out;
}

int64_t recordSize(const std::string &path)
{
    struct stat info {};
    // A missing file counts as empty, so recordSince returns nothing for it.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return int64_t(info.st_size);
}

std::string recordSince(const std::string &path, int64_t offset, int64_t limit)
{
    const int64_t size = recordSize(path);
    if (size <= offset)
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    in.seekg(offset);
    // With size 1000, offset 400 and limit 500 this reads 500 bytes and leaves the last 100 for
    // another call.
    std::string text(size_t(std::min(size - offset, limit)), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    // A line still being written is left for later.
    const size_t last = text.rfind('\n');
    // The text ends just after its last newline, so "ab\ncd" gives "ab\n". An offset moved on by
    // the returned length therefore starts at a whole line.
    text.resize(last == std::string::npos ? 0 : last + 1);
    return text;
}
