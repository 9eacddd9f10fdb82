#pragma once

// Reading a store's saved file whole within a size limit, and keeping an unreadable one aside.

#include <QByteArray>
#include <QString>

// What a store found at its file: nothing, something it cannot read, or the bytes. Anything that
// is not a regular file within maximumSize (a folder, a pipe, a device, a link that leads nowhere,
// a file too large for any real store) is unreadable and never parsed; the store keeps it aside
// with keepAside() before its first write replaces it.
class StoreFile {
public:
    enum class State { missing, unreadable, read };

    // Far larger than any real store file.
    static constexpr qint64 maximumSize = 32 * 1024 * 1024;

    // Reads the file at path. Never blocks on a pipe and never reads more than maximumSize + 1 bytes.
    static StoreFile read(const QString &path);
    // Whether there is anything at path, a link that leads nowhere included.
    static bool present(const QString &path);
    // Moves what is at path aside as "<name>.unreadable-<UTC time>". True when nothing is left at
    // path (moved, or gone meanwhile); false when it is still there, so the store must not write.
    static bool keepAside(const QString &path);

    State state() const { return m_state; }
    bool isMissing() const { return m_state == State::missing; }
    bool isUnreadable() const { return m_state == State::unreadable; }
    // The file's bytes when it was read; empty otherwise.
    const QByteArray &bytes() const { return m_bytes; }

private:
    StoreFile(State state, QByteArray bytes = {}) : m_state(state), m_bytes(std::move(bytes)) {}

    State m_state;
    QByteArray m_bytes;
};
