#pragma once

// A thing opened beside a chat (a terminal, a Files view or a browser entry of the chat's server),
// one chat's side pane of such tabs, and the key that names a chat among every server's chats.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

struct ChatOpening {
    enum class Kind { terminal, files, browser };
    Kind kind = Kind::terminal;
    QUuid serverID;
    QString terminalID; // terminal
    QUuid itemID;       // files, browser

    static ChatOpening terminal(const QUuid &serverID, const QString &terminalID)
    {
        return {Kind::terminal, serverID, terminalID, {}};
    }
    static ChatOpening files(const QUuid &serverID, const QUuid &itemID) { return {Kind::files, serverID, {}, itemID}; }
    static ChatOpening browser(const QUuid &serverID, const QUuid &itemID) { return {Kind::browser, serverID, {}, itemID}; }

    // "terminal-<id>", "files-<UUID>" or "browser-<UUID>" (upper-case UUID text). The server is
    // not part of it.
    QString id() const;

    // An object with exactly one of "terminal", "files", "browser"; throws DecodeError.
    static ChatOpening fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ChatOpening &) const = default;
};

size_t qHash(const ChatOpening &opening, size_t seed = 0) noexcept;

struct ChatPane {
    QList<ChatOpening> tabs;
    // The id of the front tab; may name no tab.
    std::optional<QString> current;
    bool shown = false;
    bool expanded = false;
    // Command text -> the terminal id of the tab opened to run it.
    QMap<QString, QString> commands;
    // Path -> the id of the Files view opened at it.
    QMap<QString, QUuid> paths;

    // The tab named by `current`, else the last tab; none without tabs.
    std::optional<ChatOpening> front() const;
    // Appends the opening unless it is a tab already, makes it current and shows the pane.
    void add(const ChatOpening &opening);
    // add(), then remembers the command for a terminal opening and the path for a Files opening.
    void addRemembering(const ChatOpening &opening, const std::optional<QString> &command, const std::optional<QString> &path);
    // Takes every equal tab out; a current tab that went gives way to the last remaining one; no
    // tabs left hides the pane.
    void remove(const ChatOpening &opening);

    static ChatPane fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ChatPane &) const = default;
};

// A chat among every server's chats: its server and the id its daemon gave it. Two servers can
// give their chats the same id, so an id alone names no chat.
struct ChatKey {
    QUuid serverID;
    QString chatID;
    bool operator==(const ChatKey &) const = default;
    bool operator<(const ChatKey &other) const;
};

size_t qHash(const ChatKey &key, size_t seed = 0) noexcept;
