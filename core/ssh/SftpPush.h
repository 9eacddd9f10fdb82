#pragma once

// Files and folders pushed to a server by one SFTP channel's batch (see PushStream): each file
// through its open, its writes, mode and close, then its rename (or the removal of its part file),
// many files in flight at once. Files go by the channel's own batch and, once a stream has had
// `SftpChannel::laneAfterFiles`, by a second lane into the server's file service as well (see
// SftpLane), each lane up to the server's handles; a file's requests all go by the lane it started
// on. It runs in stretches, leaving the files in flight at a stretch's end in flight for the next;
// answers that come between stretches go on with the files they are for. The stream holds its
// progress (the files done), its first failure and its stop. A value of the channel and the
// stream, copied into the answers' callbacks. On the channel's I/O thread.

#include "core/ssh/FileBatches.h"
#include "core/ssh/PushStream.h"
#include "core/ssh/SftpBatch.h"

#include <QList>

#include <memory>

class SftpChannel;

class SftpPush {
public:
    SftpPush(SftpChannel &channel, std::shared_ptr<PushStream> stream) : m_channel(&channel), m_stream(std::move(stream)) {}

    // One stretch of about `stretchMs` (or until the stream ends, when negative); throws when the
    // session or the server's file service fails (the stream is stopped).
    PushStream::Step step(qint64 stretchMs) const;

    // Whole files written at once, each into its part file, given its mode and then its name.
    // A file that fails leaves no part file; after the first failure no more files are started.
    static QList<FilePushed> files(SftpChannel &channel, const QList<FilePush> &files, bool replace);

private:
    struct Lane {
        SftpBatch *batch = nullptr;
        int *holding = nullptr;
    };
    // Starts what the stream has to start, while a stretch runs and the lanes' handles allow.
    void more() const;
    void start(Lane lane, PushStream::Queued queued) const;
    void folder(Lane lane, PushStream::Queued queued) const;
    // Keeps the first failure of the file's requests as its own.
    void keepFirst(qsizetype i, const SftpBatch::Answer &answer) const;
    void rename(Lane lane, qsizetype i) const;
    // A file that failed loses its part file before it counts as done.
    void dropPart(Lane lane, qsizetype i) const;
    void finish(qsizetype i) const;

    SftpChannel *m_channel;
    std::shared_ptr<PushStream> m_stream;
};
