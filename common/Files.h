#pragma once

// Whole files: read at once, written atomically with their mode.

#include <optional>
#include <string>
#include <string_view>

std::optional<std::string> readFile(const std::string &path);
// Writes a sibling temporary file of a fresh name with `mode`, flushes it to disk and renames it
// over `path`; false with the reason in `error` when any step fails (the old file is then
// unchanged and no temporary file is left).
bool writeFileAtomically(const std::string &path, std::string_view bytes, unsigned mode, std::string *error);
// The same for the file `name` in the open folder `folderFd`.
bool writeFileAtomicallyAt(int folderFd, const std::string &name, std::string_view bytes, unsigned mode, std::string *error);
// Creates the folder (and its parents) with `mode` when missing; true when it is a folder now.
bool makeFolder(const std::string &path, unsigned mode);
std::string parentFolder(const std::string &path);
std::string systemError(int error);
