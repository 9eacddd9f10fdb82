#pragma once

// Whole small files read from a server at once by one SFTP channel's batch: each opened, read to
// its listed size and closed without waiting between, as many in flight as the channel keeps
// files open and within its bytes in flight. A file whose size is not the listed one comes back
// `changed` (to be read the ordinary way); after the first failure no more files are started.
// On the channel's I/O thread.

#include "core/ssh/FileBatches.h"

#include <QByteArray>
#include <QList>

#include <functional>

class SftpChannel;

class SftpFileFetch {
public:
    explicit SftpFileFetch(SftpChannel &channel) : m_channel(channel) {}

    QList<FileFetched> run(const QList<FileFetch> &files);

    // Reads of a whole file opened as `handle`, of its listed `size`, into what `into` gives as
    // their answers come.
    static void readWhole(SftpChannel &channel, const QByteArray &handle, quint64 size, const QString &path,
                          const std::function<FileFetched &()> &into);

private:
    SftpChannel &m_channel;
};
