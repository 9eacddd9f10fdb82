/*
 * Loads a JSON object from its file once, then serves it from memory and writes it back whole.
 * replace() writes before it changes the held object, whereas save() writes what callers have
 * already changed through value().
 */
#include "vantled/store/JsonFile.h"

#include "common/Files.h"
#include "common/Log.h"

#include <cstdio>
#include <ctime>

#include <sys/stat.h>

JsonFile::JsonFile(std::string path, unsigned mode) : m_path(std::move(path)), m_mode(mode)
{
    const auto text = readFile(m_path);
    if (!text)
        return;
    // Valid JSON that is not an object, such as an array, is moved aside like broken text.
    const auto parsed = json::parse(*text);
    if (parsed && parsed->isObject()) {
        m_value = *parsed;
        // Keep the file private even when someone loosened it.
        ::chmod(m_path.c_str(), m_mode);
        return;
    }
    char stamp[32];
    const time_t now = ::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    // UTC time in the name keeps files set aside at different seconds apart. The pattern yields 16
    // characters, well within the buffer.
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    const std::string aside = m_path + ".unreadable-" + stamp;
    std::rename(m_path.c_str(), aside.c_str());
    VLOG_WARN("%s could not be read; it was moved aside to %s", m_path.c_str(), aside.c_str());
}

bool JsonFile::replace(json::Value next, std::string *error)
{
    std::string why;
    if (!writeFileAtomically(m_path, json::write(next), m_mode, &why)) {
        VLOG_ERROR("cannot write %s: %s", m_path.c_str(), why.c_str());
        if (error)
            *error = why;
        return false;
    }
    m_value = std::move(next);
    return true;
}

bool JsonFile::save()
{
    std::string error;
    if (writeFileAtomically(m_path, json::write(m_value), m_mode, &error))
        return true;
    VLOG_ERROR("cannot write %s: %s", m_path.c_str(), error.c_str());
    return false;
}
