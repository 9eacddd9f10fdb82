#pragma once

// SnippetPickerModel: the rules of the searchable list of the snippets a terminal's server is
// offered: the search, the note when there are none, saving the terminal's selection as a new
// snippet, a new snippet for the server, picking (typed at once, or filled in first), and the
// edit, duplicate and delete of a row. It never types: `use` hands a snippet and its values to
// whoever shows the picker, and `dismiss` asks it to close the picker.

#include "terminal/snippets/views/SnippetListActions.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class SnippetPickerModel : public SnippetListActions {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY changed)
    // The terminal's selected text; empty for none.
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showsSaveSelection READ showsSaveSelection NOTIFY changed)
    // Empty while the server is offered snippets.
    Q_PROPERTY(QString emptyNote READ emptyNote NOTIFY changed)
    Q_PROPERTY(QString newSnippetTitle READ newSnippetTitle NOTIFY changed)
    Q_PROPERTY(bool filling READ filling NOTIFY presentationChanged)
    Q_PROPERTY(QVariantMap fillingSnippet READ fillingSnippet NOTIFY presentationChanged)
    // A sheet or the delete dialog is up: the picker stays open meanwhile.
    Q_PROPERTY(bool presenting READ presenting NOTIFY presentationChanged)

public:
    explicit SnippetPickerModel(QObject *parent = nullptr);

    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    QString selection() const { return m_selection; }
    void setSelection(const QString &text);
    QString search() const { return m_search; }
    void setSearch(const QString &text);

    // The snippets offered on the server (all without a saved server), and those the search keeps.
    QList<Snippet> available() const;
    QList<Snippet> shown() const;
    QVariantList rows() const;
    bool showsSaveSelection() const;
    QString emptyNote() const;
    QString newSnippetTitle() const;

    bool filling() const { return m_filling.has_value(); }
    QVariantMap fillingSnippet() const { return m_filling ? snippetMap(*m_filling) : QVariantMap(); }
    bool presenting() const { return editing() || filling() || deleting(); }

    // A click on a row: fill in first when the command has placeholders, else typed at once.
    Q_INVOKABLE void pick(const QString &id);
    // Return in the search field: the first shown snippet.
    Q_INVOKABLE void pickFirst();
    // The fill-in sheet confirmed: remember the values, type, close the picker.
    Q_INVOKABLE void fillDone(const QVariantMap &values);
    Q_INVOKABLE void saveSelection();
    Q_INVOKABLE void newSnippet();
    Q_INVOKABLE void clearFilling();

Q_SIGNALS:
    void use(const QString &id, const QVariantMap &values);
    void dismiss();

private:
    std::optional<Server> server() const;

    QString m_serverID;
    QString m_selection;
    QString m_search;
    std::optional<Snippet> m_filling;
};
