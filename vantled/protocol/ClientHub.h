#pragma once

// Every client of the daemon: accepts them, reads their requests and answers them through the
// method table, and sends notifications to the greeted ones. The first request of a session must
// be "hello"; bad input gets the protocol's errors and never ends another client's session.

#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class EventLoop;

class ClientHub {
public:
    // The hello record for a client (the greeting's result).
    using Greeting = std::function<json::Value()>;

    ClientHub(EventLoop &loop, MethodTable &methods, Greeting greeting);
    ~ClientHub();

    // A new client's socket; the client made for it.
    Client &accept(int fd);
    // Sends what every client was given this turn (an idle step of the loop, after the store).
    void flushAll();
    void forEachGreeted(const std::function<void(Client &)> &fn);
    void notifyGreeted(std::string_view method, const json::Value &params);
    void notifyWatchers(const std::string &list, std::string_view method, const json::Value &params);
    size_t clientCount() const { return m_clients.size(); }
    // How much may wait unsent for one client before it is dropped (tests make it small).
    void setDropAbove(size_t bytes);
    // Runs for every client whose link ends.
    void onClientClosed(std::function<void(Client &)> fn) { m_closedHooks.push_back(std::move(fn)); }

private:
    void onLine(const std::shared_ptr<Client> &client, std::string_view line);
    void dispatch(const std::shared_ptr<Client> &client, json::Value message);
    void forget(uint64_t number);

    EventLoop &m_loop;
    MethodTable &m_methods;
    Greeting m_greeting;
    uint64_t m_nextNumber = 1;
    size_t m_dropAbove = Client::defaultDropAbove;
    std::map<uint64_t, std::shared_ptr<Client>> m_clients;
    std::vector<std::function<void(Client &)>> m_closedHooks;
};
