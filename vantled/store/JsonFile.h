#pragma once

// A small JSON object kept in one file, read whole at start and written whole and atomically
// with its mode on every change. A file that cannot be read is moved aside (never lost) and the
// object starts empty.

#include "common/Json.h"

#include <string>

class JsonFile {
public:
    JsonFile(std::string path, unsigned mode);

    json::Value &value() { return m_value; }
    const json::Value &value() const { return m_value; }
    // Writes the object; false (and a log line) when it could not be written.
    bool save();
    // Writes `next` and only then holds it: when writing fails, the file and the object stay as
    // they were and `error` says why.
    bool replace(json::Value next, std::string *error = nullptr);
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    unsigned m_mode;
    json::Value m_value = json::Value::object();
};
