#pragma once

// Keeping a chat's pages and Files views in step with the openings its server's daemon keeps: the
// list read when a link becomes ready or sent when it changes, and this device's own changes
// published to the daemon (a Files view opened beside a chat, an opening moved out to its server
// or closed). Every request goes through the connection's openings path, which learns whether the
// daemon keeps openings at all.

#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;
class ServerConnection;
struct OpeningList;

class OpeningsSync {
public:
    explicit OpeningsSync(AppModel &app);

    // Reads the server's openings ("openings.list") unless its daemon is known not to keep them.
    QCoro::Task<void> listOpenings(QUuid serverID);
    // The server's openings list (read, or sent with "openings.changed"). Applying it to the pages
    // and Files views here is the chat panes' own merge; this side notes what arrived.
    void refresh(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &serverID);
    // Makes a Files view opened beside a chat an opening on its server ("openings.add") when it
    // has none yet, has a chat and a folder, and the daemon may keep openings.
    QCoro::Task<void> publishFilesView(QUuid itemID);
    // Starts "openings.move_to_server" for an opening leaving its chat; the answer's opening id is
    // stored on the page (`isPage`) or Files view. A failure changes nothing.
    void moveToServer(QPointer<ServerConnection> connection, const QString &chatID, const QString &openingID,
                      const QUuid &itemID, bool isPage);
    // Starts "openings.remove" when both ids are known and the daemon keeps openings.
    void removeFromServer(const std::optional<QString> &openingID, const std::optional<QString> &chatID, const QUuid &serverID);

private:
    AppModel &m_app;
};
