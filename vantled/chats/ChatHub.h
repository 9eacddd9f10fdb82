#pragma once

// The chats of the daemon: made, forked, archived and removed here; every event of a chat is
// numbered, stored and then sent to the clients here (ChatHub::emit), and the chat list's changes
// go to the clients that watch it at the end of each turn. Turns and the prompt queue are
// ChatTurns, goal runs ChatGoals, approvals and questions AskBook, attach replays Replays; the agent layer runs turns
// through the ChatRuntime it plugs in.

#include "vantled/chats/AskBook.h"
#include "vantled/chats/ChatGoals.h"
#include "vantled/chats/ChatRegistry.h"
#include "vantled/chats/ChatRuntime.h"
#include "vantled/chats/ChatTurns.h"
#include "vantled/chats/EventFanout.h"
#include "vantled/chats/Replays.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class ChatStore;
class ClientHub;
class DeviceStore;
class EventLoop;
class Clock;

class ChatHub {
public:
    ChatHub(EventLoop &loop, ChatStore &store, ClientHub &clients, DeviceStore &devices);
    ~ChatHub();

    // The runtime that runs turns (the agent layer); without one, turns end at once with an error.
    void setRuntime(ChatRuntime *runtime);
    ChatRuntime &runtime() { return *m_runtime; }
    // Reads the chats from the store.
    void load();
    // Once everything is in place: ends the turns a stopped daemon left running, closes their
    // asks, and starts what was queued.
    void start();

    Chat *find(const std::string &id) const { return m_chats.find(id); }
    // The chat, or the "No such chat." failure.
    Chat &require(const std::string &id) const;
    const ChatRegistry &registry() const { return m_chats; }

    // A new chat with these settings (its id and dates are made here).
    Chat &create(ChatInfo info);
    // A new chat with `from`'s agent, folder, settings and title; its history begins with a
    // "forked" event.
    Chat &fork(Chat &from);
    void remove(Chat &chat);
    // Runs with the id of every chat removed from now on (what is kept beside the chats goes too).
    void onRemoved(std::function<void(const std::string &chatId)> fn) { m_removedHooks.push_back(std::move(fn)); }
    // Runs with every event emitted from now on, once it is numbered and stored.
    void onEmitted(std::function<void(const Chat &chat, const json::Value &event)> fn)
    {
        m_emittedHooks.push_back(std::move(fn));
    }

    // Numbers, stores and sends one event of the chat; its sequence number. Without `send` the
    // event is only stored (the clients see it when they attach or page back).
    int64_t emit(Chat &chat, json::Value event, bool send = true);
    // The same by chat id; 0 when there is no such chat.
    int64_t emit(const std::string &chatId, json::Value event);
    // Stores the chat's kept settings and tells the list watchers.
    void keep(Chat &chat);
    void listChanged(Chat &chat) { m_listChanged.insert(chat.id()); }
    // Works the chat's status out from its turn, asks and closing; sends a "status" event when
    // it changed.
    void refreshStatus(Chat &chat);

    ChatTurns &turns() { return m_turns; }
    AskBook &asks() { return m_asks; }
    ChatGoals &goals() { return m_goals; }
    // How far a client may fall behind a chat's live events before it is detached from them.
    void setLiveBacklog(size_t bytes) { m_fanout.setBacklog(bytes); }
    Replays &replays() { return m_replays; }
    ChatStore &store() { return m_store; }
    EventLoop &loop() { return m_loop; }
    const Clock &clock() const;

    // Sends the turn's chat list changes to the watchers (an idle step of the loop).
    void flushListChanges();
    // Deletes a batch of removed chats' events (an idle step); whether more are left.
    bool sweep();
    bool sweeping() const { return m_sweeping; }

private:
    EventLoop &m_loop;
    ChatStore &m_store;
    ClientHub &m_clients;
    ChatRegistry m_chats;
    Replays m_replays;
    EventFanout m_fanout;
    ChatTurns m_turns;
    AskBook m_asks;
    ChatGoals m_goals;
    std::unique_ptr<ChatRuntime> m_noAgents;
    ChatRuntime *m_runtime;
    std::set<std::string> m_listChanged;
    std::vector<std::string> m_removed;
    std::vector<std::function<void(const std::string &)>> m_removedHooks;
    std::vector<std::function<void(const Chat &, const json::Value &)>> m_emittedHooks;
    bool m_sweeping = true; // removed chats may have events left in the store
};
