#include "core/ssh/SshIo.h"

#include "core/Log.h"
#include "core/ssh/EpollReady.h"

#include <QCoreApplication>

#include <libssh/callbacks.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <thread>

namespace {
std::once_flag g_libsshInit;

// Every session's thread, kept joinable until someone joins it: endAll() waits for them all, and
// each new start joins those that have finished (a finished thread's stack stays until joined).
struct IoThread {
    std::weak_ptr<SshIo> io;
    std::thread thread;
    bool done = false;
};
struct IoThreads {
    std::mutex lock;
    std::list<IoThread> threads;
};
IoThreads &ioThreads()
{
    // Never destroyed: a thread still ending at exit finds it there.
    static auto *threads = new IoThreads;
    return *threads;
}

void join(std::list<IoThread> &threads)
{
    for (auto &t : threads)
        if (t.thread.joinable())
            t.thread.join();
    threads.clear();
}

// Whether a connected socket's peer is this machine: a loopback address, or the socket's own.
bool onThisMachine(int fd)
{
    sockaddr_storage peer{}, self{};
    socklen_t peerLength = sizeof peer, selfLength = sizeof self;
    if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLength) != 0 || peer.ss_family != self.ss_family)
        return false;
    if (peer.ss_family == AF_INET) {
        const auto &p = reinterpret_cast<const sockaddr_in &>(peer);
        const auto &s = reinterpret_cast<const sockaddr_in &>(self);
        return (ntohl(p.sin_addr.s_addr) >> 24) == 127 || p.sin_addr.s_addr == s.sin_addr.s_addr;
    }
    if (peer.ss_family == AF_INET6) {
        const auto &p = reinterpret_cast<const sockaddr_in6 &>(peer);
        const auto &s = reinterpret_cast<const sockaddr_in6 &>(self);
        const bool mappedLoopback = IN6_IS_ADDR_V4MAPPED(&p.sin6_addr) && p.sin6_addr.s6_addr[12] == 127;
        return IN6_IS_ADDR_LOOPBACK(&p.sin6_addr) || mappedLoopback
            || std::memcmp(&p.sin6_addr, &s.sin6_addr, sizeof p.sin6_addr) == 0;
    }
    return false;
}

// The session whose I/O thread this is, on that thread.
thread_local const SshIo *t_ioThreadOf = nullptr;

std::atomic<int> quietPoll{1000};
std::atomic<quint64> polls{0};
std::atomic<quint64> rounds{0};
std::atomic<quint64> steps{0};
} // namespace

quint64 SshIo::pollCount()
{
    return polls.load(std::memory_order_relaxed);
}

quint64 SshIo::roundCount()
{
    return rounds.load(std::memory_order_relaxed);
}

quint64 SshIo::stepCount()
{
    return steps.load(std::memory_order_relaxed);
}

void SshIo::setQuietPoll(int milliseconds)
{
    quietPoll.store(milliseconds, std::memory_order_relaxed);
}

int SshIo::drainWake(socket_t fd, int, void *self)
{
    eventfd_t value;
    eventfd_read(fd, &value);
    // Whoever woke the thread changed something a job shares with another thread.
    if (self) {
        static_cast<SshIo *>(self)->markDirty();
        static_cast<SshIo *>(self)->m_otherFdReady = true;
    }
    return 0;
}

QString sshErrorText(ssh_session session)
{
    if (!session)
        return {};
    return QString::fromUtf8(ssh_get_error(session));
}

std::shared_ptr<SshIo> SshIo::start(const QString &label)
{
    std::call_once(g_libsshInit, [] {
        ssh_init();
        // Every session's thread ends before the application object is gone, so before the
        // process's cleanup at exit frees what a thread still logging in would use (OpenSSL's).
        qAddPostRoutine([] { SshIo::endAll(); });
    });
    std::shared_ptr<SshIo> io(new SshIo);
    io->m_label = label;
    io->m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    io->m_epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (io->m_wakeFd < 0 || io->m_epollFd < 0)
        throw CoreError::failed(QCoreApplication::translate("SshSession", "A connection couldn't be started."));
    IoThreads &all = ioThreads();
    std::list<IoThread> finished;
    {
        std::lock_guard guard(all.lock);
        for (auto it = all.threads.begin(); it != all.threads.end();) {
            const auto next = std::next(it);
            if (it->done)
                finished.splice(finished.end(), all.threads, it);
            it = next;
        }
        all.threads.push_back(IoThread{io, {}, false});
        IoThread *entry = &all.threads.back();
        // The thread keeps the object alive until its loop has ended; it marks itself done under the
        // lock, so only once its entry is complete.
        entry->thread = std::thread([io, entry]() mutable {
            io->run();
            io.reset();
            std::lock_guard guard(ioThreads().lock);
            entry->done = true;
        });
    }
    join(finished);
    return io;
}

