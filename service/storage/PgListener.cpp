/*
 * Runs a thread that waits on the database socket and on a pipe at once, and hands each payload of
 * the channel to m_heard. start() makes the pipe and listens on the caller's thread, so a failure
 * can be returned before the thread exists. From then on run() alone uses m_connection, where null
 * means that it must connect again. The destructor wakes the thread through the pipe and joins it.
 */
#include "service/storage/PgListener.h"

#include "common/Log.h"

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace svc {

std::unique_ptr<PgListener> PgListener::start(PgPool &pool, const std::string &channel, Heard heard, std::string *error)
{
    // The name goes unquoted into the LISTEN text, which takes no parameters, so other characters
    // are refused.
    for (char c : channel)
        if (!((c >= 'a' && c <= 'z') || c == '_')) {
            if (error)
                *error = "a channel name is lower-case letters and \"_\"";
            return nullptr;
        }
    std::unique_ptr<PgListener> listener(new PgListener(pool, channel, std::move(heard)));
    if (pipe2(listener->m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = "cannot make a pipe";
        return nullptr;
    }
    if (!listener->listen(error))
        return nullptr;
    // The thread holds a plain pointer to the listener, which lives until the destructor has
    // joined it.
    listener->m_thread = std::thread([l = listener.get()] { l->run(); });
    return listener;
}

PgListener::PgListener(PgPool &pool, std::string channel, Heard heard)
    : m_pool(pool), m_channel(std::move(channel)), m_heard(std::move(heard))
{}

PgListener::~PgListener()
{
    // The flag is set before the byte is written, so the woken thread sees it; the pipe is closed
    // only after the join, as the thread polls it until then.
    m_stop = true;
    if (m_wake[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] ssize_t n = write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_wake)
        if (fd >= 0)
            close(fd);
}

bool PgListener::listen(std::string *error)
{
    try {
        m_connection = m_pool.dedicated();
        m_connection->script("LISTEN " + m_channel);
        return true;
    } catch (const PgError &e) {
        m_connection.reset();
        if (error)
            *error = e.what();
        return false;
    }
}

void PgListener::run()
{
    bool lost = false;
    while (!m_stop) {
        if (!m_connection) {
            std::string error;
            if (!listen(&error)) {
                // Logged only on the first failure in a row; the wait below then spaces the
                // attempts a second apart, yet ends at once when the destructor writes to the
                // pipe.
                if (!lost)
                    VLOG_WARN("cannot listen for other instances' changes: %s", error.c_str());
                lost = true;
                pollfd wake{m_wake[0], POLLIN, 0};
                poll(&wake, 1, 1000);
                continue;
            }
            if (lost)
                VLOG_INFO("listening for other instances' changes again");
            lost = false;
            // Reported after LISTEN took effect, so a change made during the gap is covered by
            // this call and a later one by its own notification.
            m_heard(std::nullopt);
        }
        pollfd fds[2] = {{m_connection->socket(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // An interrupted poll goes back to the loop's test of m_stop; a timeout goes on and reads,
        // finding nothing or a broken connection.
        if (poll(fds, 2, 5000) < 0)
            continue;
        if (m_stop)
            break;
        try {
            for (auto &[channel, payload] : m_connection->notifications())
                if (channel == m_channel)
                    m_heard(payload);
        } catch (const PgError &e) {
            VLOG_WARN("the connection that hears other instances' changes broke: %s", e.what());
            m_connection.reset();
            lost = true;
        }
    }
}

} // namespace svc
