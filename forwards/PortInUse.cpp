#include "forwards/PortInUse.h"

#include "core/Errors.h"

#include <QCoreApplication>

#include <algorithm>

namespace port_in_use {
constexpr qint64 searchLength = 50;
constexpr qint64 lastPort = 65535;
} // namespace port_in_use

QString PortInUse::message() const
{
    return QCoreApplication::translate("PortInUse", "Port ") + QString::number(port)
        + QCoreApplication::translate("PortInUse", " is in use by ")
        + holder.value_or(QCoreApplication::translate("PortInUse", "another app")) + QLatin1Char('.');
}

std::optional<qint64> PortInUse::portIn(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &core) {
        if (core.kind() == CoreError::Kind::portTaken)
            return qint64(quint16(core.port()));
        if (core.kind() != CoreError::Kind::failed)
            return std::nullopt;
        const QString text = core.text();
        if (!text.startsWith(QLatin1String("Port ")) || !text.contains(QLatin1String(" is already in use on this device")))
            return std::nullopt;
        qsizetype end = 5;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        bool ok = false;
        const qint64 value = text.mid(5, end - 5).toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<qint64> PortInUse::nextFreePort(qint64 taken, const QString &host, const QSet<qint64> &skipping,
                                              const std::function<bool(qint64, const QString &)> &isFree)
{
    using namespace port_in_use;
    if (taken > lastPort - 1)
        return std::nullopt;
    const qint64 last = std::min(taken, lastPort - searchLength) + searchLength;
    for (qint64 candidate = taken + 1; candidate <= last; ++candidate) {
        if (skipping.contains(candidate))
            continue;
        if (isFree(candidate, host))
            return candidate;
    }
    return std::nullopt;
}
