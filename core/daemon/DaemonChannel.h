#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// A duplex byte stream to one daemon: what a transport (an SSH channel, a local socket) gives
// the daemon session. The daemon session does the framing; a channel only moves bytes.
//
// Threads. write() and close() may be called from any thread and never block on the network.
// The receiver is called on the transport's own thread, one call at a time, in the order the
// bytes arrived.
//
// Lifetime. start() hands the channel its receiver; the channel keeps it until just after it has
// called closed(). closed() is called exactly once, after the last received(), whatever ended the
// stream: close(), the peer closing its end, the transport failing, or the channel handle being
// released. It is never called from inside write() or close() themselves. The receiver may hold
// the channel handle, may call write() and close() from inside a callback, and may release the
// handle there: a transport must stay valid until its callback has returned.
class DaemonChannel {
public:
    class Receiver {
    public:
        virtual ~Receiver() = default;
        // Bytes from the daemon, in order. Chunk boundaries mean nothing.
        virtual void received(QByteArray bytes) = 0;
        // The stream ended; `reason` is a sentence for the user ("The server closed the connection.").
        virtual void closed(QString reason) = 0;
    };

    virtual ~DaemonChannel() = default;

    // Starts delivering to `receiver`. Called once. Bytes that arrived before are kept for it.
    virtual void start(std::shared_ptr<Receiver> receiver) = 0;
    // Queues bytes for the daemon, in call order. After the channel ended, writes are dropped.
    virtual void write(QByteArray bytes) = 0;
    // Ends the stream (idempotent). Queued writes may be dropped. closed() follows on the
    // transport's thread.
    virtual void close() = 0;
};
