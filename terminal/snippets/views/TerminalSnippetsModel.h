#pragma once

// TerminalSnippetsModel: a terminal screen's snippet actions: opening the picker with the
// terminal's current selection, using a snippet (filled in first when it has placeholders, else
// typed at once), typing one with its values (after which the terminal takes the keyboard again),
// and a new snippet from text selected in the terminal. It also holds what the screen's sheets
// show: the new snippet in the editor and the snippet being filled in.

#include "terminal/snippets/views/SnippetViewModel.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class TerminalModel;
Q_MOC_INCLUDE("terminal/TerminalModel.h")

class TerminalSnippetsModel : public SnippetViewModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(TerminalModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY changed)
    // The picker is shown while true.
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged)
    // The terminal's selection taken when the picker opened; empty for none.
    Q_PROPERTY(QString selection READ selection NOTIFY showingChanged)
    Q_PROPERTY(bool editingNew READ editingNew NOTIFY presentationChanged)
    Q_PROPERTY(QVariantMap newSnippet READ newSnippetMap NOTIFY presentationChanged)
    Q_PROPERTY(bool filling READ filling NOTIFY presentationChanged)
    Q_PROPERTY(QVariantMap fillingSnippet READ fillingSnippet NOTIFY presentationChanged)

public:
    explicit TerminalSnippetsModel(QObject *parent = nullptr);

    TerminalModel *model() const;
    void setModel(TerminalModel *model);
    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    bool showing() const { return m_showing; }
    void setShowing(bool value);
    QString selection() const { return m_selection.value_or(QString()); }
    bool editingNew() const { return m_newSnippet.has_value(); }
    QVariantMap newSnippetMap() const { return m_newSnippet ? snippetMap(*m_newSnippet) : QVariantMap(); }
    bool filling() const { return m_filling.has_value(); }
    QVariantMap fillingSnippet() const { return m_filling ? snippetMap(*m_filling) : QVariantMap(); }

    Q_INVOKABLE void openSnippets();
    Q_INVOKABLE void useSnippet(const QString &id);
    Q_INVOKABLE void typeSnippet(const QString &id, const QVariantMap &values);
    // The fill-in sheet confirmed: remember the values, then type.
    Q_INVOKABLE void fillDone(const QVariantMap &values);
    // "Save as Snippet…": the editor opens on a new snippet of the text.
    Q_INVOKABLE void snippetFromSelection(const QString &text);
    Q_INVOKABLE void clearNewSnippet();
    Q_INVOKABLE void clearFilling();

    void type(const Snippet &snippet, const SnippetValues &values);

Q_SIGNALS:
    void modelChanged();
    void showingChanged();
    void presentationChanged();

private:
    std::optional<Snippet> find(const QString &id) const;

    QPointer<TerminalModel> m_model;
    QString m_serverID;
    bool m_showing = false;
    std::optional<QString> m_selection;
    std::optional<Snippet> m_newSnippet;
    std::optional<Snippet> m_filling;
};
