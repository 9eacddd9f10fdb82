/*
 * Keeps the snippet list in memory and mirrors it to a JSON file. Changes after loading follow one
 * path: a new list is built from m_snippets, publish() swaps it in and signals if it differs, and
 * save() writes what is then in memory, so publish() has to come first. The user's own edits end
 * with report(), while put(), applyRemoteRemoval() and eraseAll() stay silent, which keeps pulled
 * changes from being sent back as new ones. Remembered fill-in values live apart from the list, in
 * Defaults, under a key made from the snippet's id.
 */
#include "terminal/snippets/SnippetLibrary.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "servers/Server.h"
#include "terminal/snippets/SnippetPlaceholders.h"

#include <QHash>

#include <algorithm>

namespace snippet_library {

// The key is composed first, so an accented letter typed as one character or as a letter plus a
// combining mark sorts the same. Comparing whole code points keeps characters outside the basic
// plane after those in it, which UTF-16 units would not.
QList<uint> nameKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toLower().toUcs4();
}

// Sort, then the lower-cased names code point by code point; stable.
void sortLibrary(QList<Snippet> &snippets)
{
    std::stable_sort(snippets.begin(), snippets.end(), [](const Snippet &a, const Snippet &b) {
        if (a.sort != b.sort)
            return a.sort < b.sort;
        return nameKey(a.name) < nameKey(b.name);
    });
}

// Throws DecodeError at the first bad entry, so the caller never gets a partial list.
QList<Snippet> readEntries(const QByteArray &data)
{
    QList<Snippet> out;
    for (const QJsonValue &entry : json::array(json::parse(data), "snippets")) {
        const QJsonObject o = json::object(entry, "snippet entry");
        Snippet snippet = json::required<Snippet>(o, "data");
        // The id sits beside "data" in the entry, and Snippet::fromJson leaves it unset.
        snippet.id = json::required<QUuid>(o, "id");
        out << snippet;
    }
    return out;
}

} // namespace snippet_library

using namespace snippet_library;

SnippetLibrary::SnippetLibrary(QString url, Defaults &defaults, QObject *parent)
    : QObject(parent), m_file(std::move(url)), m_defaults(defaults)
{
    // No file means a first start: the library stays empty and the file is not marked unreadable.
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        m_snippets = readEntries(*data);
        // Sorted again rather than trusting the file's order, because snippets() hands the list
        // out as library order.
        sortLibrary(m_snippets);
    } catch (const DecodeError &error) {
        // All or nothing: one entry that does not read empties the library; the file is kept
        // aside before the first write replaces it.
        qCWarning(lcTerminal, "snippets.json couldn't be read: %s", qUtf8Printable(error.detail()));
        m_snippets.clear();
        m_file.markUnreadable();
    }
}

QString SnippetLibrary::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/snippets.json");
}

QString SnippetLibrary::valuesKey(const QUuid &id)
{
    return QStringLiteral("snippet.values.") + uuidText(id);
}

std::optional<Snippet> SnippetLibrary::snippet(const QUuid &id) const
{
    for (const auto &s : m_snippets)
        if (s.id == id)
            return s;
    return std::nullopt;
}

// Servers and tags widen each other: a snippet that names server A and the tag "web" is offered on
// A and on any server tagged "web". Naming only other servers ends in any_of over no tags, which
// is false.
bool SnippetLibrary::offers(const Snippet &snippet, const Server &server)
{
    if (!snippet.servers.isEmpty() && snippet.servers.contains(server.id))
        return true;
    if (snippet.servers.isEmpty() && snippet.tags.isEmpty())
        return true;
    return std::any_of(snippet.tags.begin(), snippet.tags.end(), [&](const QString &tag) { return server.hasTag(tag); });
}

QList<Snippet> SnippetLibrary::snippets(const Server &server) const
{
    QList<Snippet> out;
    for (const auto &s : m_snippets)
        if (offers(s, server))
            out << s;
    return out;
}

qint64 SnippetLibrary::nextSort() const
{
    qint64 largest = 0;
    for (const auto &s : m_snippets)
        largest = std::max(largest, s.sort);
    // With sorts 0, 3 and 7 the result is 8. Unplaced snippets, with sort 0, do not raise it, so a
    // library holding only those also gives 1.
    return m_snippets.isEmpty() ? 1 : largest + 1;
}

void SnippetLibrary::saveSnippet(Snippet snippet)
{
    snippet.updatedAt = Clock::current().now();
    // Only a snippet the library does not hold yet is placed. One already stored with sort 0 keeps
    // it, so editing does not move it to the end.
    if (snippet.sort == 0 && !this->snippet(snippet.id))
        snippet.sort = nextSort();
    put(snippet);
    report(SnippetChange::saved(snippet));
}

