/*
 * Turns the row ids that the views pass in into snippets of the library, and holds copies of the
 * one being edited and the one awaiting deletion. An id that is malformed or no longer stored
 * makes edit, duplicate and askDelete do nothing. Deleting takes two steps: askDelete sets the
 * copy, then confirmDelete removes by its id.
 */
#include "terminal/snippets/views/SnippetListActions.h"

#include "core/Json.h"
#include "terminal/snippets/SnippetLibrary.h"

SnippetListActions::SnippetListActions(QObject *parent) : SnippetViewModel(parent) {}

std::optional<Snippet> SnippetListActions::find(const QString &id) const
{
    const auto uuid = parseUuid(id);
    return library() && uuid ? library()->snippet(*uuid) : std::nullopt;
}

void SnippetListActions::startEditing(const Snippet &snippet)
{
    m_editing = snippet;
    Q_EMIT presentationChanged();
}

void SnippetListActions::edit(const QString &id)
{
    if (const auto s = find(id))
        startEditing(*s);
}

void SnippetListActions::duplicate(const QString &id)
{
    // find returns a snippet only when there is a library, so the pointer needs no check of its
    // own.
    if (const auto s = find(id))
        library()->duplicate(*s);
}

void SnippetListActions::askDelete(const QString &id)
{
    if (const auto s = find(id)) {
        m_deleting = s;
        Q_EMIT presentationChanged();
    }
}

void SnippetListActions::confirmDelete()
{
    if (m_deleting && library())
        library()->remove(m_deleting->id);
    // The confirmation closes even when there was no library to remove from.
    clearDeleting();
}

void SnippetListActions::clearEditing()
{
    if (m_editing) {
        m_editing.reset();
        Q_EMIT presentationChanged();
    }
}

void SnippetListActions::clearDeleting()
{
    if (m_deleting) {
        m_deleting.reset();
        Q_EMIT presentationChanged();
    }
}
