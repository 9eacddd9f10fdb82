/*
 * Holds the saved forwards as one sorted list and mirrors that list to disk as a whole. Local
 * edits go through put() or remove(), which change the list, write it and then call onChange;
 * changes pulled from the account go through applyRemote() and applyRemoteRemoval(), which leave
 * onChange out. Both paths meet in setForwards(), which emits only for a real difference, and in
 * write(), which saves whatever m_forwards holds at that moment, so the list has to be set first.
 */
#include "forwards/ForwardLibrary.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/LocaleText.h"
#include "core/Log.h"

#include <algorithm>

namespace forward_library {

void sortByName(QList<SavedForward> &forwards)
{
    // Stable, so forwards whose names compare equal keep their order and sorting a sorted list
    // again gives an equal list.
    std::stable_sort(forwards.begin(), forwards.end(), [](const SavedForward &a, const SavedForward &b) {
        return LocaleText::standardCompare(a.name, b.name) < 0;
    });
}

QList<SavedForward> readEntries(const QByteArray &data)
{
    QList<SavedForward> out;
    for (const QJsonValue &entry : json::array(json::parse(data), "forwards")) {
        const QJsonObject o = json::object(entry, "forward entry");
        SavedForward forward = json::required<SavedForward>(o, "data");
        // Set after decoding, so the entry's own id wins over one that "data" may have given.
        forward.id = json::required<QUuid>(o, "id");
        out << forward;
    }
    return out;
}

} // namespace forward_library

using namespace forward_library;

ForwardLibrary::ForwardLibrary(QString url, QObject *parent) : QObject(parent), m_file(std::move(url))
{
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        m_forwards = readEntries(*data);
        sortByName(m_forwards);
    } catch (const DecodeError &error) {
        // All or nothing: one entry that does not read empties the list; the file is kept aside
        // before the first write replaces it.
        qCWarning(lcForwards, "forwards.json couldn't be read: %s", qUtf8Printable(error.detail()));
        m_forwards.clear();
        m_file.markUnreadable();
    }
}

QString ForwardLibrary::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/forwards.json");
}

void ForwardLibrary::setForwards(QList<SavedForward> forwards)
{
    if (forwards == m_forwards)
        return;
    m_forwards = std::move(forwards);
    Q_EMIT forwardsChanged();
}

std::optional<SavedForward> ForwardLibrary::forward(const QUuid &id) const
{
    for (const auto &forward : m_forwards)
        if (forward.id == id)
            return forward;
    return std::nullopt;
}

QList<SavedForward> ForwardLibrary::forwards(const QUuid &serverID) const
{
    QList<SavedForward> out;
    for (const auto &forward : m_forwards)
        if (forward.serverID == serverID)
            out << forward;
    return out;
}

void ForwardLibrary::store(const SavedForward &forward)
{
    // Edited as a copy: setForwards() compares it with m_forwards, and a change made in place
    // would look like none and emit nothing.
    auto forwards = m_forwards;
    const auto found = std::find_if(forwards.begin(), forwards.end(), [&](const SavedForward &f) { return f.id == forward.id; });
    if (found != forwards.end())
        *found = forward;
    else
        forwards << forward;
    sortByName(forwards);
    setForwards(std::move(forwards));
    write();
}

void ForwardLibrary::report(const ForwardChange &change)
{
    if (onChange)
        onChange(change);
}

void ForwardLibrary::put(SavedForward forward)
{
    forward.updatedAt = Clock::current().now();
    store(forward);
    report(ForwardChange{ForwardChange::Kind::saved, forward, forward.id});
}

void ForwardLibrary::remove(const QUuid &id)
{
    auto forwards = m_forwards;
    forwards.removeIf([&](const SavedForward &f) { return f.id == id; });
    setForwards(std::move(forwards));
    write();
    // Only the id is reported; the forward itself is left default-constructed.
    report(ForwardChange{ForwardChange::Kind::removed, {}, id});
}

void ForwardLibrary::applyRemote(const SavedForward &forward)
{
    // An id not stored gives an empty optional, which equals no forward, so a new one passes on to
    // store(). An equal one ends here without a write.
    if (this->forward(forward.id) == forward)
        return;
    store(forward);
}

void ForwardLibrary::applyRemoteRemoval(const QUuid &id)
{
    auto forwards = m_forwards;
    forwards.removeIf([&](const SavedForward &f) { return f.id == id; });
    setForwards(std::move(forwards));
    write();
}

void ForwardLibrary::moveServer(const QUuid &from, const QUuid &to)
{
    // forwards(from) returns a separate list, so put() may replace and re-sort m_forwards during
    // the loop. Each forward moved costs one write and one report.
    for (SavedForward forward : forwards(from)) {
        forward.serverID = to;
        put(forward);
    }
}

void ForwardLibrary::write()
{
    QJsonArray entries;
    for (const auto &forward : std::as_const(m_forwards)) {
        QJsonObject entry;
        json::put(entry, "id", forward.id);
        json::put(entry, "data", forward.toJson());
        entries.append(entry);
    }
    try {
        m_file.write(json::compact(entries));
    } catch (const std::exception &error) {
        qCCritical(lcForwards, "couldn't save the forwards: %s", qUtf8Printable(errorText(error)));
    }
}
