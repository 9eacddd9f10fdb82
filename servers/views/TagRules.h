#pragma once

// The rules of the tag views: which tags a strip shows and its spoken label, what the tag editor
// does with typed text (on Return, on a comma), which suggestions it offers, and writing a saved
// server's tags.

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class AppModel;

class TagRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TagRules(AppModel *app, QObject *parent = nullptr);
    static TagRules *create(QQmlEngine *engine, QJSEngine *);

    // A strip shows the first two tags and "+<the rest>" for three or more.
    Q_INVOKABLE static QStringList shownChips(const QStringList &tags);
    Q_INVOKABLE static QString moreText(const QStringList &tags);
    Q_INVOKABLE static QString chipsLabel(const QStringList &tags);

    // {tags, typed}: the tags with the typed pieces added (split at every comma, each trimmed,
    // duplicates in another letter case dropped), and the field emptied.
    Q_INVOKABLE static QVariantMap commitTyped(const QStringList &tags, const QString &typed);
    // {tags, typed}: every piece before the last comma added; the field keeps what follows it.
    Q_INVOKABLE static QVariantMap splitAtComma(const QStringList &tags, const QString &typed);
    // The tags with a suggestion added, normalised.
    Q_INVOKABLE static QStringList addSuggestion(const QStringList &tags, const QString &suggestion);
    Q_INVOKABLE static QStringList removeTag(const QStringList &tags, const QString &tag);
    // The suggestions not already among the tags (ignoring case) that contain the typed text; the
    // first eight.
    Q_INVOKABLE static QStringList visibleSuggestions(const QStringList &suggestions, const QStringList &tags,
                                                      const QString &typed);

    // Every distinct tag of the saved servers, most used first.
    Q_INVOKABLE QStringList allTags() const;
    // Stores a saved server's tags at once (and hands the change to account sync); nothing when the
    // server is gone or its tags already are these.
    Q_INVOKABLE void setServerTags(const QString &serverID, const QStringList &tags);

private:
    AppModel *m_app;
};
