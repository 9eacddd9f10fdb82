#pragma once

// SnippetEditorModel: the rules of the sheet that makes or changes one snippet: its private copy,
// where it is offered (all servers, servers with chosen tags, chosen servers), the hint under the
// command (a warning when it seems to hold a secret, else the placeholders it asks for), whether
// it can be saved, and saving it through the library. Nothing is stored before Save.

#include "terminal/snippets/views/SnippetViewModel.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class SnippetEditorModel : public SnippetViewModel {
    Q_OBJECT
    QML_ELEMENT

    // The snippet handed over (as the views read snippets); setting it starts the editing.
    Q_PROPERTY(QVariantMap snippet READ snippetValue WRITE setSnippet NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString command READ command WRITE setCommand NOTIFY changed)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)
    Q_PROPERTY(bool run READ run WRITE setRun NOTIFY changed)
    // 0 all servers, 1 servers with tags, 2 chosen servers.
    Q_PROPERTY(int scope READ scopeIndex WRITE setScopeIndex NOTIFY changed)
    Q_PROPERTY(QStringList scopes READ scopes CONSTANT)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool hintWarns READ hintWarns NOTIFY changed)
    // [{tag, on}] and [{id, name, on}].
    Q_PROPERTY(QVariantList tagChoices READ tagChoices NOTIFY changed)
    Q_PROPERTY(QVariantList serverChoices READ serverChoices NOTIFY changed)

public:
    enum class Scope { all, tags, servers };

    explicit SnippetEditorModel(QObject *parent = nullptr);

    QVariantMap snippetValue() const { return snippetMap(m_snippet); }
    void setSnippet(const QVariantMap &map);
    // Starts editing a copy of `snippet`, on the scope its lists give.
    void begin(const Snippet &snippet);
    const Snippet &current() const { return m_snippet; }
    Scope scope() const { return m_scope; }
    static Scope startingScope(const Snippet &snippet);

    bool isNew() const;
    QString title() const;
    QString confirmTitle() const;
    bool canSave() const;
    QString name() const { return m_snippet.name; }
    void setName(const QString &text);
    QString command() const { return m_snippet.command; }
    void setCommand(const QString &text);
    QString note() const { return m_snippet.note; }
    void setNote(const QString &text);
    bool run() const { return m_snippet.run; }
    void setRun(bool value);
    int scopeIndex() const { return int(m_scope); }
    void setScopeIndex(int index);
    QStringList scopes() const;
    QString hint() const;
    bool hintWarns() const;
    QVariantList tagChoices() const;
    QVariantList serverChoices() const;

    Q_INVOKABLE void setTag(const QString &tag, bool on);
    Q_INVOKABLE void setServer(const QString &id, bool on);
    // Stores the snippet (name trimmed of blanks, the lists of the other scopes emptied) and asks
    // to close.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void dismiss();

private:
    Snippet m_snippet = Snippet::blank();
    Scope m_scope = Scope::all;
};
