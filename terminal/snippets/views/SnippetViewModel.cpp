/*
 * Connects a model to the app and converts snippets to and from the maps that the views read.
 * setApp subscribes to the library and the server store and passes their signals on as changed.
 * Until an app is set, library and store return null, so code using them has to check. The texts
 * for the summary, the tooltip and the delete question are built here as well.
 */
#include "terminal/snippets/views/SnippetViewModel.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"
#include "terminal/snippets/SnippetLibrary.h"

#include <QRegularExpression>

SnippetViewModel::SnippetViewModel(QObject *parent) : QObject(parent) {}

void SnippetViewModel::componentComplete()
{
    // An app set before the component completes is kept; the engine is asked only when there is
    // none.
    if (!m_app)
        setApp(EngineApp::of(this));
}

void SnippetViewModel::setApp(AppModel *app)
{
    // The former app's connections go first; otherwise its changes would still reach this model,
    // and setting the same app twice would announce each change twice.
    for (const auto &w : std::as_const(m_watches))
        disconnect(w);
    m_watches.clear();
    m_app = app;
    if (app) {
        m_watches << connect(&app->snippets(), &SnippetLibrary::snippetsChanged, this, &SnippetViewModel::changed)
                  << connect(&app->store(), &ServerStore::serversChanged, this, &SnippetViewModel::changed);
    }
    // Subclasses refresh what they took from the library before changed makes the views read it
    // again.
    appChanged();
    Q_EMIT changed();
}

AppModel *SnippetViewModel::app() const
{
    return m_app;
}

SnippetLibrary *SnippetViewModel::library() const
{
    // m_app is a QPointer, so once the app object is destroyed this gives null instead of a
    // dangling address.
    return m_app ? &m_app->snippets() : nullptr;
}

ServerStore *SnippetViewModel::store() const
{
    return m_app ? &m_app->store() : nullptr;
}

QVariantMap SnippetViewModel::snippetMap(const Snippet &snippet) const
{
    QStringList servers;
    for (const auto &id : snippet.servers)
        servers << uuidText(id);
    // shownName, summary and help are derived for display; snippetFrom ignores them, so "Untitled"
    // never comes back as a real name.
    return {{QStringLiteral("id"), uuidText(snippet.id)},
            {QStringLiteral("name"), snippet.name},
            {QStringLiteral("shownName"), snippet.name.isEmpty() ? tr("Untitled") : snippet.name},
            {QStringLiteral("command"), snippet.command},
            {QStringLiteral("note"), snippet.note},
            {QStringLiteral("run"), snippet.run},
            {QStringLiteral("servers"), servers},
            {QStringLiteral("tags"), snippet.tags},
            {QStringLiteral("sort"), snippet.sort},
            {QStringLiteral("updatedAt"), snippet.updatedAt.secondsSinceReferenceDate},
            {QStringLiteral("summary"), offeredOn(snippet, store() ? store()->servers() : QList<Server>{})},
            {QStringLiteral("help"), chipHelp(snippet)}};
}

Snippet SnippetViewModel::snippetFrom(const QVariantMap &map)
{
    Snippet s = Snippet::blank();
    // Without a readable id the snippet keeps the one that blank gave it.
    if (const auto id = parseUuid(map.value(QStringLiteral("id")).toString()))
        s.id = *id;
    s.name = map.value(QStringLiteral("name"), s.name).toString();
    s.command = map.value(QStringLiteral("command"), s.command).toString();
    s.note = map.value(QStringLiteral("note"), s.note).toString();
    s.run = map.value(QStringLiteral("run"), s.run).toBool();
    // The server list is replaced as a whole: a map without it gives an empty list, and ids that
    // can't be parsed are dropped.
    s.servers.clear();
    for (const auto &text : map.value(QStringLiteral("servers")).toStringList())
        if (const auto id = parseUuid(text))
            s.servers << *id;
    s.tags = map.value(QStringLiteral("tags")).toStringList();
    s.sort = map.value(QStringLiteral("sort"), s.sort).toLongLong();
    // A missing key would convert to 0 and set the reference date itself, so the blank snippet's
    // date is left alone instead.
    if (map.contains(QStringLiteral("updatedAt")))
        s.updatedAt = Date::fromReference(map.value(QStringLiteral("updatedAt")).toDouble());
    return s;
}

QString SnippetViewModel::offeredOn(const Snippet &snippet, const QList<Server> &servers)
{
    QStringList parts;
    if (!snippet.servers.isEmpty()) {
        for (const auto &id : snippet.servers) {
            // Ids that match no saved server are skipped. Servers web and db with the tag prod
            // give "web, db, #prod"; if none of the named servers is saved and there are no tags,
            // the text is empty.
            const auto saved = std::find_if(servers.begin(), servers.end(), [&](const Server &s) { return s.id == id; });
            if (saved != servers.end())
                parts << saved->name;
        }
    } else if (snippet.tags.isEmpty()) {
        return tr("All servers");
    }
    for (const auto &tag : snippet.tags)
        parts << QLatin1Char('#') + tag;
    return parts.join(QStringLiteral(", "));
}

QString SnippetViewModel::chipHelp(const Snippet &snippet)
{
    // LF, VT, FF, CR, NEL, LS and PS break lines.
    static const QRegularExpression breaks(QStringLiteral("[\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"));
    QString first;
    // A CR LF pair splits into an extra empty piece, which the check below skips: "\r\nls\npwd"
    // gives "ls". A command with no text leaves just the verb.
    for (const auto &line : snippet.command.split(breaks))
        if (!line.isEmpty()) {
            first = line;
            break;
        }
    return (snippet.run ? tr("Run ") : tr("Type ")) + first;
}

QString SnippetViewModel::deleteTitle(const std::optional<Snippet> &snippet)
{
    return tr("Delete ") + (snippet ? snippet->name : tr("this snippet")) + QLatin1Char('?');
}