void SshIo::endAll()
{
    IoThreads &all = ioThreads();
    for (;;) {
        std::list<IoThread> ending;
        {
            std::lock_guard guard(all.lock);
            ending.splice(ending.end(), all.threads);
        }
        if (ending.empty())
            return;
        for (auto &t : ending)
            if (const auto io = t.io.lock())
                io->shutdown();
        join(ending);
    }
}

SshIo::~SshIo()
{
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    if (m_epollFd >= 0)
        close(m_epollFd);
}

bool SshIo::post(std::function<void()> work)
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopped)
            return false;
        m_queue.push_back(std::move(work));
    }
    wake();
    return true;
}

void SshIo::wake()
{
    eventfd_write(m_wakeFd, 1);
}

bool SshIo::runWhileIdle(const std::function<void()> &work)
{
    // The I/O thread itself holds the session already (and is not idle while it runs anything).
    if (t_ioThreadOf == this)
        return false;
    std::unique_lock session(m_sessionLock, std::try_to_lock);
    if (!session.owns_lock() || !m_idle)
        return false;
    work();
    return true;
}

bool SshIo::waitIdle(std::unique_lock<std::mutex> &session, int timeoutMs)
{
    const int fd = ssh_get_fd(m_session);
    const short socketEvents = short(POLLIN | ((ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING) ? POLLOUT : 0));
    pollfd ready[] = {{fd, socketEvents, 0}, {m_wakeFd, POLLIN, 0}, {m_epollFd, POLLIN, 0}};
    m_idle = true;
    session.unlock();
    int n;
    do
        n = ::poll(ready, 3, timeoutMs);
    while (n < 0 && errno == EINTR);
    session.lock();
    m_idle = false;
    return n != 0;
}

void SshIo::shutdown(std::function<void()> whenDone)
{
    bool runNow = false;
    {
        std::lock_guard guard(m_lock);
        if (m_stopped)
            runNow = true;
        else {
            m_stopping = true;
            if (whenDone)
                m_whenDone.push_back(std::move(whenDone));
        }
    }
    if (runNow) {
        if (whenDone)
            whenDone();
        return;
    }
    wake();
}

bool SshIo::isAlive() const
{
    std::lock_guard guard(m_lock);
    return m_alive && !m_stopped;
}

QString SshIo::endReason() const
{
    std::lock_guard guard(m_lock);
    return m_endReason;
}

void SshIo::startEvents()
{
    if (m_event || !m_session)
        return;
    // A server on this machine sends faster than a delayed acknowledgement comes: acknowledged
    // late, in the few large reads this thread takes, it saw a round trip of milliseconds on
    // loopback and sent in bursts, and its sshd spent 0.13-0.2 s of CPU a GB more for our
    // forward than for ssh -L's (which reads in smaller steps), enough to hold the forward to
    // 0.83-0.90 of its speed. Across a link the delayed acknowledgements stay: there they spare
    // the link's packets, and reads wait to gather besides (see ReadGathering).
    m_serverOnThisMachine = onThisMachine(ssh_get_fd(m_session));
    if (m_serverOnThisMachine)
        ssh_set_quick_acks(m_session, 1);
    ssh_set_blocking(m_session, 0);
    m_event = ssh_event_new();
    ssh_event_add_session(m_event, m_session);
    ssh_set_counters(m_session, &m_socketBytes, nullptr);
    ssh_event_add_fd(m_event, m_wakeFd, POLLIN, drainWake, this);
    ssh_event_add_fd(m_event, m_epollFd, POLLIN, takeEpoll, this);
}

void SshIo::addJob(std::shared_ptr<IoJob> job)
{
    if (!isAlive()) {
        job->abort(endReason());
        return;
    }
    job->m_due = true;
    m_jobs.push_back(std::move(job));
    m_dirty = true;
}

int SshIo::takeEpoll(socket_t, int, void *self)
{
    auto *io = static_cast<SshIo *>(self);
    io->m_otherFdReady = true;
    // A ready descriptor stays ready until its job is stepped: it is no reason to poll on.
    const bool moved = io->m_moved;
    takeReadyEvents(io->m_epollFd, io->m_watched.size(), io->m_ready);
    for (const epoll_event &event : io->m_ready) {
        const auto found = io->m_watched.find(event.data.fd);
        if (found == io->m_watched.end())
            continue;
        Watch &watch = found->second;
        const uint32_t e = event.events;
        watch.ready = short(watch.ready | ((e & EPOLLIN) ? POLLIN : 0) | ((e & EPOLLOUT) ? POLLOUT : 0)
                            | ((e & EPOLLHUP) ? POLLHUP : 0) | ((e & EPOLLERR) ? POLLERR : 0));
        if (watch.owner)
            io->markDue(watch.owner);
        else
            io->markDirty();
    }
    io->m_moved = moved;
    return 0;
}

