#pragma once

// The I/O thread of one SSH session. It owns the libssh session and every channel on it; nothing
// else touches them. Other threads hand it work with post(); results go back through Promise.
//
// Before the login the thread runs posted work one item at a time (connecting and logging in
// block that thread only). After startEvents() the session is non-blocking: the thread polls the
// session's socket, a wake-up descriptor and one epoll descriptor holding the jobs' own
// descriptors (forwarded connections, listeners, relay hops), so a poll costs the same with one
// connection or hundreds. After each poll it steps the jobs that something happened to: a
// channel libssh had news for, a descriptor that became ready, or all of them after work was
// posted, a wake-up, or a quiet second.

#include "core/Errors.h"
#include "core/ssh/ReadGathering.h"

#include <QString>

#include <libssh/libssh.h>

#include <sys/epoll.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class SshIo;

// One piece of work that lives on the I/O thread across polls: a channel and what it carries.
class IoJob {
public:
    virtual ~IoJob() = default;
    // Advances the job; returns false once it has finished (the job is then dropped).
    virtual bool step(SshIo &io) = 0;
    // Waiting for an answer libssh takes in without a callback (opening, a request): the job is
    // stepped after every poll (its answer comes in what a poll reads) and again after any round
    // whose steps read from the session's socket (another job's read may have brought it).
    virtual bool waitingOnReply() const { return false; }
    // Stepped after every poll, whether or not something was reported for it (a change libssh
    // gives no callback for). Waiting on a reply implies it.
    virtual bool stepsEveryRound() const { return waitingOnReply(); }
    // What it waits for has come meanwhile without a word from libssh (another job's step read
    // the packet that brought it): step it again before polling.
    virtual bool goesOnNow() const { return false; }
    // The session ended under the job: settle whatever waits on it. The job is dropped after.
    virtual void abort(const QString &reason) = 0;

private:
    friend class SshIo;
    bool m_due = true; // step it on the next round
};

class SshIo : public std::enable_shared_from_this<SshIo> {
public:
    // Starts the thread. `label` names it in logs.
    static std::shared_ptr<SshIo> start(const QString &label);
    ~SshIo();
    // Ends every session of the process and waits until each one's thread has finished. A program
    // calls it before it returns from main: the process's own cleanup at exit (libcrypto's among
    // it) must not run while a session's thread still frees channels or sends its last packets.
    static void endAll();

    // Runs `work` on the I/O thread, in posting order. False when the thread has stopped (the
    // work is not run).
    bool post(std::function<void()> work);
    // Ends the session: jobs are aborted, the session disconnected and freed, the thread ends.
    // Any thread; idempotent. `whenDone` runs on the I/O thread as its last act.
    void shutdown(std::function<void()> whenDone = {});

    // Makes the thread step its channels soon (after a channel's shared state changed). Any thread.
    void wake();
    // Runs `work` at once on the calling thread, holding the session, when the I/O thread waits in
    // its poll with nothing to do (it holds the session at all other times); false, with nothing
    // run, when that thread is busy. For a few bytes typed that would otherwise wait for the I/O
    // thread to be woken and scheduled: `work` may write to a channel with ssh_channel_write_now
    // (which runs no callback) and must do nothing else with the session. The caller wakes the
    // thread after when that left something for it (bytes the socket did not take).
    bool runWhileIdle(const std::function<void()> &work);
    // How long a quiet poll waits before it steps every job anyway (a safety net for changes
    // nothing reported; a second). Tests lengthen it, so that only what is reported moves a job.
    static void setQuietPoll(int milliseconds);
    // How many times the I/O threads of this process have polled their sessions.
    static quint64 pollCount();
    // How many times they have stepped their jobs after polling (each such round looks at every
    // job of its session).
    static quint64 roundCount();
    // How many times they have stepped a job (a round steps only the jobs something happened to).
    static quint64 stepCount();
    bool isAlive() const;
    QString endReason() const;

