#include "app/window/views/ClearWebsiteDataRow.h"

#include "browser/WebsiteData.h"

ClearWebsiteDataRow::ClearWebsiteDataRow(QObject *parent) : QObject(parent) {}

QString ClearWebsiteDataRow::label() const
{
    return WebsiteData::clearAllLabel(m_cleared);
}

QString ClearWebsiteDataRow::questionTitle()
{
    return WebsiteData::clearAllTitle();
}

QString ClearWebsiteDataRow::questionMessage()
{
    return WebsiteData::clearAllMessage();
}

void ClearWebsiteDataRow::clear()
{
    if (m_cleared)
        return;
    // The store reports no failure: what it refuses stays, and the row still reads cleared.
    WebsiteData::clearAll();
    m_cleared = true;
    Q_EMIT clearedChanged();
}
