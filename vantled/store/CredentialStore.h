#pragma once

// The API keys the daemon was given (config/credentials.json, readable by its owner only): each
// key under its variable name, known to clients only by its fingerprint ("sha256:" and the hex
// SHA-256 of the value). Values never leave this store except into an agent's environment.

#include "vantled/store/JsonFile.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CredentialStore {
public:
    struct Key {
        std::string name;
        std::string fingerprint;
        bool isDefault = false;
    };

    explicit CredentialStore(const std::string &configFolder);

    std::vector<Key> keys() const;
    // The record clients read: {"names": [...], "keys": [{name, fingerprint, default}]}.
    json::Value listing() const;
    // Keeps each value under its name (white space around it dropped). A name's first key, and
    // every key set with `makeDefault`, becomes that name's default. Both changes keep the keys as
    // they were (on disk too) and say why in `error` when the file could not be written.
    bool set(const std::vector<std::pair<std::string, std::string>> &values, bool makeDefault, std::string *error = nullptr);
    // Removes the keys whose name is in `names` and whose fingerprint is in `fingerprints`; a list
    // that is not given does not narrow. A name that lost its default gets its next key as default.
    bool remove(const std::optional<std::vector<std::string>> &names, const std::optional<std::vector<std::string>> &fingerprints,
                std::string *error = nullptr);
    // The values for an agent's environment: for each variable a chat chose a key for (by
    // fingerprint), that key; for the other variables its provider reads (`providerNames`), their
    // default. No other key the daemon holds goes in. Choices of a plan ("plan:...") and keys no
    // longer held are left out.
    std::map<std::string, std::string> environmentFor(const json::Value &choices,
                                                      const std::vector<std::string> &providerNames) const;

    static bool validName(const std::string &name);
    static std::string fingerprintOf(const std::string &value);

private:
    JsonFile m_file;
};