void SshIo::watchFd(int fd, short events)
{
    const auto [found, added] = m_watched.try_emplace(fd);
    Watch &watch = found->second;
    if (m_stepping)
        watch.owner = m_stepping;
    if (!added && watch.events == events)
        return;
    // A descriptor watched for nothing leaves the epoll set: it would report a hang-up there
    // on every poll.
    epoll_event wanted{};
    wanted.events = ((events & POLLIN) ? uint32_t(EPOLLIN) : 0u) | ((events & POLLOUT) ? uint32_t(EPOLLOUT) : 0u);
    wanted.data.fd = fd;
    if (!events)
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    else if (added || !watch.events)
        epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &wanted);
    else
        epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &wanted);
    watch.events = events;
}

void SshIo::unwatchFd(int fd)
{
    const auto found = m_watched.find(fd);
    if (found == m_watched.end())
        return;
    if (found->second.events)
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    m_watched.erase(found);
}

void SshIo::forget(IoJob *job)
{
    // A job's descriptors are unwatched as it ends; one left behind no longer names it.
    for (auto &[fd, watch] : m_watched)
        if (watch.owner == job)
            watch.owner = nullptr;
}

short SshIo::takeReady(int fd)
{
    const auto found = m_watched.find(fd);
    return found == m_watched.end() ? short(0) : std::exchange(found->second.ready, short(0));
}

void SshIo::fail(const QString &reason)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_alive)
            return;
        m_alive = false;
        m_endReason = reason;
        m_stopping = true;
    }
    qCInfo(lcSsh) << m_label << "ended:" << reason;
    auto jobs = std::move(m_jobs);
    m_jobs.clear();
    for (auto &job : jobs)
        job->abort(reason);
    for (auto &[fd, watch] : m_watched)
        watch.owner = nullptr;
}

