#pragma once

// The state and rules of the sheet that asks on which saved server a new chat, terminal or Files
// view is made: the servers in order of usefulness (connected, the last one used for a new chat,
// recent chat activity, saved order), narrowed by a search, each with a one-line connection
// status; the highlighted row, moved with the arrow keys; and choosing, which hands the server to
// the app model. Every listed server can be chosen.

#include "servers/Server.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class AppModel;
class ConnectionsWatcher;
class Defaults;
class ServerConnection;

class NewChatServerPicker : public QObject {
    Q_OBJECT
public:
    struct Row {
        Server server;
        QString status;
        bool operator==(const Row &) const = default;
    };

    NewChatServerPicker(AppModel &app, Defaults &defaults, QObject *parent = nullptr);
    ~NewChatServerPicker() override;

    // "New Chat on…", "New Terminal on…" or "New Files on…".
    QString title() const;
    // Every saved server in order of usefulness.
    QList<Server> ordered() const;
    // The listed rows: the ordered servers the search lets through.
    QList<Row> rows() const;
    // The line shown when nothing matches: the search as typed, in quotes.
    QString emptyText() const;
    static QString statusLine(const ServerConnection &connection);
    // Whether a server's name, group or a tag contains the search (trimmed of spaces and tabs),
    // ignoring case; an empty search lets every server through.
    static bool matches(const Server &server, const QString &search);

    const QString &search() const { return m_search; }
    // Keeps a highlight that stays listed, else highlights the first row.
    void setSearch(QString text);
    const std::optional<QUuid> &highlighted() const { return m_highlighted; }
    void setHighlighted(std::optional<QUuid> id);

    // The sheet came on screen: the main window's current server is highlighted when listed, else
    // the first row.
    void appear();
    // Down (+1) or Up (-1): the next row, clamped to the list (the first row when none is
    // highlighted). False when the list is empty (the key goes on to the text field).
    bool move(int delta);
    // Return: the highlighted server when listed, else the first; none with an empty list.
    std::optional<Server> returnChoice() const;
    // Dismisses the sheet (`dismiss`), then makes the new thing on the server.
    void choose(const Server &server);

    std::function<void()> dismiss;

Q_SIGNALS:
    // The rows, their order, their status lines or the title may have changed.
    void changed();
    void searchChanged();
    void highlightedChanged();

private:
    int indexOf(const QList<Row> &rows, const std::optional<QUuid> &id) const;

    AppModel &m_app;
    Defaults &m_defaults;
    ConnectionsWatcher *m_watcher;
    QString m_search;
    std::optional<QUuid> m_highlighted;
};
