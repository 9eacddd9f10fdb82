#pragma once

// The chats the user recently looked at, across all servers, most recent first, at most 20, in
// recent-chats.json. A chat is recorded once it stayed shown for the dwell time.

#include "app/model/SessionSelection.h"
#include "core/Clock.h"
#include "core/Date.h"
#include "core/PersistedFile.h"

#include <QList>
#include <QObject>

#include <optional>

class RecentChats : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QUuid serverID;
        QString sessionID;
        Date at;
        bool operator==(const Entry &) const = default;
    };

    static constexpr int limit = 20;

    // Reads the file: missing or not decodable as a whole gives no entries (an unreadable file is
    // kept aside before the first write). None: nothing is read or saved.
    explicit RecentChats(std::optional<QString> url, QObject *parent = nullptr);
    ~RecentChats() override;

    static QString defaultUrl();

    // (entries, entriesChanged)
    const QList<Entry> &entries() const { return m_entries; }
    Duration dwell = seconds(3);

    // Cancels the pending dwell; for a chat, records it once it stayed selected for `dwell`.
    void dwellOn(const std::optional<SessionSelection> &selection);
    // Puts the chat at the front (once), keeps 20, saves when the list changed.
    void record(const SessionSelection &selection, Date at);
    // Forgets every entry (and a pending dwell) and saves.
    void eraseAll();

Q_SIGNALS:
    void entriesChanged();

private:
    void save();

    std::optional<PersistedFile> m_file;
    QList<Entry> m_entries;
    std::optional<TaskHandle> m_dwelling;
};
