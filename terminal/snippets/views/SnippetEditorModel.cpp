/*
 * Holds a draft of one snippet while it is edited and writes it to the library on save. begin()
 * has to set the draft first; the setters then change only the draft and emit changed, from which
 * the view reads its titles, choices and hint again. The scope is kept beside the draft, not in
 * it, and is turned into the stored tag and server lists only in save(). Leaving without saving
 * therefore touches nothing in the library.
 */
#include "terminal/snippets/views/SnippetEditorModel.h"

#include "core/Json.h"
#include "servers/ServerStore.h"
#include "terminal/snippets/SnippetLibrary.h"

namespace snippet_editor {

// Spaces and tabs; line breaks are not blanks here.
QString trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Adding checks for the value first, so ticking a choice twice does not store it twice.
template <typename T>
void setMember(QList<T> &list, const T &value, bool on)
{
    if (on) {
        if (!list.contains(value))
            list << value;
    } else {
        list.removeAll(value);
    }
}

} // namespace snippet_editor

using namespace snippet_editor;

SnippetEditorModel::SnippetEditorModel(QObject *parent) : SnippetViewModel(parent) {}

void SnippetEditorModel::setSnippet(const QVariantMap &map)
{
    begin(snippetFrom(map));
}

void SnippetEditorModel::begin(const Snippet &snippet)
{
    m_snippet = snippet;
    m_scope = startingScope(snippet);
    Q_EMIT changed();
}

// A snippet has no scope field, so the scope is read from its lists. Tags win when both lists are
// filled, and saving in that scope then clears the servers.
SnippetEditorModel::Scope SnippetEditorModel::startingScope(const Snippet &snippet)
{
    if (!snippet.tags.isEmpty())
        return Scope::tags;
    if (!snippet.servers.isEmpty())
        return Scope::servers;
    return Scope::all;
}

// Asked of the library each time rather than remembered, so the titles follow if the snippet is
// stored or removed while the editor is open.
bool SnippetEditorModel::isNew() const
{
    return !library() || !library()->snippet(m_snippet.id);
}

QString SnippetEditorModel::title() const
{
    return isNew() ? tr("New Snippet") : tr("Edit Snippet");
}

QString SnippetEditorModel::confirmTitle() const
{
    return isNew() ? tr("Save") : tr("Done");
}

bool SnippetEditorModel::canSave() const
{
    // The two checks differ: trimmed() also strips line breaks, so a command of nothing but empty
    // lines cannot be saved.
    return !trimBlanks(m_snippet.name).isEmpty() && !m_snippet.command.trimmed().isEmpty();
}

void SnippetEditorModel::setName(const QString &text)
{
    if (m_snippet.name == text)
        return;
    m_snippet.name = text;
    Q_EMIT changed();
}

void SnippetEditorModel::setCommand(const QString &text)
{
    if (m_snippet.command == text)
        return;
    m_snippet.command = text;
    Q_EMIT changed();
}

void SnippetEditorModel::setNote(const QString &text)
{
    if (m_snippet.note == text)
        return;
    m_snippet.note = text;
    Q_EMIT changed();
}

void SnippetEditorModel::setRun(bool value)
{
    if (m_snippet.run == value)
        return;
    m_snippet.run = value;
    Q_EMIT changed();
}

void SnippetEditorModel::setScopeIndex(int index)
{
    // The range is checked before the cast, since a number outside it would give a Scope that no
    // branch handles. The ticked tags and servers stay in the draft, so switching back shows them
    // again.
    if (index < 0 || index > 2 || index == int(m_scope))
        return;
    m_scope = Scope(index);
    Q_EMIT changed();
}

QStringList SnippetEditorModel::scopes() const
{
    // setScopeIndex() casts a position in this list straight to Scope, so the order here and the
    // order of the enumerators have to agree.
    return {tr("All servers"), tr("Servers with tags"), tr("Chosen servers")};
}

// Shows one message at a time, the most pressing first: a tab, then a likely secret, then the
// placeholders.
QString SnippetEditorModel::hint() const
{
    // A tab (pasted in: Tab itself moves to the next field) doesn't show in the field, and a
    // shell typed into reads it as a request to complete.
    if (m_snippet.command.contains(QLatin1Char('\t')))
        return tr("The command holds a tab, which doesn't show here and which the shell takes as a request to complete "
                  "the word. Take it out, or use spaces.");
    // A tab has already returned above, so at this point hintWarns() can only mean a likely
    // secret.
    if (hintWarns())
        return tr("This looks like it has a password or token in it. Use a placeholder such as {{password}} "
                  "instead, and Vantle asks for it each time.");
    const QStringList names = m_snippet.placeholders();
    if (names.isEmpty())
        return tr("Write {{name}} for something to fill in each time.");
    QStringList written;
    for (const auto &name : names)
        written << QStringLiteral("{{") + name + QStringLiteral("}}");
    return tr("Asks for ") + written.join(QStringLiteral(", ")) + tr(" each time, starting from the last values.");
}

bool SnippetEditorModel::hintWarns() const
{
    // Has to cover the same two cases that hint() warns about, or the warning style and the text
    // would disagree.
    return m_snippet.command.contains(QLatin1Char('\t')) || Snippet::looksSecret(m_snippet.command);
}

QVariantList SnippetEditorModel::tagChoices() const
{
    QVariantList out;
    if (!store())
        return out;
    // The list comes from the servers' tags, so a tag the snippet carries but no server has is not
    // listed, yet it stays in the draft.
    for (const auto &tag : allServerTags(store()->servers()))
        out << QVariantMap{{QStringLiteral("tag"), tag}, {QStringLiteral("on"), m_snippet.tags.contains(tag)}};
    return out;
}

QVariantList SnippetEditorModel::serverChoices() const
{
    QVariantList out;
    if (!store())
        return out;
    for (const auto &server : store()->servers())
        out << QVariantMap{{QStringLiteral("id"), uuidText(server.id)},
                           {QStringLiteral("name"), server.name},
                           {QStringLiteral("on"), m_snippet.servers.contains(server.id)}};
    return out;
}

void SnippetEditorModel::setTag(const QString &tag, bool on)
{
    setMember(m_snippet.tags, tag, on);
    Q_EMIT changed();
}

void SnippetEditorModel::setServer(const QString &id, bool on)
{
    // An id that does not parse is ignored, with no change and no signal.
    if (const auto uuid = parseUuid(id)) {
        setMember(m_snippet.servers, *uuid, on);
        Q_EMIT changed();
    }
}

void SnippetEditorModel::save()
{
    if (!canSave() || !library())
        return;
    // A copy is trimmed and cleared, so the draft keeps the name as typed and the ticks of the
    // other scopes.
    Snippet s = m_snippet;
    s.name = trimBlanks(s.name);
    // Only the chosen scope's list is stored, because SnippetLibrary::offers() accepts a match in
    // either one. With tags chosen, servers ticked earlier would otherwise still be offered the
    // snippet.
    if (m_scope != Scope::servers)
        s.servers.clear();
    if (m_scope != Scope::tags)
        s.tags.clear();
    library()->saveSnippet(s);
    Q_EMIT dismiss();
}
