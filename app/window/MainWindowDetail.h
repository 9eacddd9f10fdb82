#pragma once

// What fills the main window's detail area: from the window's selection it picks exactly one
// thing, a chat (the draft or a chosen chat), a terminal, a Files view, a browser page, a port
// forward, the SSH Keys page, the access grid, a server's page, or the empty state.

#include "app/model/SessionSelection.h"
#include "browser/BrowserItem.h"
#include "files/FilesItem.h"
#include "forwards/SavedForward.h"
#include "servers/Server.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class AppModel;
class SessionModel;

// What a chat slot shows: the draft (its model and its server) or a chosen chat.
struct ChatTarget {
    enum class Kind { draft, session };
    Kind kind = Kind::session;
    QPointer<SessionModel> draft; // draft only
    SessionSelection selection;   // the draft's server id with an empty chat id, or the chat

    bool operator==(const ChatTarget &other) const;
};

struct MainWindowDetail {
    enum class Kind { chat, terminal, files, browser, forward, keys, access, server, placeholder };

    Kind kind = Kind::placeholder;
    std::optional<ChatTarget> chat;
    std::optional<TerminalSelection> terminal;
    std::optional<FilesSelection> files;
    std::optional<BrowserSelection> browser;
    std::optional<ForwardSelection> forward;
    std::optional<Server> server;
    // A browser page opened from a chat shows that chat's waiting tray under it.
    std::optional<QString> trayChatID;

    // The chat the detail shows, if any: the shown draft whose connection still exists, else the
    // chosen chat while no terminal, Files view or browser page is chosen.
    static std::optional<ChatTarget> chatTarget(const AppModel &app);
    // The content, first match wins: chat, terminal, Files view, browser page, forward, SSH Keys,
    // access grid, a saved server's page, the empty state.
    static MainWindowDetail of(const AppModel &app);
    // "chat", "terminal", …, "placeholder"
    static QString kindName(Kind kind);

    // The main window's title: while a browser entry is the detail, its title and its server's
    // name ("README.md — box"); "Vantle" otherwise.
    QString windowTitle(const AppModel &app) const;
    static QString windowTitle(const std::optional<QString> &title, const QString &serverName);
};
