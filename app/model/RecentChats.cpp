#include "app/model/RecentChats.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"

#include <QPointer>

namespace {
RecentChats::Entry readEntry(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "recent chat");
    return {json::required<QUuid>(o, "serverID"), json::required<QString>(o, "sessionID"), json::required<Date>(o, "at")};
}
} // namespace

RecentChats::RecentChats(std::optional<QString> url, QObject *parent) : QObject(parent)
{
    if (!url)
        return;
    m_file.emplace(*url);
    const auto data = m_file->read();
    if (!data)
        return;
    try {
        QList<Entry> entries;
        for (const auto &item : json::read<QJsonArray>(json::parse(*data), "recent chats"))
            entries << readEntry(item);
        m_entries = entries;
    } catch (const DecodeError &) {
        // All or nothing; the file is kept aside before it is replaced.
        m_file->markUnreadable();
    }
}

RecentChats::~RecentChats()
{
    if (m_dwelling)
        m_dwelling->cancel();
}

QString RecentChats::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/recent-chats.json");
}

void RecentChats::dwellOn(const std::optional<SessionSelection> &selection)
{
    if (m_dwelling)
        m_dwelling->cancel();
    m_dwelling.reset();
    if (!selection)
        return;
    QPointer<RecentChats> self(this);
    const SessionSelection chat = *selection;
    const Duration wait = dwell;
    m_dwelling = startTask("recording a recent chat", [self, chat, wait](TaskHandle handle) -> QCoro::Task<void> {
        co_await sleep(wait, handle);
        if (!self || handle.isCancelled())
            co_return;
        self->record(chat, Clock::current().now());
    });
}

void RecentChats::record(const SessionSelection &selection, Date at)
{
    QList<Entry> entries = m_entries;
    entries.removeIf([&](const Entry &e) { return e.serverID == selection.serverID && e.sessionID == selection.sessionID; });
    entries.prepend(Entry{selection.serverID, selection.sessionID, at});
    while (entries.size() > limit)
        entries.removeLast();
    if (entries == m_entries)
        return;
    m_entries = entries;
    Q_EMIT entriesChanged();
    save();
}

void RecentChats::eraseAll()
{
    if (m_dwelling)
        m_dwelling->cancel();
    m_dwelling.reset();
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT entriesChanged();
    save();
}

void RecentChats::save()
{
    if (!m_file)
        return;
    QJsonArray array;
    for (const auto &e : m_entries) {
        QJsonObject o;
        json::put(o, "serverID", e.serverID);
        json::put(o, "sessionID", e.sessionID);
        json::put(o, "at", e.at);
        array.append(o);
    }
    try {
        m_file->write(json::compact(array));
    } catch (const std::exception &error) {
        qCCritical(lcRecent, "couldn't save recent chats: %s", qUtf8Printable(errorText(error)));
    }
}
