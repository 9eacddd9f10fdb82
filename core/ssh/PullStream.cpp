/*
 * Tracks a folder tree as one list of found items that only grows, so an item's index stays valid
 * for the stream's life and stands for it in the queues. `add` appends an item and queues its
 * index; `take` hands on what lies past `m_handed` and empties what the stretch gathered.
 */
#include "core/ssh/PullStream.h"

#include "core/Log.h"
#include "core/ssh/RemotePaths.h"

PullStream::PullStream(QString root, std::optional<quint32> rootMode, quint64 smallFile, quint64 heldBytes)
    : m_root(std::move(root)), m_smallFile(smallFile), m_heldBytes(heldBytes)
{
    m_found.push_back(Found{QString(), true, 0, rootMode});
    foldersToList.push_back(0);
}

qsizetype PullStream::add(qsizetype folder, const FileEntry &entry)
{
    if (!remote_paths::safeName(entry.name)) {
        qCWarning(lcSsh) << "a server listed a name that can't be copied; it is left out";
        return -1;
    }
    // Left out without a place in `m_skipped`, unlike the entries below.
    if (entry.kind == FileEntry::Kind::link && entry.isFolder)
        return -1;
    if (entry.kind == FileEntry::Kind::other || entry.isBroken) {
        m_skipped.append(entry.path);
        return -1;
    }
    const QString &parent = m_found[size_t(folder)].relative;
    const QString relative = parent.isEmpty() ? entry.name : parent + QLatin1Char('/') + entry.name;
    const qsizetype index = qsizetype(m_found.size());
    m_found.push_back(Found{relative, entry.isFolder, entry.isFolder ? 0 : entry.size, entry.mode});
    if (entry.isFolder)
        foldersToList.push_back(index);
    else if (entry.size <= m_smallFile)
        filesToRead.push_back(index);
    return index;
}

void PullStream::fail(CoreError error)
{
    if (!m_failure)
        m_failure = std::move(error);
}

bool PullStream::drained() const
{
    return m_stopped || m_failure || (foldersToList.empty() && filesToRead.empty());
}

QString PullStream::serverPath(qsizetype index) const
{
    return remote_paths::joined(m_root, m_found[size_t(index)].relative);
}

PullStream::Step PullStream::take()
{
    Step step;
    for (; m_handed < m_found.size(); ++m_handed)
        step.found.append(m_found[m_handed]);
    step.skipped = std::exchange(m_skipped, {});
    step.read = std::exchange(read, {});
    // The next stretch gets its whole allowance of `heldBytes` again.
    readBytes = 0;
    // Told once: a later step can be `finished` and carry no failure, so the caller must keep the
    // one it was given.
    if (m_failure && !m_failureTold) {
        step.failure = m_failure;
        m_failureTold = true;
    }
    step.finished = idle() && drained();
    return step;
}
