#pragma once

// Terminals beside chats and shell commands from a chat's reply typed into them, not run: the
// person reads the command and presses Return. A command that would not wait for Return (a program
// runs in the terminal, or the shell would run each pasted line) is copied instead, and a notice
// says so.

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class AppModel;
class ServerConnection;
struct ChatCommands;
struct Server;

class TypedCommands {
public:
    // How long to wait for a terminal to look ready, between two looks, and how old its last
    // output must be for a single line to go.
    static constexpr double readyDeadline = 3.0;
    static constexpr double pollInterval = 0.025;
    static constexpr double settledOutput = 0.4;

    explicit TypedCommands(AppModel &app);

    QCoro::Task<void> newTerminalBesideChat(QString chatID, QUuid serverID);
    // The terminal beside the chat that the command was typed into, while the server lists it and
    // it has not ended; none otherwise. A second click of the command's button shows it instead
    // of typing the command again.
    std::optional<QString> commandTerminal(const QString &command, const ChatCommands &chat) const;
    // Brings that terminal to the front of the chat's pane and asks it for the keyboard; types
    // nothing.
    void showCommandTerminal(const ChatCommands &chat, const QString &terminalID);
    QCoro::Task<void> runCommandBesideChat(QString command, ChatCommands chat);
    QCoro::Task<void> runCommandOnServer(QString command, Server server);
    QCoro::Task<void> typeCommand(QString command, QString terminalID, QPointer<ServerConnection> connection,
                                  std::optional<QString> chatID);

    // Where a command that is not typed goes; by default the clipboard of the desktop (set by the
    // app entry), none in tests.
    std::function<void(const QString &)> copyToClipboard;

private:
    // The last tab of the chat's openings on the server that is a terminal the connection lists,
    // not ended and not busy.
    std::optional<QString> freeTerminal(const QString &chatID, const QUuid &serverID) const;

    AppModel &m_app;
};
