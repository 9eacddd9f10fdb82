#pragma once

// The daemon's switches, kept in config/settings.json: AI on or off, the agent sandbox, hiding
// the SSH folder from agents, automatic updates.

#include "store/JsonFile.h"

class Settings {
public:
    explicit Settings(const std::string &configFolder);

    bool aiEnabled() const { return m_file.value()["ai_enabled"].asBool(true); }
    void setAIEnabled(bool on) { set("ai_enabled", on); }
    bool sandboxEnabled() const { return m_file.value()["sandbox_enabled"].asBool(true); }
    void setSandboxEnabled(bool on) { set("sandbox_enabled", on); }
    bool sshHidden() const { return m_file.value()["ssh_hidden"].asBool(false); }
    void setSSHHidden(bool on) { set("ssh_hidden", on); }
    bool updateAutomatically() const { return m_file.value()["update_auto"].asBool(false); }
    void setUpdateAutomatically(bool on) { set("update_auto", on); }

private:
    void set(const char *key, bool on);
    JsonFile m_file;
};
