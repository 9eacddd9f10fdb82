/*
 * Narrows the library's snippets in two steps, first by server and then by search text, and acts
 * on the row picked. A snippet without placeholders goes out through use at once; one with
 * placeholders is held in m_filling until fillDone brings its values. The editor and delete states
 * come from the base class, which saveSelection and newSnippet use to open unsaved snippets.
 */
#include "terminal/snippets/views/SnippetPickerModel.h"

#include "core/Json.h"
#include "servers/ServerStore.h"
#include "terminal/snippets/SnippetLibrary.h"

SnippetPickerModel::SnippetPickerModel(QObject *parent) : SnippetListActions(parent) {}

void SnippetPickerModel::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    Q_EMIT changed();
}

void SnippetPickerModel::setSelection(const QString &text)
{
    if (m_selection == text)
        return;
    m_selection = text;
    Q_EMIT changed();
}

void SnippetPickerModel::setSearch(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    Q_EMIT changed();
}

std::optional<Server> SnippetPickerModel::server() const
{
    return store() ? store()->server(parseUuid(m_serverID)) : std::nullopt;
}

QList<Snippet> SnippetPickerModel::available() const
{
    if (!library())
        return {};
    const auto saved = server();
    return saved ? library()->snippets(*saved) : library()->snippets();
}

QList<Snippet> SnippetPickerModel::shown() const
{
    // The search compares lower-case text on both sides and keeps a snippet when its name or its
    // command contains it, so "LS" finds a command "ls -l".
    QList<Snippet> out = available();
    if (m_search.isEmpty())
        return out;
    // Not trimmed: a blank is a search too.
    const QLocale locale;
    const QString wanted = locale.toLower(m_search);
    out.removeIf([&](const Snippet &s) {
        return !locale.toLower(s.name).contains(wanted) && !locale.toLower(s.command).contains(wanted);
    });
    return out;
}

QVariantList SnippetPickerModel::rows() const
{
    QVariantList out;
    for (const auto &s : shown())
        out << snippetMap(s);
    return out;
}

bool SnippetPickerModel::showsSaveSelection() const
{
    return !m_selection.trimmed().isEmpty();
}

QString SnippetPickerModel::emptyNote() const
{
    // The note depends on what the server is offered, not on the search: a search that hides every
    // row leaves it empty.
    if (!library() || !available().isEmpty())
        return {};
    if (library()->snippets().isEmpty())
        return tr("No snippets yet. Save the commands you type often.");
    const auto saved = server();
    return tr("No snippets for ") + (saved ? saved->name : QString()) + QLatin1Char('.');
}

QString SnippetPickerModel::newSnippetTitle() const
{
    return server() ? tr("Add Snippet for This Server…") : tr("New Snippet…");
}

void SnippetPickerModel::pick(const QString &id)
{
    const auto snippet = find(id);
    if (!snippet)
        return;
    if (!snippet->placeholders().isEmpty()) {
        // Neither use nor dismiss is sent yet; both wait for fillDone, and clearFilling drops the
        // pick without sending them.
        m_filling = snippet;
        Q_EMIT presentationChanged();
        return;
    }
    Q_EMIT use(id, {});
    Q_EMIT dismiss();
}

void SnippetPickerModel::pickFirst()
{
    // Takes the first row left by the search; with no rows, nothing is picked.
    const auto list = shown();
    if (!list.isEmpty())
        pick(uuidText(list.first().id));
}

void SnippetPickerModel::fillDone(const QVariantMap &values)
{
    if (!m_filling || !library())
        return;
    // Copied because a handler of use or dismiss may call clearFilling, which would empty
    // m_filling while it is still needed.
    const Snippet snippet = *m_filling;
    SnippetValues typed;
    for (auto it = values.begin(); it != values.end(); ++it)
        typed.insert(it.key(), it.value().toString());
    library()->remember(typed, snippet);
    Q_EMIT use(uuidText(snippet.id), values);
    Q_EMIT dismiss();
    clearFilling();
}

void SnippetPickerModel::saveSelection()
{
    Snippet s = Snippet::blank();
    // Only line breaks (LF, VT, FF, CR, NEL, LS, PS) go from the ends; blanks stay.
    const auto isBreak = [](QChar c) {
        // The range from \n to \r spans the four codes 0x0A to 0x0D. A selection of "\n ls \r\n"
        // becomes " ls ", with both blanks kept.
        return (c >= u'\n' && c <= u'\r') || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
    };
    QString command = m_selection;
    while (!command.isEmpty() && isBreak(command.front()))
        command.remove(0, 1);
    while (!command.isEmpty() && isBreak(command.back()))
        command.chop(1);
    s.command = command;
    startEditing(s);
}

void SnippetPickerModel::newSnippet()
{
    Snippet s = Snippet::blank();
    // With a saved server the new snippet starts out limited to it; otherwise the blank snippet's
    // own list stands.
    if (const auto saved = server())
        s.servers = {saved->id};
    startEditing(s);
}

void SnippetPickerModel::clearFilling()
{
    if (m_filling) {
        m_filling.reset();
        Q_EMIT presentationChanged();
    }
}
