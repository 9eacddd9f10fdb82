/*
 * Remembers, per deciding folder and permission bits, whether a server left a creation mode
 * intact. startLearning() claims a key, learnt() settles it and keeps() answers from the same
 * table.
 */
#include "core/ssh/CreationModes.h"

void CreationModes::made(const QString &folder, const QString &parent)
{
    // Resolving the parent now keeps lookups one step deep: with /srv/a made in /srv, then
    // /srv/a/b in /srv/a, both map to /srv. A parent must therefore be recorded before its
    // children.
    m_decidedBy.insert(folder, deciding(parent));
}

QString CreationModes::deciding(const QString &folder) const
{
    return m_decidedBy.value(folder, folder);
}

CreationModes::Keeps CreationModes::keeps(const QString &folder, quint32 mode) const
{
    return m_known.value({deciding(folder), mode & 07777}, Keeps::unknown);
}

bool CreationModes::startLearning(const QString &folder, quint32 mode)
{
    const QPair<QString, quint32> key{deciding(folder), mode & 07777};
    if (m_known.contains(key))
        return false;
    // Claims the key, so a second file created before learnt() is called does not ask again.
    m_known.insert(key, Keeps::unknown);
    return true;
}

void CreationModes::learnt(const QString &folder, quint32 mode, std::optional<quint32> got)
{
    mode &= 07777;
    // No answer counts as `no`. File type bits are masked off first, so 0100644 matches 0644.
    m_known.insert({deciding(folder), mode}, got && (*got & 07777) == mode ? Keeps::yes : Keeps::no);
}

QString CreationModes::folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}