Snippet SnippetLibrary::duplicate(const Snippet &snippet)
{
    Snippet copy = snippet;
    copy.id = QUuid::createUuid();
    copy.name = snippet.name + QStringLiteral(" copy");
    // Set here because the copy carries the original's sort, and saveSnippet() places only
    // snippets whose sort is 0.
    copy.sort = nextSort();
    saveSnippet(copy);
    // Read back from the library so the result carries the time saveSnippet() stamped on its own
    // copy.
    return *this->snippet(copy.id);
}

void SnippetLibrary::remove(const QUuid &snippetID)
{
    // A copy: the caller may pass the stored snippet's own id, which the publish below frees.
    const QUuid id = snippetID;
    QList<Snippet> rest = m_snippets;
    rest.removeIf([&](const Snippet &s) { return s.id == id; });
    publish(std::move(rest));
    save();
    m_defaults.remove(valuesKey(id));
    report(SnippetChange::removed(id));
}

void SnippetLibrary::put(const Snippet &snippet)
{
    put(QList<Snippet>{snippet});
}

// Works on a copy and publishes once, so a large batch gives at most one snippetsChanged and one
// write.
void SnippetLibrary::put(const QList<Snippet> &snippets)
{
    QList<Snippet> next = m_snippets;
    QHash<QUuid, qsizetype> index;
    // Walks backwards so that, where an id occurs twice, the insert for the earlier position comes
    // last and wins. The replacement then hits the same entry that snippet(id) returns.
    for (qsizetype i = next.size() - 1; i >= 0; --i)
        index.insert(next.at(i).id, i);
    for (const Snippet &snippet : snippets) {
        if (const auto at = index.constFind(snippet.id); at != index.cend()) {
            next[*at] = snippet;
        } else {
            // Indexed at once, so a second snippet with this id later in the same batch replaces
            // this one instead of being added beside it.
            index.insert(snippet.id, next.size());
            next << snippet;
        }
    }
    // Sorting has to wait until the loop is done, since it moves entries and the positions in
    // `index` would no longer hold.
    sortLibrary(next);
    publish(std::move(next));
    save();
}

void SnippetLibrary::applyRemoteRemoval(const QUuid &id)
{
    QList<Snippet> rest = m_snippets;
    rest.removeIf([&](const Snippet &s) { return s.id == id; });
    publish(std::move(rest));
    save();
}

void SnippetLibrary::eraseAll()
{
    // The settings keys are built from the ids in the list, so they must be removed before the
    // list is emptied.
    for (const auto &s : std::as_const(m_snippets))
        m_defaults.remove(valuesKey(s.id));
    publish({});
    save();
}

void SnippetLibrary::save()
{
    QJsonArray array;
    for (const auto &s : std::as_const(m_snippets))
        array.append(QJsonObject{{QStringLiteral("id"), uuidText(s.id)}, {QStringLiteral("data"), s.toJson()}});
    try {
        m_file.write(json::compact(array));
    } catch (const std::exception &error) {
        qCCritical(lcTerminal, "couldn't save the snippets: %s", qUtf8Printable(errorText(error)));
    }
}

// Replaces the whole table kept for this snippet. A value skipped here therefore also drops
// whatever was stored earlier under that name, and the next fill-in starts without it.
void SnippetLibrary::remember(const SnippetValues &values, const Snippet &snippet)
{
    QJsonObject kept;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (SnippetPlaceholders::holdsSecret(snippet.command, it.key()) || Snippet::looksSecret(it.value()))
            continue;
        kept.insert(it.key(), it.value());
    }
    m_defaults.setValue(valuesKey(snippet.id), kept);
}

SnippetValues SnippetLibrary::lastValues(const QUuid &id) const
{
    const auto stored = m_defaults.objectValue(valuesKey(id));
    if (!stored)
        return {};
    try {
        return json::read<SnippetValues>(*stored, "snippet values");
    } catch (const DecodeError &) {
        // Not a table of texts: nothing remembered.
        return {};
    }
}

void SnippetLibrary::publish(QList<Snippet> snippets)
{
    // An unchanged list, such as after removing an unknown id, sends no signal, which spares the
    // views a rebuild. The callers still save.
    if (snippets == m_snippets)
        return;
    m_snippets = std::move(snippets);
    Q_EMIT snippetsChanged();
}

void SnippetLibrary::report(const SnippetChange &change)
{
    // The member can be assigned an empty function, and calling one would throw
    // std::bad_function_call.
    if (onChange)
        onChange(change);
}
