#pragma once

// The chats the user recently looked at, across all servers, most recent first, at most 20, in
// recent-chats.json. A chat is recorded once it stayed shown for the dwell time. From that list
// and the chats that need the user it builds the rows the sidebar and the View menu show.

#include "app/model/SessionSelection.h"
#include "core/Clock.h"
#include "core/Date.h"
#include "core/PersistedFile.h"
#include "connection/wire/SessionInfo.h"
#include "servers/Server.h"

#include <QList>
#include <QObject>

#include <optional>

class AppModel;

class RecentChats : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QUuid serverID;
        QString sessionID;
        Date at;
        bool operator==(const Entry &) const = default;
    };

    // One row of the recent chats: a chat that needs the user, or one looked at lately.
    struct Row {
        Server server;
        SessionInfo session;
        bool needsYou = false;
        // The chat key "<server UUID>/<chat id>".
        QString id() const;
        SessionSelection selection() const { return {server.id, session.id}; }
        bool operator==(const Row &) const = default;
    };

    static constexpr int limit = 20;

    // Reads the file entry by entry: a missing file or one that is no array gives no entries, an
    // entry that does not decode is skipped. A file that did not read whole is kept aside before
    // the first write. None: nothing is read or saved.
    explicit RecentChats(std::optional<QString> url, QObject *parent = nullptr);
    ~RecentChats() override;

    static QString defaultUrl();
    // "<server UUID>/<chat id>"
    static QString key(const QUuid &serverID, const QString &sessionID);

    // (entries, entriesChanged)
    const QList<Entry> &entries() const { return m_entries; }
    Duration dwell = seconds(3);

    // Cancels the pending dwell; for a chat, records it once it stayed selected for `dwell`.
    void dwellOn(const std::optional<SessionSelection> &selection);
    // Puts the chat at the front (once), keeps 20, saves when the list changed.
    void record(const SessionSelection &selection, Date at);
    // Forgets every entry (and a pending dwell) and saves.
    void eraseAll();

    // First every chat that needs the user (ordered by its place in the recent list, then inbox
    // order), then the recent chats that its server still lists, together at most `limit` unless
    // more chats need the user. Makes the connection of a saved server that has none.
    QList<Row> rows(AppModel &app, int limit) const;

Q_SIGNALS:
    void entriesChanged();

private:
    void save();

    std::optional<PersistedFile> m_file;
    QList<Entry> m_entries;
    std::optional<TaskHandle> m_dwelling;
};
