#pragma once

// The agent's "fs/read_text_file" and "fs/write_text_file" requests, served inside the chat's
// folder only: the path must be absolute and, with every symbolic link resolved, lie in the
// folder (a file to write may be new, its folder must exist). Files larger than the limit are
// not read.

#include "base/Json.h"

#include <string>

namespace agent_files {

constexpr size_t maxFileBytes = size_t(16) * 1024 * 1024;

struct Outcome {
    bool ok = false;
    json::Value result;
    int code = 0;
    std::string message;
};

Outcome readText(const std::string &folder, const json::Value &params);
Outcome writeText(const std::string &folder, const json::Value &params);

} // namespace agent_files
