/*
 * Carries a chat from loading to removal and passes its events through emit, which numbers an
 * event, stores it, folds it into the chat's ChatInfo and then hands it to the goal runs, the
 * clients and the hooks. Changes to the chat list and removals are only collected on the way; they
 * go out together when flushListChanges runs. load has to run before start, because start works on
 * the chats that load put in the registry.
 */
#include "vantled/chats/ChatHub.h"

#include "vantled/base/Clock.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/Random.h"
#include "vantled/chats/LightForm.h"
#include "vantled/chats/NoAgentRuntime.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/ChatStore.h"
#include "vantled/transport/EventLoop.h"

// Members are built in the order the header declares them, and m_runtime reads m_noAgents, so it
// has to stay declared after it.
ChatHub::ChatHub(EventLoop &loop, ChatStore &store, ClientHub &clients, DeviceStore &devices)
    : m_loop(loop),
      m_store(store),
      m_clients(clients),
      m_replays(store, m_chats),
      m_fanout(clients, m_replays),
      m_turns(*this),
      m_asks(*this, devices),
      m_goals(*this),
      m_noAgents(std::make_unique<NoAgentRuntime>(*this)),
      m_runtime(m_noAgents.get())
{}

ChatHub::~ChatHub() = default;

const Clock &ChatHub::clock() const
{
    return m_loop.clock();
}

void ChatHub::setRuntime(ChatRuntime *runtime)
{
    // Null brings the built-in runtime back, so runtime() has an object to return at any time.
    m_runtime = runtime ? runtime : m_noAgents.get();
}

void ChatHub::load()
{
    for (ChatStore::StoredChat &stored : m_store.loadChats()) {
        auto kept = json::parse(stored.kept);
        auto chat = std::make_unique<Chat>();
        // Settings that do not parse do not lose the chat: it loads with the defaults fromKept
        // gives an empty object.
        chat->info = ChatInfo::fromKept(stored.id, stored.createdAt, kept ? *kept : json::Value::object());
        chat->key = stored.key;
        // emit counts on from here: with 41 as the last stored number, the next event becomes 42.
        chat->info.lastSeq = stored.lastSeq;
        chat->info.updatedAt = std::max(stored.createdAt, stored.lastAt);
        // saveQueue writes the chat's `next` as the first row, so after a restart that prompt is
        // simply the head of the queue. Rows that do not parse are skipped and not counted.
        for (const ChatStore::QueuedRow &row : m_store.loadQueue(stored.key))
            if (auto prompt = json::parse(row.prompt))
                chat->queue.push_back(Prompt::fromJson(*prompt));
        chat->info.queuedPrompts = int64_t(chat->queue.size());
        Chat &added = m_chats.add(std::move(chat));
        m_asks.load(added);
    }
    VLOG_INFO("%zu chats", m_chats.size());
}

void ChatHub::start()
{
    // recover takes a set working flag for a turn that was cut off, so it must be done with a chat
    // before startWaiting sets that flag for a new turn.
    for (Chat *chat : m_chats.all()) {
        m_turns.recover(*chat);
        m_goals.recover(*chat);
    }
    for (Chat *chat : m_chats.all())
        m_turns.startWaiting(*chat);
}

Chat &ChatHub::require(const std::string &id) const
{
    Chat *chat = m_chats.find(id);
    if (!chat)
        throw RpcFailure(rpc::notFound, "No such chat.", id);
    return *chat;
}

Chat &ChatHub::create(ChatInfo info)
{
    do
        info.id = "s-" + randomHex(8);
    while (m_chats.find(info.id));
    info.createdAt = info.updatedAt = clock().wallMillis();
    info.status = "idle";
    auto chat = std::make_unique<Chat>();
    chat->key = m_store.addChat(info.id, info.createdAt, json::write(info.kept()));
    chat->info = std::move(info);
    Chat &added = m_chats.add(std::move(chat));
    listChanged(added);
    return added;
}

