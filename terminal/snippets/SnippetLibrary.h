#pragma once

// The user's command snippets, in memory (main thread) and in snippets.json: a JSON array of
// {"id", "data"} entries in library order (sort, then name ignoring case), read once at start, all
// or nothing, and written whole and atomically after every change. The user's own changes are
// reported for account sync; pulled ones are applied without a report. The last fill-in values of
// each snippet are kept in the settings under "snippet.values.<ID>", never a value that seems to
// be a password or token.

#include "core/PersistedFile.h"
#include "terminal/snippets/Snippet.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class Defaults;
struct Server;

struct SnippetChange {
    enum class Kind { saved, removed };
    Kind kind = Kind::saved;
    Snippet snippet; // saved: as stored
    QUuid id;        // removed

    static SnippetChange saved(const Snippet &snippet) { return {Kind::saved, snippet, snippet.id}; }
    static SnippetChange removed(const QUuid &id) { return {Kind::removed, {}, id}; }
    bool operator==(const SnippetChange &) const = default;
};

class SnippetLibrary : public QObject {
    Q_OBJECT
public:
    // Reads the file (a missing or undecodable file gives an empty library; nothing is written).
    SnippetLibrary(QString url, Defaults &defaults, QObject *parent = nullptr);

    static QString defaultUrl();
    static QString valuesKey(const QUuid &id);

    // All snippets in library order (snippetsChanged).
    const QList<Snippet> &snippets() const { return m_snippets; }
    // The first snippet with the id.
    std::optional<Snippet> snippet(const QUuid &id) const;
    // The snippets offered on a server, in library order.
    QList<Snippet> snippets(const Server &server) const;
    // Offered when the snippet names the server, names no server and no tag, or carries one of
    // the server's tags (ignoring case).
    static bool offers(const Snippet &snippet, const Server &server);
    // The largest sort plus one (1 for an empty library).
    qint64 nextSort() const;

    // A snippet the user made or edited: stamped now, placed after the others when new with sort
    // 0, stored, and reported as saved.
    void saveSnippet(Snippet snippet);
    // A copy named "<name> copy" with a new id, placed last, saved as above; returns it.
    Snippet duplicate(const Snippet &snippet);
    // Removes every snippet with the id and its remembered values; reports removed.
    void remove(const QUuid &id);
    // Adds or replaces (the first with the id) as given: no stamp, no report.
    void put(const Snippet &snippet);
    // The same for many at once, with one write.
    void put(const QList<Snippet> &snippets);
    // A snippet deleted on another device: removed; its values stay; no report.
    void applyRemoteRemoval(const QUuid &id);
    // Every snippet and its remembered values go; writes; no report.
    void eraseAll();
    // Writes the file; a failure is logged and the list in memory keeps the change.
    void save();

    // The values of a confirmed fill-in, kept for next time, except those that seem to be
    // passwords or tokens (their placeholder sits where one goes, is named for one, or the
    // value itself looks like one).
    void remember(const SnippetValues &values, const Snippet &snippet);
    // The values kept for a snippet; empty when none or not a table of texts.
    SnippetValues lastValues(const QUuid &id) const;

    QString url() const { return m_file.path(); }

    // Set once by the app model: each change the user made.
    std::function<void(const SnippetChange &)> onChange = [](const SnippetChange &) {};

Q_SIGNALS:
    void snippetsChanged();

private:
    void publish(QList<Snippet> snippets);
    void report(const SnippetChange &change);

    PersistedFile m_file;
    Defaults &m_defaults;
    QList<Snippet> m_snippets;
};
