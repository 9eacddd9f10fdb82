#pragma once

// The actions the snippet lists share (the library page and the picker): a row opened in the
// editor, duplicated, or deleted once the user confirms, with the editor sheet and the delete
// confirmation up exactly while their snippet is set.

#include "terminal/snippets/views/SnippetViewModel.h"

#include <optional>

class SnippetListActions : public SnippetViewModel {
    Q_OBJECT

    Q_PROPERTY(bool editing READ editing NOTIFY presentationChanged)
    Q_PROPERTY(QVariantMap editingSnippet READ editingSnippet NOTIFY presentationChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY presentationChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitleText NOTIFY presentationChanged)

public:
    explicit SnippetListActions(QObject *parent = nullptr);

    bool editing() const { return m_editing.has_value(); }
    QVariantMap editingSnippet() const { return m_editing ? snippetMap(*m_editing) : QVariantMap(); }
    bool deleting() const { return m_deleting.has_value(); }
    QString deleteTitleText() const { return deleteTitle(m_deleting); }

    Q_INVOKABLE void edit(const QString &id);
    Q_INVOKABLE void duplicate(const QString &id);
    Q_INVOKABLE void askDelete(const QString &id);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void clearEditing();
    Q_INVOKABLE void clearDeleting();

Q_SIGNALS:
    void presentationChanged();

protected:
    // The library's snippet with this id (text).
    std::optional<Snippet> find(const QString &id) const;
    // Opens the editor on a snippet that need not be stored yet.
    void startEditing(const Snippet &snippet);

private:
    std::optional<Snippet> m_editing;
    std::optional<Snippet> m_deleting;
};