Chat &ChatHub::fork(Chat &from)
{
    // What is not copied stays with `from` and starts at its default here: the goal, usage, cost,
    // schedule, queue and read mark.
    ChatInfo info;
    info.agent = from.info.agent;
    info.title = from.info.title;
    info.titledByAgent = from.info.titledByAgent;
    info.cwd = from.info.cwd;
    info.config = from.info.config;
    info.wantedConfig = from.info.wantedConfig;
    info.permissions = from.info.permissions;
    info.keys = from.info.keys;
    info.compactAt = from.info.compactAt;
    info.forkedFrom = from.id();
    info.unread = false;
    Chat &forked = create(std::move(info));
    json::Value event = json::Value::object();
    event.set("type", "forked");
    event.set("from", from.id());
    event.set("title", from.info.title.value_or(std::string()));
    emit(forked, std::move(event));
    m_runtime->chatForked(from.id(), forked.id());
    return forked;
}

void ChatHub::remove(Chat &chat)
{
    // A copy, because the chat is destroyed when the registry drops it; from then on only the id
    // may be used, not `chat`.
    const std::string id = chat.id();
    m_store.removeChat(chat.key);
    m_chats.remove(id);
    m_listChanged.erase(id);
    m_removed.push_back(id);
    m_sweeping = true;
    m_goals.forget(id);
    m_runtime->chatRemoved(id);
    for (const auto &hook : m_removedHooks)
        hook(id);
}

int64_t ChatHub::emit(Chat &chat, json::Value event, bool send)
{
    const int64_t seq = ++chat.info.lastSeq;
    // Times within a chat do not run backwards: if the clock was set back to 4200 and the last
    // event was at 5000, this one is stamped 5000 too.
    const int64_t at = std::max(clock().wallMillis(), chat.info.updatedAt);
    chat.info.updatedAt = at;
    const std::string body = json::write(event);
    std::optional<std::string> light;
    if (body.size() > light::outputBytes)
        light = light::lightForm(event);
    // Stored before it is sent, so a client is not shown an event that the store has yet to
    // receive.
    m_store.appendEvent(chat.key, seq, at, body, light);
    const ChatInfo::Change change = chat.info.absorb(event);
    if (change.kept)
        m_store.saveKept(chat.key, json::write(chat.info.kept()));
    if (change.listed)
        listChanged(chat);
    m_goals.observe(chat, event);
    if (send)
        m_fanout.send(chat.id(), seq, at, body, light);
    // The hooks come after the sending, so an event that a hook emits for the same chat gets a
    // later number and also goes out later.
    for (const auto &hook : m_emittedHooks)
        hook(chat, event);
    return seq;
}

int64_t ChatHub::emit(const std::string &chatId, json::Value event)
{
    Chat *chat = m_chats.find(chatId);
    return chat ? emit(*chat, std::move(event)) : 0;
}

void ChatHub::keep(Chat &chat)
{
    m_store.saveKept(chat.key, json::write(chat.info.kept()));
    listChanged(chat);
}

void ChatHub::refreshStatus(Chat &chat)
{
    // A running turn outweighs closing, and open approvals count only while a turn runs. Open
    // questions do not change the status.
    std::string status = "idle";
    if (chat.info.working)
        status = chat.info.pendingApprovals > 0 ? "needs_approval" : "working";
    else if (chat.info.closed)
        status = "closed";
    // emit lets absorb set info.status, so a second call with nothing changed ends here and sends
    // no event.
    if (status == chat.info.status)
        return;
    json::Value event = json::Value::object();
    event.set("type", "status");
    event.set("status", status);
    emit(chat, std::move(event));
}

void ChatHub::flushListChanges()
{
    if (!m_listChanged.empty()) {
        json::Value sessions = json::Value::array();
        // The ids are a set, so a chat that changed five times since the last flush is sent once,
        // in its present state.
        for (const std::string &id : m_listChanged)
            if (const Chat *chat = m_chats.find(id))
                sessions.push(chat->info.toJson());
        m_listChanged.clear();
        json::Value params = json::Value::object();
        params.set("sessions", std::move(sessions));
        m_clients.notifyWatchers("sessions", "sessions.changed", params);
    }
    if (!m_removed.empty()) {
        json::Value ids = json::Value::array();
        for (const std::string &id : m_removed)
            ids.push(id);
        m_removed.clear();
        json::Value params = json::Value::object();
        params.set("session_ids", std::move(ids));
        m_clients.notifyWatchers("sessions", "sessions.removed", params);
    }
}

bool ChatHub::sweep()
{
    // The flag begins as true, so the store is asked at least once after a start. When it reports
    // nothing left, it is not asked again until remove sets the flag.
    if (m_sweeping)
        m_sweeping = m_store.sweep();
    return m_sweeping;
}
