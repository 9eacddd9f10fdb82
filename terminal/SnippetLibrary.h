#pragma once

// The user's command snippets, in memory (main thread) and in snippets.json. The library reads
// each snippet's id; the rest of its JSON object (name, command, scope, fill-in fields) travels
// unchanged, so nothing is lost on a rewrite. The fill-in values remembered for snippets are kept
// under "snippets.values" in the settings.

#include "core/PersistedFile.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>

class Defaults;

struct Snippet {
    QUuid id;
    QJsonObject fields; // every member of the saved object, "id" included

    static Snippet fromJson(const QJsonValue &value);
    QJsonObject toJson() const { return fields; }
    bool operator==(const Snippet &) const = default;
};

struct SnippetChange {
    enum class Kind { saved, removed };
    Kind kind = Kind::saved;
    Snippet snippet; // saved
    QUuid id;        // removed
    bool operator==(const SnippetChange &) const = default;
};

class SnippetLibrary : public QObject {
    Q_OBJECT
public:
    SnippetLibrary(QString url, Defaults &defaults, QObject *parent = nullptr);

    static QString defaultUrl();
    static constexpr const char *valuesKey = "snippets.values";

    // Observed (snippets, snippetsChanged).
    const QList<Snippet> &snippets() const { return m_snippets; }
    // Removes every snippet and the fill-in values remembered for them; writes; reports nothing.
    void eraseAll();

    std::function<void(const SnippetChange &)> onChange;

Q_SIGNALS:
    void snippetsChanged();

private:
    void write();

    PersistedFile m_file;
    Defaults &m_defaults;
    QList<Snippet> m_snippets;
};
