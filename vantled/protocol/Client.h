#pragma once

// One client's daemon session: its link, what its hello said, the lists it watches and whether it
// takes chat events in their light form. Everything it is sent waits in its link's buffer until
// the end of the loop's turn.

#include "vantled/transport/LineChannel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace json {
class Value;
}

class Client : public std::enable_shared_from_this<Client> {
public:
    // While this much waits unsent, the client's next requests wait too.
    static constexpr size_t readingPausedAbove = size_t(4) * 1024 * 1024;
    // A client with this much unsent (it reads nothing, not even the live events' detach) is
    // dropped, so what one client can hold of the daemon's memory stays bounded.
    static constexpr size_t defaultDropAbove = size_t(64) * 1024 * 1024;
    // The longest request line (a message carries a file of up to 25 MB, in Base64), and the most
    // values one request may hold; both are checked before the request is read into values.
    static constexpr size_t maxLine = size_t(40) * 1024 * 1024;
    static constexpr size_t maxValues = 200'000;

    Client(EventLoop &loop, int fd, uint64_t number, LineChannel::Handlers handlers, size_t dropAbove = defaultDropAbove);
    ~Client();

    uint64_t number() const { return m_number; }
    bool greeted() const { return m_greeted; }
    void setGreeted(std::string name, std::vector<std::string> features);
    const std::string &name() const { return m_name; }
    const std::vector<std::string> &features() const { return m_features; }
    // Whether the client's hello named `feature`.
    bool hasFeature(std::string_view feature) const;
    bool isOpen() const { return m_channel.isOpen(); }

    // Lists whose changes the client is told of ("sessions", and later "agents", "schedules").
    bool watches(const std::string &list) const { return m_watching.count(list) != 0; }
    void setWatching(const std::string &list, bool on);
    // Live chat events go to this client in their light form.
    bool light = false;
    // The device this client registered as ("devices.register"); empty until it does.
    std::string deviceId;
    // The chats whose live events the client gets: those it attached to in this session.
    void follow(const std::string &chatId) { m_following.insert(chatId); }
    bool follows(const std::string &chatId) const { return m_following.count(chatId) != 0; }
    void unfollow(const std::string &chatId) { m_following.erase(chatId); }

    // A whole message line (with its line feed).
    void send(std::string_view line) { m_channel.write(line); }
    void notify(std::string_view method, const json::Value &params);
    // `paramsJson` is written into the notification as it is.
    void notifyText(std::string_view method, std::string_view paramsJson);
    void flush() { m_channel.flush(); }
    size_t pendingOutput() const { return m_channel.pending(); }
    // Ends the link at once, without a word; the hub forgets the client.
    void drop();
    // Runs when the link ends, whichever side ended it.
    void onClose(std::function<void()> fn) { m_onClose.push_back(std::move(fn)); }
    void closed();
    LineChannel &channel() { return m_channel; }

private:
    uint64_t m_number;
    LineChannel m_channel;
    bool m_greeted = false;
    std::string m_name;
    std::vector<std::string> m_features;
    std::set<std::string> m_watching;
    std::set<std::string> m_following;
    std::vector<std::function<void()>> m_onClose;
};
