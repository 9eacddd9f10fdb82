#pragma once

// The daemon's methods by name. Each family of methods (chats, prompts, devices, settings, ...)
// adds its own from a file of its own; a name no family added is answered with -32601.

#include <functional>
#include <string>
#include <unordered_map>

class Call;

class MethodTable {
public:
    using Handler = std::function<void(const Call &)>;

    void add(std::string name, Handler handler) { m_methods[std::move(name)] = std::move(handler); }
    const Handler *find(const std::string &name) const
    {
        const auto found = m_methods.find(name);
        return found == m_methods.end() ? nullptr : &found->second;
    }
    bool has(const std::string &name) const { return m_methods.count(name) != 0; }

private:
    std::unordered_map<std::string, Handler> m_methods;
};
