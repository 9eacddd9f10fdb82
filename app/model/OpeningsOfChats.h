#pragma once

// Which chat an opening (a terminal, Files view or page beside a chat) belongs to and whether it
// still does; a chat's openings as its side pane lists them; and moving openings among a chat's
// tabs or out to their server.

#include "app/model/AppModel.h"

class OpeningsOfChats {
public:
    explicit OpeningsOfChats(AppModel &app);

    std::optional<QString> chatOfOpening(const ChatOpening &opening, const std::optional<QString> &fromChat) const;
    std::optional<QString> liveChatOfOpening(const ChatOpening &opening, const std::optional<TerminalInfo> &terminal) const;
    ChatPane openingsOfChat(const QString &chatID, const QUuid &serverID) const;
    std::optional<QString> chatTitle(const ChatOpening &opening, const std::optional<QString> &fromChat) const;
    void showFileBesideSession(const QString &chatID, const QUuid &serverID);
    void showFileBesideChat(const QString &folder, const std::optional<QString> &select,
                            const std::optional<QString> &rememberPath, const QString &chatID, const QUuid &serverID);
    void openChatFromSidebar(const SessionSelection &chat);
    bool showOpeningInChat(const ChatOpening &opening);
    void moveOpening(const QString &chatID, const ChatOpening &moved, const ChatOpening &before);
    void moveOpeningToServer(const ChatOpening &opening);

private:
    AppModel &m_app;
};
