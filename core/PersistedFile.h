#pragma once

// The file of one store: read once, whole, at start; written whole and atomically after changes.
// A file that exists but cannot be read or decoded (see StoreFile) is moved aside
// ("<name>.unreadable-<UTC time>") before the first write would replace it, so the user's data is
// never destroyed silently; when it cannot be moved, nothing is written.

#include <QByteArray>
#include <QString>

#include <optional>

class PersistedFile {
public:
    explicit PersistedFile(QString path) : m_path(std::move(path)) {}

    QString path() const { return m_path; }
    // The whole content; none when the file is missing or cannot be read (a file that exists but
    // does not read is kept aside before the first write).
    std::optional<QByteArray> read();
    // The content read did not decode: keep the file aside before the first write.
    void markUnreadable() { m_keepAside = true; }
    // Writes `data` whole and atomically, creating the folder; moves an unreadable file aside
    // first. Throws UserError with the reason, also when the unreadable file cannot be moved.
    void write(const QByteArray &data);

private:
    QString m_path;
    bool m_keepAside = false;
};
