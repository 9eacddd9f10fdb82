#pragma once

// What one server's block in the sidebar lists, derived from its connection and the app's stores
// and filtered by the sidebar's search: the chats and the loose terminals merged into one list
// ordered by time, the Files views, pages and terminals that nest under a shown chat, the Files
// views and pages that stand alone, the archived chats, the saved forwards and the forwards for
// web pages, and the forward counts. Holds no state: made afresh whenever a source changes.

#include "browser/BrowserItem.h"
#include "chat/panes/ChatOpening.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"
#include "files/FilesItem.h"
#include "forwards/SavedForward.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class AppModel;

// A chat or a loose terminal of the merged list.
struct ServerEntry {
    enum class Kind { chat, terminal };
    Kind kind = Kind::chat;
    SessionInfo chat;      // chat
    TerminalInfo terminal; // terminal

    static ServerEntry ofChat(SessionInfo chat) { return {Kind::chat, std::move(chat), {}}; }
    static ServerEntry ofTerminal(TerminalInfo terminal) { return {Kind::terminal, {}, std::move(terminal)}; }
    // "chat-<id>" or "terminal-<id>".
    QString id() const;
    const Date &updatedAt() const { return kind == Kind::chat ? chat.updatedAt : terminal.updatedAt; }
    bool operator==(const ServerEntry &) const = default;
};

// What nests under the shown chats of one server.
struct ChatChildren {
    struct Under {
        QList<TerminalInfo> terminals;
        QList<FilesItem> files;
        QList<BrowserItem> pages;
        bool isEmpty() const { return terminals.isEmpty() && files.isEmpty() && pages.isEmpty(); }
        bool operator==(const Under &) const = default;
    };
    // By chat id.
    QHash<QString, Under> of;
    // Every opening placed under some chat.
    QSet<ChatOpening> nested;

    // The chat's things; none (empty) when nothing nests under it.
    Under under(const QString &chatID) const { return of.value(chatID); }
};

// A count of forwards and how many of them are on.
struct ForwardCounts {
    int count = 0;
    int on = 0;
    bool operator==(const ForwardCounts &) const = default;
};

// A forward started for a web page: its saved record and the port on the server it reaches.
struct PageForward {
    SavedForward forward;
    int targetPort = 0;
    bool operator==(const PageForward &) const = default;
};

class ServerSection {
public:
    // The unfiltered sources of one server.
    struct Sources {
        QUuid serverID;
        QList<SessionInfo> chats; // the connection's order
        QList<SessionInfo> archived;
        QList<TerminalInfo> terminals;
        QList<FilesItem> files;          // oldest first
        QList<BrowserItem> pages;        // oldest first
        QList<SavedForward> forwards;    // the library's order
        QList<PageForward> pageForwards; // lowest target port first
        QSet<QUuid> forwardsOn;
        // Of those, the ones that run now (a forward turned on may wait for its server).
        QSet<QUuid> forwardsRunning;
        // The chat an opening is listed under, or none (given the terminal for a terminal).
        std::function<std::optional<QString>(const ChatOpening &, const std::optional<TerminalInfo> &)> owningChat;
    };

    // Reads the sources from the app model: the server's connection (made when missing), its Files
    // views, browser entries and forwards.
    static Sources sourcesOf(AppModel &app, const QUuid &serverID);

    ServerSection(Sources sources, QString search);

    // Whether `text` passes the search `search`: an empty search passes everything, else a
    // case-insensitive containment test.
    static bool matches(const QString &text, const QString &search);
    // The text a chat is searched by: its title, or "New chat".
    static QString chatText(const SessionInfo &chat);
    // "localhost:" and the port, the text of a forward for a web page.
    static QString pageForwardText(const PageForward &forward);
    // A saved forward's name.
    static QString forwardName(const SavedForward &forward);

    const QString &search() const { return m_search; }
    // The source lists filtered by the search, in their source order.
    const QList<SessionInfo> &chats() const { return m_chats; }
    const QList<TerminalInfo> &terminals() const { return m_terminals; }
    const QList<FilesItem> &files() const { return m_files; }
    const QList<BrowserItem> &pages() const { return m_pages; }
    const QList<SavedForward> &forwards() const { return m_forwards; }
    const QList<PageForward> &pageForwards() const { return m_pageForwards; }
    bool forwardIsOn(const QUuid &id) const { return m_sources.forwardsOn.contains(id); }

    const ChatChildren &children() const { return m_children; }
    // The filtered Files views, pages and terminals not nested under a shown chat.
    const QList<FilesItem> &looseFiles() const { return m_looseFiles; }
    const QList<BrowserItem> &loosePages() const { return m_loosePages; }
    const QList<TerminalInfo> &looseTerminals() const { return m_looseTerminals; }
    // The shown chats and the loose terminals, each once (the first listing kept), newest first;
    // equal times keep chats before terminals, each in source order.
    const QList<ServerEntry> &entries() const { return m_entries; }
    // The filtered archived chats, in the connection's order.
    const QList<SessionInfo> &archivedChats() const { return m_archived; }
    // The label of the forwards group: the filtered forwards, those for web pages always on.
    ForwardCounts forwardsGroupCounts() const;
    // The line of a folded server, from the unfiltered lists; none while no forward is on.
    std::optional<ForwardCounts> forwardsSummary() const;

private:
    Sources m_sources;
    QString m_search;
    QList<SessionInfo> m_chats;
    QList<TerminalInfo> m_terminals;
    QList<FilesItem> m_files;
    QList<BrowserItem> m_pages;
    QList<SavedForward> m_forwards;
    QList<PageForward> m_pageForwards;
    ChatChildren m_children;
    QList<FilesItem> m_looseFiles;
    QList<BrowserItem> m_loosePages;
    QList<TerminalInfo> m_looseTerminals;
    QList<ServerEntry> m_entries;
    QList<SessionInfo> m_archived;
};
