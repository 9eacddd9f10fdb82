#pragma once

// The agent's "fs/read_text_file" and "fs/write_text_file" requests, served inside the chat's
// folder only: the path must be absolute and lie in the folder; it is opened relative to the
// folder without any step leaving it (a link out of the folder is refused, whenever it was made),
// and what was opened is checked against the hidden folders (the daemon's data, ~/.ssh when
// hidden) before a byte is read or written. A file to write may be new, its folder must exist;
// files larger than the limit are not read, and only regular files are.

#include "common/Json.h"

#include <string>
#include <vector>

namespace agent_files {

constexpr size_t maxFileBytes = size_t(16) * 1024 * 1024;

struct Scope {
    std::string folder;              // the chat's folder
    std::vector<std::string> hidden; // folders the agent never reaches, even inside `folder`
    unsigned newFileMode = 0644;     // a new file's mode
};

struct Outcome {
    bool ok = false;
    json::Value result;
    int code = 0;
    std::string message;
};

Outcome readText(const Scope &scope, const json::Value &params);
// A regular file of the chat's folder read whole into `bytes`, opened as readText opens it:
// `path` absolute, or relative to the folder; a file over `limit` bytes is refused unread. On a
// refusal the outcome's message says why in a sentence the agent can act on.
Outcome readBytes(const Scope &scope, const std::string &path, size_t limit, std::string *bytes);
Outcome writeText(const Scope &scope, const json::Value &params);

} // namespace agent_files
