/*
 * Changes a switch on a copy of the settings, which JsonFile::replace() holds only once written.
 */
#include "vantled/store/Settings.h"

Settings::Settings(const std::string &configFolder) : m_file(configFolder + "/settings.json", 0600) {}

bool Settings::set(const char *key, bool on, std::string *error)
{
    json::Value next = m_file.value();
    next.set(key, on);
    return m_file.replace(std::move(next), error);
}
