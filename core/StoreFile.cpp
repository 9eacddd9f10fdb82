/*
 * Remembers a read that failed on an existing file, so that the next write moves that file aside
 * before replacing it.
 */
#include "core/StoreFile.h"

#include "core/AppPaths.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

std::optional<QByteArray> StoreFile::read()
{
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        m_keepAside = true;
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_keepAside = true;
        return std::nullopt;
    }
    return data;
}

void StoreFile::write(const QByteArray &data)
{
    if (m_keepAside) {
        // With nothing left at the path the write goes on. When it throws, the flag stays set, so
        // a later write tries the move again.
        if (moveAsideUnreadable(m_path).isEmpty() && QFileInfo::exists(m_path))
            throw UserError(QCoreApplication::translate("StoreFile", "Couldn't keep the unreadable %1 aside, so it was not replaced.")
                                .arg(QFileInfo(m_path).fileName()));
        m_keepAside = false;
    }
    writeFileAtomically(m_path, data);
}
