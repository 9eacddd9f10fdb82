#pragma once

// Clears the sidebar's tag filter once no saved server carries its tag any more, so the list
// never hides every server with nothing on screen to undo it. It acts only when the tag list of
// the saved servers changes after it started watching, never on the first look.

#include <QMetaObject>
#include <QPointer>
#include <QStringList>

class AppModel;

class StaleTagFilter {
public:
    StaleTagFilter() = default;
    ~StaleTagFilter();
    StaleTagFilter(const StaleTagFilter &) = delete;
    StaleTagFilter &operator=(const StaleTagFilter &) = delete;

    // Watches the app's saved servers (none stops watching).
    void watch(AppModel *app);

private:
    void serversChanged();

    QPointer<AppModel> m_app;
    QStringList m_tags;
    QMetaObject::Connection m_link;
};