bool SshIo::runQueued()
{
    for (bool ran = false;; ran = true) {
        std::function<void()> work;
        {
            std::lock_guard guard(m_lock);
            if (m_queue.empty())
                return ran;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
}

void SshIo::stepJobs()
{
    // A job may add jobs while stepping; those step on the next round.
    const bool all = std::exchange(m_allDue, false);
    quint64 stepped = 0;
    for (size_t i = 0; i < m_jobs.size();) {
        const IoJob *look = m_jobs[i].get();
        if (!all && !look->m_due && !look->stepsEveryRound()) {
            ++i;
            continue;
        }
        // Held while it steps: jobs it adds may move the list.
        const std::shared_ptr<IoJob> job = m_jobs[i];
        ++stepped;
        job->m_due = false;
        m_stepping = job.get();
        const bool goesOn = job->step(*this);
        m_stepping = nullptr;
        if (goesOn) {
            ++i;
            continue;
        }
        forget(job.get());
        m_jobs.erase(m_jobs.begin() + qsizetype(i));
    }
    steps.fetch_add(stepped, std::memory_order_relaxed);
}

void SshIo::run()
{
    // Named, so that a profile or a benchmark can tell the sessions' I/O threads apart.
    pthread_setname_np(pthread_self(), "ssh io");
    t_ioThreadOf = this;
    std::unique_lock session(m_sessionLock);
    for (;;) {
        // Posted work may change what any job shares with it.
        if (runQueued())
            markDirty();
        {
            std::lock_guard guard(m_lock);
            if (m_stopping)
                break;
        }
        if (m_event) {
            rounds.fetch_add(1, std::memory_order_relaxed);
            // Stepping a channel may read packets for others; step until nothing changes. A reply
            // comes only in what is read from the session's socket: when a step read some, a job
            // waiting on a reply (which libssh answers without a callback) looks again before the
            // poll, and otherwise the poll that reads its reply steps it.
            for (int pass = 0; pass < 64; ++pass) {
                m_dirty = false;
                const uint64_t readBefore = m_socketBytes.in_bytes;
                stepJobs();
                if (m_socketBytes.in_bytes != readBefore)
                    for (const auto &job : m_jobs)
                        if (job->waitingOnReply())
                            markDue(job.get());
                if (!m_dirty)
                    break;
            }
            for (const auto &job : m_jobs)
                if (job->goesOnNow())
                    m_dirty = true;
            if (!m_dirty)
                gatherWhileStreaming();
            m_moved = false;
            m_otherFdReady = false;
            // With nothing due the thread waits with the session let go of (see runWhileIdle), then
            // takes what came as a poll that finds it ready.
            int polled = m_dirty || waitIdle(session, quietPoll.load(std::memory_order_relaxed)) ? ssh_event_dopoll(m_event, 0)
                                                                                                 : SSH_AGAIN;
            polls.fetch_add(1, std::memory_order_relaxed);
            // A quiet poll steps every job, as a safety net for changes nothing reported.
            if (polled == SSH_AGAIN)
                markDirty();
            // libssh reads the session's socket up to 256 KiB per poll: while bytes keep coming,
            // take more before stepping the channels again. They come while polls bring
            // news for a channel, or leave a packet partly read (its first kilobytes call nothing
            // back) with nothing else ready. A job whose descriptor is ready is stepped first
            // otherwise: polling on would only report it again.
            const auto bytesComing = [this] {
                return m_moved || (!m_otherFdReady && (ssh_get_status(m_session) & SSH_READ_PENDING));
            };
            if (polled == SSH_OK && bytesComing()) {
                // Meanwhile only the session's socket is polled: each further descriptor costs on
                // every one of these polls, and what they report waits for the next round anyway.
                ssh_event_remove_fd(m_event, m_epollFd);
                ssh_event_remove_fd(m_event, m_wakeFd);
                for (int more = 0; polled == SSH_OK && bytesComing() && more < 32; ++more) {
                    m_moved = false;
                    polled = ssh_event_dopoll(m_event, 0);
                    polls.fetch_add(1, std::memory_order_relaxed);
                }
                ssh_event_add_fd(m_event, m_wakeFd, POLLIN, drainWake, this);
                ssh_event_add_fd(m_event, m_epollFd, POLLIN, takeEpoll, this);
            }
            if (!ssh_is_connected(m_session) || (ssh_get_status(m_session) & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
                const QString detail = sshErrorText(m_session);
                fail(detail.isEmpty() ? QCoreApplication::translate("SshSession", "The server closed the connection.")
                                      : QCoreApplication::translate("SshSession", "The connection was lost: %1").arg(detail));
                continue;
            }
        } else {
            pollfd p{m_wakeFd, POLLIN, 0};
            if (poll(&p, 1, 1000) > 0)
                drainWake(m_wakeFd, 0, nullptr);
        }
    }
    finish();
}

void SshIo::gatherWhileStreaming()
{
    const auto now = ReadGathering::Clock::now();
    if (!m_gathering.streaming(now, m_socketBytes.in_bytes))
        return;
    const int fd = ssh_get_fd(m_session);
    const auto queued = [fd] {
        int bytes = 0;
        return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
    };
    if (ReadGathering::enoughQueued(queued()))
        return;
    // Only the session's socket waits: work posted here and the jobs' own descriptors end the
    // wait as they would end the poll.
    pollfd others[] = {{m_wakeFd, POLLIN, 0}, {m_epollFd, POLLIN, 0}};
    const timespec wait{0, std::chrono::duration_cast<std::chrono::nanoseconds>(ReadGathering::wait).count()};
    if (ppoll(others, 2, &wait, nullptr) == 0)
        m_gathering.waited(now, queued());
}

int SshIo::pollOnce(int timeoutMs)
{
    if (!m_event)
        return SSH_ERROR;
    gatherWhileStreaming();
    return ssh_event_dopoll(m_event, timeoutMs);
}

void SshIo::finish()
{
    {
        std::lock_guard guard(m_lock);
        if (m_alive) {
            m_alive = false;
            if (m_endReason.isEmpty())
                m_endReason = QCoreApplication::translate("SshSession", "The connection was closed.");
        }
    }
    const QString reason = endReason();
    auto jobs = std::move(m_jobs);
    m_jobs.clear();
    for (auto &job : jobs)
        job->abort(reason);
    jobs.clear(); // channels are freed before their session
    if (m_event) {
        ssh_event_remove_fd(m_event, m_epollFd);
        ssh_event_remove_fd(m_event, m_wakeFd);
        if (m_session)
            ssh_event_remove_session(m_event, m_session);
        ssh_event_free(m_event);
        m_event = nullptr;
    }
    m_watched.clear();
    if (m_session) {
        if (ssh_is_connected(m_session)) {
            // The socket was handed to libssh with SSH_OPTIONS_FD, which it leaves open on a
            // disconnect (it forgets it): unclosed, the server kept every ended session's login
            // running until this program exited.
            const socket_t fd = ssh_get_fd(m_session);
            ssh_disconnect(m_session);
            if (fd != SSH_INVALID_SOCKET)
                ::close(fd);
        }
        // A session that was not connected any more still holds its socket, if libssh has not
        // closed it itself: freeing it closes that.
        ssh_free(m_session);
        m_session = nullptr;
    }
    std::vector<std::function<void()>> whenDone;
    {
        std::lock_guard guard(m_lock);
        m_stopped = true;
        whenDone = std::move(m_whenDone);
    }
    // Work posted before the stop still runs: it sees a dead session and settles its promise.
    runQueued();
    for (auto &done : whenDone)
        done();
}
