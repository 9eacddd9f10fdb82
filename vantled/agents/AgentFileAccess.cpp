#include "agents/AgentFileAccess.h"

#include "base/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace agent_files {

namespace {

Outcome filesRefused(int code, std::string message)
{
    Outcome o;
    o.code = code;
    o.message = std::move(message);
    return o;
}

std::optional<std::string> filesRealPath(const std::string &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

bool filesInside(const std::string &path, const std::string &folder)
{
    if (folder == "/")
        return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

// The real path of `path` when it lies in `folder`; for a file that does not exist yet, its
// folder's real path and its name.
std::optional<std::string> filesResolveInside(const std::string &folder, const std::string &path, bool mayBeNew)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    const auto root = filesRealPath(folder);
    if (!root)
        return std::nullopt;
    if (const auto real = filesRealPath(path))
        return filesInside(*real, *root) ? real : std::nullopt;
    if (!mayBeNew || errno != ENOENT)
        return std::nullopt;
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const auto parent = filesRealPath(slash == 0 ? "/" : path.substr(0, slash));
    if (!parent || !filesInside(*parent, *root))
        return std::nullopt;
    return (*parent == "/" ? "" : *parent) + "/" + name;
}

} // namespace

Outcome readText(const std::string &folder, const json::Value &params)
{
    const auto path = filesResolveInside(folder, params["path"].asString(), false);
    if (!path)
        return filesRefused(-32602, "The agent may read files in the chat's folder only.");
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return filesRefused(-32002, "No such file.");
    if (size_t(st.st_size) > maxFileBytes)
        return filesRefused(-32602, "The file is too large to read.");
    const auto text = readFile(*path);
    if (!text)
        return filesRefused(-32603, "The file cannot be read.");
    std::string content = *text;
    const int64_t line = params["line"].asInt(0); // 1-based
    const int64_t limit = params["limit"].asInt(0);
    if (line > 1 || limit > 0) {
        size_t start = 0;
        for (int64_t n = 1; n < line && start < content.size(); ++n) {
            const size_t nl = content.find('\n', start);
            start = nl == std::string::npos ? content.size() : nl + 1;
        }
        size_t end = content.size();
        if (limit > 0) {
            end = start;
            for (int64_t n = 0; n < limit && end < content.size(); ++n) {
                const size_t nl = content.find('\n', end);
                end = nl == std::string::npos ? content.size() : nl + 1;
            }
        }
        content = content.substr(start, end - start);
    }
    Outcome o;
    o.ok = true;
    o.result = json::Value::object();
    o.result.set("content", std::move(content));
    return o;
}

Outcome writeText(const std::string &folder, const json::Value &params)
{
    if (!params["content"].isString())
        return filesRefused(-32602, "No content to write.");
    const auto path = filesResolveInside(folder, params["path"].asString(), true);
    if (!path)
        return filesRefused(-32602, "The agent may write files in the chat's folder only.");
    const std::string &content = params["content"].asString();
    if (content.size() > maxFileBytes)
        return filesRefused(-32602, "The content is too large to write.");
    struct stat st {};
    unsigned mode = 0644;
    if (::stat(path->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return filesRefused(-32602, "That is not a file.");
        mode = st.st_mode & 07777;
    }
    std::string error;
    if (!writeFileAtomically(*path, content, mode, &error))
        return filesRefused(-32603, "The file cannot be written: " + error);
    Outcome o;
    o.ok = true;
    o.result = json::Value::object();
    return o;
}

} // namespace agent_files
