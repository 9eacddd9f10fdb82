#pragma once

// SnippetLibraryModel: the rules of the settings page that lists every snippet: its rows, the
// selected row, new, edit, duplicate and delete (after a confirmation), and reordering by drag,
// after which every moved snippet carries its place and is reported for account sync.

#include "terminal/snippets/views/SnippetViewModel.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class SnippetLibraryModel : public SnippetViewModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY selectionChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY presentationChanged)
    Q_PROPERTY(QVariantMap editingSnippet READ editingSnippet NOTIFY presentationChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY presentationChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitleText NOTIFY presentationChanged)

public:
    explicit SnippetLibraryModel(QObject *parent = nullptr);

    QVariantList rows() const;
    bool isEmpty() const;
    QString selection() const { return m_selection; }
    void setSelection(const QString &id);
    bool canRemove() const { return !m_selection.isEmpty(); }
    bool editing() const { return m_editing.has_value(); }
    QVariantMap editingSnippet() const { return m_editing ? snippetMap(*m_editing) : QVariantMap(); }
    bool deleting() const { return m_deleting.has_value(); }
    QString deleteTitleText() const { return deleteTitle(m_deleting); }

    Q_INVOKABLE void newSnippet();
    Q_INVOKABLE void edit(const QString &id);
    Q_INVOKABLE void duplicate(const QString &id);
    Q_INVOKABLE void askDelete(const QString &id);
    // The remove button: asks to delete the selected snippet (nothing when none has that id).
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void clearEditing();
    Q_INVOKABLE void clearDeleting();
    // Rows dragged: those at `sources` land before the row at `destination` (the end at the
    // list's length), keeping their order.
    Q_INVOKABLE void move(const QList<int> &sources, int destination);
    // One row dragged from `from` to stand at `to` (a drag in the list).
    Q_INVOKABLE void moveRow(int from, int to);

Q_SIGNALS:
    void selectionChanged();
    void presentationChanged();

private:
    std::optional<Snippet> find(const QString &id) const;

    QString m_selection;
    std::optional<Snippet> m_editing;
    std::optional<Snippet> m_deleting;
};
