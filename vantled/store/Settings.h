#pragma once

// The daemon's switches, kept in config/settings.json: AI on or off, the agent sandbox, hiding
// the SSH folder from agents, automatic updates.

#include "vantled/store/JsonFile.h"

class Settings {
public:
    explicit Settings(const std::string &configFolder);

    bool aiEnabled() const { return m_file.value()["ai_enabled"].asBool(true); }
    // Each setter keeps the old value (in the file too) and says why in `error` when the file
    // could not be written.
    bool setAIEnabled(bool on, std::string *error = nullptr) { return set("ai_enabled", on, error); }
    bool sandboxEnabled() const { return m_file.value()["sandbox_enabled"].asBool(true); }
    bool setSandboxEnabled(bool on, std::string *error = nullptr) { return set("sandbox_enabled", on, error); }
    bool sshHidden() const { return m_file.value()["ssh_hidden"].asBool(false); }
    bool setSSHHidden(bool on, std::string *error = nullptr) { return set("ssh_hidden", on, error); }
    bool updateAutomatically() const { return m_file.value()["update_auto"].asBool(false); }
    bool setUpdateAutomatically(bool on, std::string *error = nullptr) { return set("update_auto", on, error); }

private:
    bool set(const char *key, bool on, std::string *error);
    JsonFile m_file;
};
