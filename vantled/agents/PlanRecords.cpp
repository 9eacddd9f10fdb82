/*
 * Finds the latest rate-limit figures an agent program left in its session logs and reshapes them
 * as JSON. planRecordFolder() settles the folder; readPlanRecord() walks "sessions" below it,
 * orders the .jsonl files by change time and reads the end of the newest ones until lastSnapshot()
 * finds a usable line. The resulting array holds one entry or none: missing folders, files that do
 * not open and broken lines are passed over, so failure shows as an empty array.
 */
#include "vantled/agents/PlanRecords.h"

#include "vantled/agents/AgentTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The newest files looked at, and how much of each one's end.
constexpr size_t newestFiles = 8;
// This is 1 MiB, so with eight files one call reads at most 8 MiB, however long the logs are.
constexpr std::streamoff tailBytes = 1 << 20;

// Gives seconds since 1970, with their fraction. The text must be in UTC, since nothing after the
// seconds is read.
std::optional<double> isoSeconds(const std::string &text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s) != 6)
        return std::nullopt;
    std::tm parts{};
    // A tm counts years from 1900 and months from 0. timegm() reads it as UTC, where mktime()
    // would apply the local time zone.
    parts.tm_year = y - 1900;
    parts.tm_mon = mo - 1;
    parts.tm_mday = d;
    parts.tm_hour = h;
    parts.tm_min = mi;
    const time_t whole = ::timegm(&parts);
    if (whole == time_t(-1))
        return std::nullopt;
    // A tm holds whole seconds only, so tm_sec stays 0 and the seconds are added here with their
    // fraction.
    return double(whole) + s;
}

// Copies one usage window, or gives none when it has no percentage. A reset told as a distance
// counts from `seen`, the time of the snapshot: 300 seconds seen at 1000 become 1300.
std::optional<json::Value> window(const json::Value &w, double seen)
{
    if (!w.isObject() || !w["used_percent"].isNumber())
        return std::nullopt;
    json::Value out = json::Value::object();
    out.set("used_percent", w["used_percent"].asDouble());
    if (w["window_minutes"].isInteger())
        out.set("window_minutes", w["window_minutes"].asInt());
    if (w["resets_at"].isNumber())
        out.set("resets_at", w["resets_at"].asDouble());
    else if (w["resets_in_seconds"].isNumber()) // older Codex versions
        out.set("resets_at", seen + w["resets_in_seconds"].asDouble());
    return out;
}

// The last rate-limit snapshot in the text, newest line first.
std::optional<json::Value> lastSnapshot(const std::string &text, double fileTime, const std::string &planId,
                                        const std::string &planName)
{
    size_t end = text.size();
    // Each round cuts one line off the end. "a", line feed, "b", line feed has size 4: the lines
    // are the empty text after the last line feed, then "b", then "a", and end goes 4, 3, 1, 0.
    while (end > 0) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string_view line(text.data() + from, end - from);
        end = start == std::string::npos ? 0 : start;
        // A plain text search spares parsing the lines that cannot hold a snapshot.
        if (line.find("\"rate_limits\"") == std::string_view::npos)
            continue;
        // The first line may have lost its beginning where the tail was cut; it then fails to
        // parse and is skipped.
        const auto parsed = json::parse(line, nullptr, 32);
        if (!parsed)
            continue;
        const json::Value &limits = (*parsed)["payload"]["rate_limits"];
        if (!limits.isObject())
            continue;
        const double seen = isoSeconds((*parsed)["timestamp"].asString()).value_or(fileTime);
        const auto primary = window(limits["primary"], seen);
        const auto secondary = window(limits["secondary"], seen);
        // A snapshot without a usable window does not end the search, so an older complete one can
        // still be found.
        if (!primary && !secondary)
            continue;
        json::Value limit = json::Value::object();
        limit.set("id", planId);
        limit.set("name", planName);
        if (limits["plan_type"].isString())
            limit.set("plan_type", limits["plan_type"]);
        if (primary)
            limit.set("primary", *primary);
        if (secondary)
            limit.set("secondary", *secondary);
        limit.set("seen_at", seen);
        return limit;
    }
    return std::nullopt;
}
} // namespace

std::optional<std::string> planRecordFolder(const AgentKind &kind, const std::string &home, const EnvironmentLookup &environment)
{
    if (!kind.planRecord.empty())
        return kind.planRecord;
    // A usable home folder is required even when CODEX_HOME is set. That variable counts only as
    // an absolute path; otherwise the default below applies.
    if (kind.id != "codex" || home.empty() || home[0] != '/')
        return std::nullopt;
    const auto value = environment ? environment("CODEX_HOME") : std::nullopt;
    if (value && !value->empty() && (*value)[0] == '/')
        return *value;
    return home + "/.codex";
}

json::Value readPlanRecord(const std::string &folder, const std::string &planId, const std::string &planName)
{
    json::Value out = json::Value::array();
    struct Found {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Found> files;
    std::error_code error;
    // Directory links are not followed; unreadable folders are passed over.
    fs::recursive_directory_iterator it(fs::path(folder) / "sessions", fs::directory_options::skip_permission_denied, error);
    // A missing folder sets `error` at once and the loop never starts. An error from a single file
    // does not end it, because increment() sets `error` afresh before the next test.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Depth 0 is an entry directly in "sessions", so files up to four folders down are taken.
        // Deeper entries are skipped and not entered, which bounds the walk.
        if (it.depth() > 4) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(error) || it->path().extension() != ".jsonl")
            continue;
        const auto modified = it->last_write_time(error);
        if (!error)
            files.push_back({it->path(), modified});
    }
    std::sort(files.begin(), files.end(), [](const Found &a, const Found &b) { return a.modified > b.modified; });
    if (files.size() > newestFiles)
        files.resize(newestFiles);
    for (const Found &file : files) {
        std::ifstream in(file.path, std::ios::binary | std::ios::ate);
        if (!in)
            continue;
        // The file was opened at its end, so tellg() gives its size. A 3 MiB file is read from 2
        // MiB on, a shorter one than the limit from 0.
        const std::streamoff size = in.tellg();
        const std::streamoff from = std::max<std::streamoff>(0, size - tailBytes);
        in.seekg(from);
        std::string text(size_t(size - from), '\0');
        in.read(text.data(), std::streamsize(text.size()));
        // Fewer bytes may arrive than were asked for if the file shrank meanwhile; the unread
        // zeros are cut off.
        text.resize(size_t(in.gcount()));
        // The file clock may count from another epoch than the system clock, so only the age is
        // carried over: a file 60 seconds old at system time 1000 gets 940.
        const auto age = fs::file_time_type::clock::now() - file.modified;
        const double fileTime = double(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch() - age).count());
        // The first file with a snapshot wins, and older ones are not opened.
        if (auto limit = lastSnapshot(text, fileTime, planId, planName)) {
            out.push(std::move(*limit));
            break;
        }
    }
    return out;
}
