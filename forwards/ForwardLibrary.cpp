#include "forwards/ForwardLibrary.h"

#include "core/AppPaths.h"
#include "core/Json.h"
#include "core/Log.h"

ForwardLibrary::ForwardLibrary(QString url, QObject *parent) : QObject(parent), m_file(std::move(url))
{
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        m_forwards = json::readList<SavedForward>(json::parse(*data), "forwards");
    } catch (const DecodeError &) {
        // All or nothing: the list starts empty and the file is kept aside before it is replaced.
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

QList<SavedForward> ForwardLibrary::forwards(const QUuid &serverID) const
{
    QList<SavedForward> out;
    for (const auto &forward : m_forwards)
        if (forward.serverID == serverID)
            out << forward;
    return out;
}

void ForwardLibrary::save(const SavedForward &forward)
{
    auto forwards = m_forwards;
    bool replaced = false;
    for (auto &kept : forwards) {
        if (kept.id == forward.id) {
            kept = forward;
            replaced = true;
        }
    }
    if (!replaced)
        forwards << forward;
    setForwards(std::move(forwards));
    write();
    if (onChange)
        onChange(ForwardChange{ForwardChange::Kind::saved, forward, forward.id});
}

void ForwardLibrary::remove(const QUuid &id)
{
    auto forwards = m_forwards;
    if (forwards.removeIf([&](const SavedForward &f) { return f.id == id; }) == 0)
        return;
    setForwards(std::move(forwards));
    write();
    if (onChange)
        onChange(ForwardChange{ForwardChange::Kind::removed, {}, id});
}

void ForwardLibrary::moveServer(const QUuid &from, const QUuid &to)
{
    auto forwards = m_forwards;
    QList<SavedForward> moved;
    for (auto &forward : forwards)
        if (forward.serverID == from) {
            forward.serverID = to;
            moved << forward;
        }
    if (moved.isEmpty())
        return;
    setForwards(std::move(forwards));
    write();
    if (onChange)
        for (const auto &forward : moved)
            onChange(ForwardChange{ForwardChange::Kind::saved, forward, forward.id});
}

void ForwardLibrary::write()
{
    try {
        m_file.write(json::compact(json::writeList(m_forwards)));
    } catch (const std::exception &error) {
        qCCritical(lcForwards, "couldn't save the forwards: %s", qUtf8Printable(errorText(error)));
    }
}
