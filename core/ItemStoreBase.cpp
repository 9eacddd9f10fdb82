/*
 * Carries a JSON list between one file and the caller's callback, logging decode and save failures
 * instead of passing them on; a decode failure seen while reading marks the shared file object,
 * which changes what the next write does first.
 */
#include "core/ItemStoreBase.h"

#include "core/Errors.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QLoggingCategory>

ItemStoreBase::ItemStoreBase(QString url, const char *what, const QLoggingCategory &category, QObject *parent)
    : QObject(parent), m_file(std::move(url)), m_what(what), m_category(category)
{}

void ItemStoreBase::readEntries(const std::function<void(const QJsonValue &)> &take)
{
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        const QJsonArray entries = json::array(json::parse(*data), m_what);
        for (const auto &value : entries) {
            // The inner try sits inside the loop so that a bad entry ends just its own turn;
            // anything other than a DecodeError thrown by `take` leaves this method.
            try {
                take(value);
            } catch (const DecodeError &error) {
                qCWarning(m_category, "skipped one of the %s: %s", m_what, qUtf8Printable(errorText(error)));
                m_file.markUnreadable();
            }
        }
    } catch (const DecodeError &error) {
        qCWarning(m_category, "couldn't read the %s: %s", m_what, qUtf8Printable(errorText(error)));
        m_file.markUnreadable();
    }
}

void ItemStoreBase::writeEntries(const QJsonValue &list)
{
    try {
        m_file.write(json::compact(list));
    } catch (const std::exception &error) {
        qCCritical(m_category, "couldn't save the %s: %s", m_what, qUtf8Printable(errorText(error)));
    }
}
