#pragma once

// Keeping a chat's pages and Files views in step with the openings its server's daemon keeps: the
// full sync when a link becomes ready, the merge of one chat's list (read, or sent with
// "openings.changed"), and this device's own changes published to the daemon (a page or Files
// view opened beside a chat, a page's new address, an opening moved out to its server or closed).
// Every request goes through the connection's openings path, which learns whether the daemon
// keeps openings at all. Nothing here is shown to the person: failures are logged.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;
class ServerConnection;
struct Opening;
struct OpeningList;

class OpeningsSync {
public:
    explicit OpeningsSync(AppModel &app);

    // The full sync of one server: lists every chat's openings ("openings.list", all), merges each
    // chat's list, then registers the server's pages and Files views that are still unlinked.
    QCoro::Task<void> sync(QUuid serverID);
    // Applies one chat's whole list to its pages and Files views: creates, links and updates them,
    // and closes (without telling the daemon) the linked ones the list no longer names.
    void refresh(const QList<Opening> &openings, const std::optional<QString> &chatID, const QUuid &serverID);
    void refresh(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &serverID);
    // Registers an unlinked page or Files view of a chat with its daemon ("openings.add"). A second
    // add of one item while the first is out sends nothing.
    QCoro::Task<void> addPage(QUuid itemID);
    QCoro::Task<void> addFilesView(QUuid itemID);
    // Tells the daemon a linked page's new address and title (an unlinked one is added instead).
    QCoro::Task<void> updatePage(QUuid itemID, QUrl address, std::optional<QString> title);
    // Starts "openings.move_to_server" for an opening leaving its chat; the answer's opening id is
    // stored on the page (`isPage`) or Files view. A failure changes nothing.
    void moveToServer(QPointer<ServerConnection> connection, const QString &chatID, const QString &openingID, const QUuid &itemID,
                      bool isPage);
    // Starts "openings.remove" when both ids are known and the daemon keeps openings.
    void removeFromServer(const std::optional<QString> &openingID, const std::optional<QString> &chatID, const QUuid &serverID);

    // A page address the daemon names is taken only when it is http, https or about:blank.
    static std::optional<QUrl> acceptedAddress(const std::optional<QString> &url);

private:
    void applyPageOpening(const Opening &opening, const QString &chatID, const QUuid &serverID);
    void applyFilesOpening(const Opening &opening, const QString &chatID, const QUuid &serverID);
    QString serverName(const QUuid &serverID) const;

    AppModel &m_app;
    // Items whose "openings.add" is out.
    QSet<QUuid> m_adding;
};
