/*
 * Ties reading to writing through one flag: a read that finds the file unreadable sets it, and the
 * next write acts on it before replacing anything.
 */
#include "core/PersistedFile.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/StoreFile.h"

#include <QCoreApplication>
#include <QFileInfo>

std::optional<QByteArray> PersistedFile::read()
{
    StoreFile file = StoreFile::read(m_path);
    if (file.isUnreadable())
        m_keepAside = true;
    if (file.state() != StoreFile::State::read)
        return std::nullopt;
    return file.bytes();
}

void PersistedFile::write(const QByteArray &data)
{
    if (m_keepAside) {
        if (!StoreFile::keepAside(m_path))
            throw UserError(
                QCoreApplication::translate("PersistedFile", "Couldn't keep the unreadable %1 aside, so it was not replaced.")
                    .arg(QFileInfo(m_path).fileName()));
        // Cleared only once the move has succeeded, so after a failure the next write tries again.
        m_keepAside = false;
    }
    writeFileAtomically(m_path, data);
}
