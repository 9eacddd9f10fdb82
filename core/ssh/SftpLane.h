#pragma once

// A second way into the server's file service for a stream of small files, beside the channel
// the browser keeps. OpenSSH's server runs a process of its own for each channel's file service,
// and a folder of small files keeps that one process busy from start to end; with a second
// channel a second process shares the files. The lane speaks only the requests of a batch (the
// channel that owns it has asked the server what it offers), and it opens while the first
// channel's files go on: each look moves its opening on, none waits for it.
//
// I/O thread only, with the session not blocking. A lane the server refuses stays unused.

#include "core/ssh/SftpBatch.h"

#include <QByteArray>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

class SftpLane {
public:
    explicit SftpLane(ssh_session session);
    ~SftpLane();
    SftpLane(const SftpLane &) = delete;
    SftpLane &operator=(const SftpLane &) = delete;

    // Moves the opening on, once, without waiting.
    void advance();
    // The server has yet to answer the channel's opening. Such a channel must not go before the
    // answer comes (libssh would take the answer for a channel unknown): `advanceOpen` takes it.
    bool awaitingOpen() const { return m_state == State::opening; }
    void advanceOpen();
    bool opening() const { return m_state == State::opening || m_state == State::subsystem || m_state == State::version; }
    bool ready() const { return m_state == State::ready; }
    bool failed() const { return m_state == State::failed; }
    // The server closed it, or it failed after it was ready.
    bool lost() const;
    ssh_channel channel() const { return m_channel; }
    // Sends what the batch has to send; false when the channel takes it no more.
    bool flush();

    SftpBatch batch;
    int holding = 0; // files holding one of this lane's server handles

private:
    enum class State { opening, subsystem, version, ready, failed };
    static int onData(ssh_session, ssh_channel, void *data, uint32_t size, int isStderr, void *self);
    void takeVersion(const char *data, qsizetype size);

    ssh_session m_session = nullptr;
    ssh_channel m_channel = nullptr;
    ssh_channel_callbacks_struct m_callbacks{};
    State m_state = State::opening;
    QByteArray m_version; // the server's first answer, as it comes
};
