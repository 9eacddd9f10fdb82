#pragma once

// Hears the notifications of one PostgreSQL channel (LISTEN) through a connection of its own, on
// a thread of its own. When the connection breaks it connects again and says so, since what was
// sent meanwhile is lost.

#include "service/storage/PgPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace svc {

class PgListener {
public:
    // Called on the listener's thread: a notification's payload, or none after connecting again.
    using Heard = std::function<void(const std::optional<std::string> &payload)>;

    // Listens before it returns, so nothing sent after it is missed; nothing when the database
    // cannot be reached, with the reason in `error`. `channel` is a plain lower-case name.
    static std::unique_ptr<PgListener> start(PgPool &pool, const std::string &channel, Heard heard, std::string *error);
    ~PgListener();

private:
    PgListener(PgPool &pool, std::string channel, Heard heard);
    void run();
    bool listen(std::string *error);

    PgPool &m_pool;
    const std::string m_channel;
    Heard m_heard;
    std::unique_ptr<PgConnection> m_connection;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace svc
