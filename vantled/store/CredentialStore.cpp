/*
 * Keeps API keys as entries of one "keys" array in a JSON file, each with name, fingerprint,
 * default flag and value. Changes are made on a copy of the object and handed to
 * JsonFile::replace(), so a failed write leaves the held keys as they were. A key is identified by
 * name and fingerprint together, so one name can hold several values. Listings carry only
 * fingerprints, and environmentFor() is the method that gives values out.
 */
#include "vantled/store/CredentialStore.h"

#include "common/Digest.h"

#include <algorithm>

namespace {
std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Adds an empty "keys" array when the object has none, as on a first start. The reference points
// into `root`, so it must not be used after `root` is moved away.
json::Array &keysOf(json::Value &root)
{
    json::Value *keys = root.find("keys");
    if (!keys)
        keys = &root.set("keys", json::Value::array());
    return keys->elements();
}
} // namespace

CredentialStore::CredentialStore(const std::string &configFolder) : m_file(configFolder + "/credentials.json", 0600) {}

// Accepts 1 to 128 ASCII letters, digits and underscores, not starting with a digit: KEY_2 passes,
// 2_KEY does not. set() stores names as given, so this check is the caller's to make.
bool CredentialStore::validName(const std::string &name)
{
    if (name.empty() || name.size() > 128 || (name[0] >= '0' && name[0] <= '9'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Trims just as set() does, so a value pasted with a line break at its end gives the fingerprint
// it is stored under.
std::string CredentialStore::fingerprintOf(const std::string &value)
{
    return "sha256:" + sha256Hex(trimmed(value));
}

std::vector<CredentialStore::Key> CredentialStore::keys() const
{
    std::vector<Key> out;
    for (const json::Value &key : m_file.value()["keys"].asArray())
        out.push_back(Key{key["name"].asString(), key["fingerprint"].asString(), key["default"].asBool()});
    return out;
}

json::Value CredentialStore::listing() const
{
    json::Value names = json::Value::array();
    json::Value keys = json::Value::array();
    std::vector<std::string> seen;
    for (const Key &key : this->keys()) {
        // A name with several keys appears once in `names`, at the place of its first key, while
        // `keys` gets an entry for each.
        if (std::find(seen.begin(), seen.end(), key.name) == seen.end()) {
            seen.push_back(key.name);
            names.push(key.name);
        }
        json::Value entry = json::Value::object();
        entry.set("name", key.name);
        entry.set("fingerprint", key.fingerprint);
        entry.set("default", key.isDefault);
        keys.push(std::move(entry));
    }
    json::Value out = json::Value::object();
    out.set("names", std::move(names));
    out.set("keys", std::move(keys));
    return out;
}

bool CredentialStore::set(const std::vector<std::pair<std::string, std::string>> &values, bool makeDefault, std::string *error)
{
    json::Value next = m_file.value();
    json::Array &keys = keysOf(next);
    for (const auto &[name, raw] : values) {
        const std::string value = trimmed(raw);
        const std::string fingerprint = "sha256:" + sha256Hex(value);
        // Setting the same value again under its name takes the old entry out and appends a new
        // one, so there are no duplicates. This comes before the test for firstOfName, so a name
        // whose only key is set again still counts as new and gets its default.
        std::erase_if(keys, [&](const json::Value &k) {
            return k["name"].asString() == name && k["fingerprint"].asString() == fingerprint;
        });
        const bool firstOfName = std::none_of(keys.begin(), keys.end(),
                                              [&](const json::Value &k) { return k["name"].asString() == name; });
        // The name's other keys give up the flag before the new entry is added with it. Keys of
        // other names are not touched.
        if (makeDefault)
            for (json::Value &k : keys)
                if (k["name"].asString() == name)
                    k.set("default", false);
        json::Value entry = json::Value::object();
        entry.set("name", name);
        entry.set("fingerprint", fingerprint);
        entry.set("default", makeDefault || firstOfName);
        entry.set("value", value);
        keys.push_back(std::move(entry));
    }
    return m_file.replace(std::move(next), error);
}

bool CredentialStore::remove(const std::optional<std::vector<std::string>> &names,
                             const std::optional<std::vector<std::string>> &fingerprints, std::string *error)
{
    // Without this check, two absent lists would match every key and remove them all.
    if (!names && !fingerprints)
        return true;
    // An absent list matches any text, but a list that is given and empty matches none, so nothing
    // is removed then.
    const auto listed = [](const std::optional<std::vector<std::string>> &list, const std::string &text) {
        return !list || std::find(list->begin(), list->end(), text) != list->end();
    };
    json::Value next = m_file.value();
    json::Array &keys = keysOf(next);
    std::erase_if(keys, [&](const json::Value &k) {
        return listed(names, k["name"].asString()) && listed(fingerprints, k["fingerprint"].asString());
    });
    // Every name keeps one default while it holds a key.
    for (json::Value &k : keys) {
        const std::string &name = k["name"].asString();
        // The flag set below is seen by later rounds of the loop. When two keys of a name remain
        // without a default, the first gets it and the second finds it already there.
        const bool hasDefault = std::any_of(keys.begin(), keys.end(), [&](const json::Value &o) {
            return o["name"].asString() == name && o["default"].asBool();
        });
        if (!hasDefault)
            k.set("default", true);
    }
    return m_file.replace(std::move(next), error);
}

std::map<std::string, std::string> CredentialStore::environmentFor(const json::Value &choices,
                                                                   const std::vector<std::string> &providerNames) const
{
    std::map<std::string, std::string> environment;
    const json::Array &keys = m_file.value()["keys"].asArray();
    // Defaults go in first, limited to the provider's variables. The choices then overwrite or
    // erase them, so this order matters.
    for (const json::Value &k : keys)
        if (k["default"].asBool()
            && std::find(providerNames.begin(), providerNames.end(), k["name"].asString()) != providerNames.end())
            environment[k["name"].asString()] = k["value"].asString();
    for (const auto &[name, choice] : choices.asObject()) {
        if (!choice.isString())
            continue;
        if (choice.asString().rfind("plan:", 0) == 0) {
            // The agent signs in with its plan: no key under this name.
            environment.erase(name);
            continue;
        }
        // A chosen key goes in even if its name is not in `providerNames`. A fingerprint that
        // matches no key changes nothing, so a default put in above stays.
        for (const json::Value &k : keys)
            if (k["name"].asString() == name && k["fingerprint"].asString() == choice.asString())
                environment[name] = k["value"].asString();
    }
    return environment;
}
