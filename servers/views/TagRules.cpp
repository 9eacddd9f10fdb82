/*
 * Holds the tag rules as functions from list to list, so the editor keeps its own tags and typed
 * text and takes over what comes back. Additions go through added(), which normalises old and new
 * tags together. Only allTags() and setServerTags() use the app model, and without one they give
 * an empty list or do nothing.
 */
#include "servers/views/TagRules.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "core/Log.h"
#include "servers/Server.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlEngine>

namespace {
// `add` of the editor: the normalised list, written only when it changes.
QStringList added(const QStringList &tags, const QStringList &words)
{
    return normalizedTags(tags + words);
}
} // namespace

TagRules::TagRules(AppModel *app, QObject *parent) : QObject(parent), m_app(app) {}

TagRules *TagRules::create(QQmlEngine *engine, QJSEngine *)
{
    return new TagRules(EngineApp::of(engine));
}

QStringList TagRules::shownChips(const QStringList &tags)
{
    return tags.mid(0, 2);
}

QString TagRules::moreText(const QStringList &tags)
{
    // Five tags give "+3", since shownChips() shows two; the number is written in the user's
    // locale.
    return tags.size() >= 3 ? QStringLiteral("+") + QLocale().toString(tags.size() - 2) : QString();
}

QString TagRules::chipsLabel(const QStringList &tags)
{
    return QCoreApplication::translate("TagChips", "Tags: %1").arg(tags.join(QStringLiteral(", ")));
}

QVariantMap TagRules::commitTyped(const QStringList &tags, const QString &typed)
{
    QStringList words;
    for (const auto &word : typed.split(QLatin1Char(',')))
        if (!word.isEmpty())
            words << word;
    return {{QStringLiteral("tags"), added(tags, words)}, {QStringLiteral("typed"), QString()}};
}

QVariantMap TagRules::splitAtComma(const QStringList &tags, const QString &typed)
{
    QStringList words = typed.split(QLatin1Char(','));
    // "a,b,c" adds a and b and leaves "c" in the field. split() gives at least one piece even for
    // empty text, so there is one to take.
    const QString last = words.takeLast();
    return {{QStringLiteral("tags"), added(tags, words)}, {QStringLiteral("typed"), last}};
}

QStringList TagRules::addSuggestion(const QStringList &tags, const QString &suggestion)
{
    return added(tags, {suggestion});
}

QStringList TagRules::removeTag(const QStringList &tags, const QString &tag)
{
    QStringList out = tags;
    // Only the exact spelling goes, letter case included.
    out.removeAll(tag);
    return out;
}

QStringList TagRules::visibleSuggestions(const QStringList &suggestions, const QStringList &tags, const QString &typed)
{
    QStringList out;
    for (const auto &suggestion : suggestions) {
        if (tags.contains(suggestion, Qt::CaseInsensitive))
            continue;
        if (!typed.isEmpty() && !suggestion.contains(typed, Qt::CaseInsensitive))
            continue;
        out << suggestion;
        // Counted after the filters, so these are eight matches, in the order given.
        if (out.size() == 8)
            break;
    }
    return out;
}

QStringList TagRules::allTags() const
{
    return m_app ? allServerTags(m_app->store().servers()) : QStringList{};
}

void TagRules::setServerTags(const QString &serverID, const QStringList &tags)
{
    if (!m_app)
        return;
    auto record = m_app->store().server(parseUuid(serverID));
    // The new tags are normalised before comparing, so a difference that normalising removes
    // causes no save.
    if (!record || record->tags() == normalizedTags(tags))
        return;
    record->setTags(tags);
    try {
        // An exception must end here, as the caller is the QML engine.
        m_app->saveServer(*record, false);
    } catch (const std::exception &error) {
        // The store keeps the change and says so itself; the editor shows the tags it holds.
        qCWarning(lcServers, "couldn't save a server's tags: %s", error.what());
    }
}
