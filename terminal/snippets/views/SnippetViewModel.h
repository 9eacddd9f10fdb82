#pragma once

// The base of the snippet views' models: the app's snippet library and saved servers, found
// through the engine that made the view (or given by a test), with `changed` whenever either
// changes, so that every list is worked out afresh from the library.

#include "terminal/snippets/Snippet.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>

class AppModel;
class ServerStore;
class SnippetLibrary;
struct Server;

class SnippetViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit SnippetViewModel(QObject *parent = nullptr);

    void setApp(AppModel *app);
    AppModel *app() const;

    void classBegin() override {}
    void componentComplete() override;

    // A snippet as the views read it: its fields, its id as text, "summary" (where it is offered)
    // and "help" (its chip's tooltip).
    QVariantMap snippetMap(const Snippet &snippet) const;
    // Back from such a map (fields that are missing keep the blank snippet's).
    static Snippet snippetFrom(const QVariantMap &map);
    // "All servers", or the servers it names (saved ones only) and then its tags as "#tag".
    static QString offeredOn(const Snippet &snippet, const QList<Server> &servers);
    // "Run " or "Type ", then the command's first non-empty line.
    static QString chipHelp(const Snippet &snippet);
    // "Delete <name>?", "Delete this snippet?" with none.
    static QString deleteTitle(const std::optional<Snippet> &snippet);

Q_SIGNALS:
    void changed();

protected:
    SnippetLibrary *library() const;
    ServerStore *store() const;
    virtual void appChanged() {}

private:
    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_watches;
};
