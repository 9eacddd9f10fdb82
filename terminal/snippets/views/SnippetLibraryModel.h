#pragma once

// SnippetLibraryModel: the rules of the settings page that lists every snippet: its rows, the
// selected row, new, edit, duplicate and delete (after a confirmation), and reordering by drag,
// after which every moved snippet carries its place and is reported for account sync.

#include "terminal/snippets/views/SnippetListActions.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class SnippetLibraryModel : public SnippetListActions {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY selectionChanged)

public:
    explicit SnippetLibraryModel(QObject *parent = nullptr);

    QVariantList rows() const;
    bool isEmpty() const;
    QString selection() const { return m_selection; }
    void setSelection(const QString &id);
    bool canRemove() const { return !m_selection.isEmpty(); }

    Q_INVOKABLE void newSnippet();
    // The remove button: asks to delete the selected snippet (nothing when none has that id).
    Q_INVOKABLE void removeSelected();
    // Rows dragged: those at `sources` land before the row at `destination` (the end at the
    // list's length), keeping their order.
    Q_INVOKABLE void move(const QList<int> &sources, int destination);
    // One row dragged from `from` to stand at `to` (a drag in the list).
    Q_INVOKABLE void moveRow(int from, int to);

Q_SIGNALS:
    void selectionChanged();

private:
    QString m_selection;
};
