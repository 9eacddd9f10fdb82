/*
 * Gives QML access to the app model's tag filter without keeping a copy of it. Getters ask the
 * model and its store at each call, choices are written to the model, and the signals of both are
 * passed on to the views. Without a model there is no filter, no tag and no server that passes.
 */
#include "servers/views/TagFilter.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "servers/Server.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QQmlEngine>

TagFilter::TagFilter(AppModel *app, QObject *parent) : QObject(parent), m_app(app)
{
    if (!app)
        return;
    connect(app, &AppModel::tagFilterChanged, this, &TagFilter::filterChanged);
    connect(&app->store(), &ServerStore::serversChanged, this, &TagFilter::tagsChanged);
}

TagFilter *TagFilter::create(QQmlEngine *engine, QJSEngine *)
{
    return new TagFilter(EngineApp::of(engine));
}

bool TagFilter::active() const
{
    return m_app && m_app->tagFilter().has_value();
}

QString TagFilter::tag() const
{
    return m_app ? m_app->tagFilter().value_or(QString()) : QString();
}

QStringList TagFilter::tags() const
{
    return m_app ? allServerTags(m_app->store().servers()) : QStringList{};
}

void TagFilter::choose(const QString &tag)
{
    // An empty text must become "no value": active() tests only whether a value is there.
    if (m_app)
        m_app->setTagFilter(tag.isEmpty() ? std::nullopt : std::optional<QString>(tag));
}

void TagFilter::clear()
{
    if (m_app)
        m_app->setTagFilter(std::nullopt);
}

void TagFilter::toggle(const QString &tag)
{
    if (!m_app)
        return;
    // With no filter set this comparison is false, so the first press sets the tag.
    if (m_app->tagFilter() == tag)
        m_app->setTagFilter(std::nullopt);
    else
        m_app->setTagFilter(tag);
}

bool TagFilter::passes(const QString &serverID) const
{
    if (!m_app)
        return false;
    const auto server = m_app->store().server(parseUuid(serverID));
    if (!server)
        return false;
    return !m_app->tagFilter() || server->hasTag(*m_app->tagFilter());
}
