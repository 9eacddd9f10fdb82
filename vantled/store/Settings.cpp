#include "store/Settings.h"

Settings::Settings(const std::string &configFolder) : m_file(configFolder + "/settings.json", 0600) {}

void Settings::set(const char *key, bool on)
{
    m_file.value().set(key, on);
    m_file.save();
}