    // I/O thread only.
    ssh_session session() const { return m_session; }
    void setSession(ssh_session session) { m_session = session; }
    // Switches the logged-in session to non-blocking polling.
    void startEvents();
    bool eventsStarted() const { return m_event != nullptr; }
    // Whether the server runs on this machine: every read of it is then acknowledged at once.
    bool serverOnThisMachine() const { return m_serverOnThisMachine; }
    void addJob(std::shared_ptr<IoJob> job);
    // Something changed that jobs should see: step them all again before polling.
    void markDirty()
    {
        m_allDue = true;
        m_dirty = true;
        m_moved = true;
    }
    // Something changed for this job (data arrived on its channel, it closed): step it again
    // before polling.
    void markDue(IoJob *job)
    {
        job->m_due = true;
        m_dirty = true;
        m_moved = true;
    }
    // Watches a descriptor for the job being stepped; `events` is POLLIN/POLLOUT. Replaces an
    // earlier watch of it. When the descriptor is ready, that job is stepped. A job unwatches its
    // descriptors before closing them.
    void watchFd(int fd, short events);
    void unwatchFd(int fd);
    // What the polls reported of a watched descriptor since the last call (POLLIN, POLLOUT,
    // POLLHUP, POLLERR), then forgotten: a job with many descriptors tries only those that moved.
    short takeReady(int fd);
    // Polls the session and the jobs' descriptors once, up to `timeoutMs`, as the loop does: what
    // comes goes to the channels' callbacks. For a call that waits on a channel (SFTP reads).
    int pollOnce(int timeoutMs);
    // Marks the session as ended (the link dropped); jobs are aborted with `reason`.
    void fail(const QString &reason);
    // Runs `work` with the session blocking (SFTP); the other channels wait meanwhile.
    template <typename F>
    auto blocking(F &&work)
    {
        struct Restore {
            SshIo *io;
            ~Restore()
            {
                if (io->m_event)
                    ssh_set_blocking(io->m_session, 0);
            }
        } restore{this};
        if (m_event)
            ssh_set_blocking(m_session, 1);
        return work();
    }

private:
    SshIo() = default;
    void run();
    // Runs the posted work; true when there was some.
    bool runQueued();
    void stepJobs();
    void forget(IoJob *job);
    void finish();
    static int drainWake(socket_t fd, int revents, void *self);
    // While the server streams to us, lets its bytes gather before the next read (see ReadGathering).
    void gatherWhileStreaming();
    // Waits up to `timeoutMs` for the session's socket, the wake-up or the jobs' descriptors with
    // the session let go of (runWhileIdle may use it meanwhile); true when one is ready.
    bool waitIdle(std::unique_lock<std::mutex> &session, int timeoutMs);

    mutable std::mutex m_lock;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    bool m_stopped = false;
    bool m_alive = true;
    QString m_endReason;
    std::vector<std::function<void()>> m_whenDone;
    int m_wakeFd = -1;
    int m_epollFd = -1;
    // The session and its channels: held by the I/O thread except while it waits idle.
    std::mutex m_sessionLock;
    bool m_idle = false; // under m_sessionLock: the I/O thread waits in waitIdle

    // I/O thread only.
    QString m_label;
    ssh_session m_session = nullptr;
    ssh_event m_event = nullptr;
    std::vector<std::shared_ptr<IoJob>> m_jobs;
    struct Watch {
        short events = 0;
        short ready = 0;
        IoJob *owner = nullptr; // null: every job is stepped when it is ready
    };
    // The epoll descriptor is ready: takes what it reports.
    static int takeEpoll(socket_t fd, int revents, void *self);
    std::unordered_map<int, Watch> m_watched;
    std::vector<epoll_event> m_ready;
    IoJob *m_stepping = nullptr;
    bool m_dirty = false;        // some job is due: poll without waiting
    bool m_moved = false;        // something other than a watched descriptor being ready made a job due
    bool m_otherFdReady = false; // the last poll found the wake-up or the jobs' epoll descriptor ready
    bool m_allDue = true;        // every job is due
    bool m_serverOnThisMachine = false;
    // What the session's socket has given so far (libssh counts it here).
    ssh_counter_struct m_socketBytes{};
    ReadGathering m_gathering;
};

// The text of libssh's last error on a session.
QString sshErrorText(ssh_session session);
