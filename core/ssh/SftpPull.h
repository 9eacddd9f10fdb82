#pragma once

// A folder's tree pulled from a server by one SFTP channel's batch (see PullStream): folders are
// listed as they are found and small files read whole as they are listed, many of each in flight
// at once. It runs in stretches of about a given time, leaving what is in flight at a stretch's
// end in flight for the next; answers that come between stretches go on with what they are for.
// The stream holds its progress (what was found and read), its first failure and its stop. A
// value of the channel and the stream, copied into the answers' callbacks. On the channel's I/O
// thread.

#include "core/ssh/PullStream.h"

#include <memory>

class SftpChannel;

class SftpPull {
public:
    SftpPull(SftpChannel &channel, std::shared_ptr<PullStream> stream) : m_channel(&channel), m_stream(std::move(stream)) {}

    // One stretch of about `stretchMs`; throws when the session or the server's file service
    // fails (the stream is stopped).
    PullStream::Step step(qint64 stretchMs) const;

private:
    struct Listing;
    struct File;
    // Starts what the stream has to start, while a stretch runs and the server's handles allow.
    void more() const;
    void folder(qsizetype index) const;
    void names(const std::shared_ptr<Listing> &listing) const;
    void file(qsizetype index) const;

    SftpChannel *m_channel;
    std::shared_ptr<PullStream> m_stream;
};
