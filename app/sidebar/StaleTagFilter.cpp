#include "app/sidebar/StaleTagFilter.h"

#include "app/model/AppModel.h"
#include "servers/ServerStore.h"

StaleTagFilter::~StaleTagFilter()
{
    QObject::disconnect(m_link);
}

void StaleTagFilter::watch(AppModel *app)
{
    QObject::disconnect(m_link);
    m_app = app;
    if (!app)
        return;
    m_tags = allServerTags(app->store().servers());
    m_link = QObject::connect(&app->store(), &ServerStore::serversChanged, app, [this] { serversChanged(); });
}

void StaleTagFilter::serversChanged()
{
    if (!m_app)
        return;
    QStringList tags = allServerTags(m_app->store().servers());
    if (tags == m_tags)
        return;
    m_tags = std::move(tags);
    // The tags keep their spelling in the list, so the filter's own must be among them exactly.
    if (const auto &filter = m_app->tagFilter(); filter && !m_tags.contains(*filter))
        m_app->setTagFilter(std::nullopt);
}
