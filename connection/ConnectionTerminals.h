#pragma once

// A server connection's terminals: the daemon's lists, the terminal models, creating, closing and
// renaming terminals (daemon terminals, or shells on the SSH session when the daemon keeps none),
// the agent sign-in terminal, and what the daemon reports about them.

#include "connection/wire/TerminalInfo.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ServerConnection;
class TerminalConnection;
class TerminalModel;

// Holds the terminal lists and whether the daemon keeps terminals, which views observe through the
// connection (terminals, terminalsListChanged; signInTerminals, signInTerminalsChanged;
// supportsTerminals, supportsTerminalsChanged), and the terminal models by terminal id. Owned by
// its connection; main thread only.
class ConnectionTerminals {
public:
    explicit ConnectionTerminals(ServerConnection &connection);
    ~ConnectionTerminals();
    ConnectionTerminals(const ConnectionTerminals &) = delete;
    ConnectionTerminals &operator=(const ConnectionTerminals &) = delete;

    // ---- Observed through the connection; each setter notifies only on a change ----
    const QList<TerminalInfo> &terminals() const { return m_terminals; }
    void setTerminals(QList<TerminalInfo> value);
    const QList<TerminalInfo> &signInTerminals() const { return m_signInTerminals; }
    void setSignInTerminals(QList<TerminalInfo> value);
    bool supportsTerminals() const { return m_supportsTerminals; }
    void setSupportsTerminals(bool value);

    // Terminal models by terminal id.
    QHash<QString, std::shared_ptr<TerminalModel>> models;
    // The sign-in terminal shown to the person, kept even when the list no longer names it.
    std::optional<QString> shownSignIn;

    // The connection as its terminal models see it, made on first use.
    TerminalConnection *terminalConnection();

    // ---- Requests ----
    // A new terminal: kept by the daemon ("terminal.create") when it keeps terminals, else a shell
    // on the SSH session ("ssh-" id, titled "Terminal", "Terminal 2", ..., in the home folder).
    // `fromChat` goes to the daemon only when it reads as a UUID (in lower case).
    QCoro::Task<TerminalInfo> createTerminal(int cols, int rows, std::optional<QString> cwd, std::optional<QString> fromChat);
    // Closes a terminal and takes it off the list: an SSH shell here (nothing is sent), a daemon
    // terminal with "terminal.close" (a failure is thrown and it stays listed).
    QCoro::Task<void> closeTerminal(QString terminalID);
    // Renames a terminal: an SSH shell here ("Terminal" for an empty title), a daemon terminal
    // with "terminal.rename" (a failure is thrown and nothing changes).
    QCoro::Task<void> renameTerminal(QString terminalID, QString title);

    // ---- Models ----
    // The terminal's model, made for a listed (or sign-in) terminal on first use; none otherwise.
    std::shared_ptr<TerminalModel> terminalModel(const QString &terminalID);
    // The model of an agent's sign-in terminal, which becomes the one shown.
    std::shared_ptr<TerminalModel> signInTerminalModel(const TerminalInfo &info);
    // The sign-in screen let go of the terminal: its model goes unless the daemon still lists it.
    void forgetSignInTerminal(const QString &terminalID);

    // ---- The link and the daemon's reports ----
    // Lists the daemon's terminals after a greeting (no list: the daemon keeps none) and attaches
    // the shown daemon terminals again.
    QCoro::Task<void> listTerminals();
    // The link went: models are detached; a shell on the SSH session ends with it.
    void endTerminals();
    // A new list ("terminals.changed" or "terminals.list"): ordinary and sign-in terminals, the
    // shells of this device kept; models of terminals no longer listed go.
    void applyTerminals(const QList<TerminalInfo> &list);
    // "terminal.output" for the terminal's model.
    void receive(const TerminalOutput &output);
    // "terminal.exit": the model and both lists show it ended.
    void exited(const TerminalExit &exit);
    // The terminal ended on this side.
    void markTerminalEnded(const QString &terminalID);

private:
    // Tells the chat panes which of the server's terminals still live.
    void reportLive();

    ServerConnection &m_connection;
    TerminalConnection *m_terminalConnection = nullptr; // a child of the connection; made on first use
    QList<TerminalInfo> m_terminals;
    QList<TerminalInfo> m_signInTerminals;
    bool m_supportsTerminals = false;
};
