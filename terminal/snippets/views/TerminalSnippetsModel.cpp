/*
 * Carries a snippet from a choice on screen to the terminal model, directly or by way of the
 * fill-in sheet. useSnippet and typeSnippet look the id up in the library and do nothing when it
 * is not found; fillDone works from the copy held in m_filling. These three end in type, which
 * does nothing without a terminal. The sheet states stay set until their clear methods are called.
 */
#include "terminal/snippets/views/TerminalSnippetsModel.h"

#include "core/Json.h"
#include "terminal/TerminalModel.h"
#include "terminal/snippets/SnippetLibrary.h"

namespace terminal_snippets {

// Each value is turned into text, the form in which the library remembers values and the terminal
// model takes them.
SnippetValues valuesFrom(const QVariantMap &map)
{
    SnippetValues out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

} // namespace terminal_snippets

TerminalSnippetsModel::TerminalSnippetsModel(QObject *parent) : SnippetViewModel(parent) {}

TerminalModel *TerminalSnippetsModel::model() const
{
    return m_model;
}

void TerminalSnippetsModel::setModel(TerminalModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void TerminalSnippetsModel::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    Q_EMIT changed();
}

void TerminalSnippetsModel::setShowing(bool value)
{
    if (m_showing == value)
        return;
    m_showing = value;
    Q_EMIT showingChanged();
}

std::optional<Snippet> TerminalSnippetsModel::find(const QString &id) const
{
    const auto uuid = parseUuid(id);
    return library() && uuid ? library()->snippet(*uuid) : std::nullopt;
}

void TerminalSnippetsModel::openSnippets()
{
    // Without a terminal or a first screen the selection is cleared, so one from an earlier
    // opening can't linger.
    TerminalScreenSink *first = m_model ? m_model->firstScreen() : nullptr;
    m_selection = first ? first->selectedText() : std::nullopt;
    // setShowing returns early when the picker is already up, so the new selection has to be
    // announced here. When it is closed, setShowing sends the one signal that covers both
    // properties.
    if (m_showing)
        Q_EMIT showingChanged(); // the selection changed
    setShowing(true);
}

void TerminalSnippetsModel::useSnippet(const QString &id)
{
    const auto snippet = find(id);
    if (!snippet)
        return;
    if (snippet->placeholders().isEmpty()) {
        type(*snippet, {});
        return;
    }
    m_filling = snippet;
    Q_EMIT presentationChanged();
}

void TerminalSnippetsModel::typeSnippet(const QString &id, const QVariantMap &values)
{
    // Nothing is remembered on this path; the picker's fillDone stores the values before it emits
    // use with the same kind of arguments.
    if (const auto snippet = find(id))
        type(*snippet, terminal_snippets::valuesFrom(values));
}

void TerminalSnippetsModel::type(const Snippet &snippet, const SnippetValues &values)
{
    if (!m_model)
        return;
    m_model->type(snippet, values);
    // Asked for after the text is typed, because the picker or a sheet may have held the keyboard
    // until then.
    m_model->setFocusRequested(true);
}

void TerminalSnippetsModel::fillDone(const QVariantMap &values)
{
    if (!m_filling)
        return;
    // A copy, so the snippet stays valid even if m_filling is cleared while the calls below run.
    const Snippet snippet = *m_filling;
    const SnippetValues typed = terminal_snippets::valuesFrom(values);
    // Remembering needs the library, but typing goes ahead without it.
    if (library())
        library()->remember(typed, snippet);
    type(snippet, typed);
}

void TerminalSnippetsModel::snippetFromSelection(const QString &text)
{
    Snippet s = Snippet::blank();
    // The text is taken exactly as given, whereas the picker's saveSelection strips line breaks
    // from the ends.
    s.command = text;
    m_newSnippet = s;
    Q_EMIT presentationChanged();
}

void TerminalSnippetsModel::clearNewSnippet()
{
    if (m_newSnippet) {
        m_newSnippet.reset();
        Q_EMIT presentationChanged();
    }
}

void TerminalSnippetsModel::clearFilling()
{
    if (m_filling) {
        m_filling.reset();
        Q_EMIT presentationChanged();
    }
}
