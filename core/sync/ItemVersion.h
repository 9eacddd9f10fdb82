#pragma once

// Which write of an item a sealed body is: a Lamport counter the writing device sets (one above
// every counter it has seen) and the writer's device id. Versions order every write of an item;
// the higher one wins and equal counters are settled by the device id, so all devices that see
// the same writes keep the same one.

#include <QString>

#include <compare>

struct ItemVersion {
    qint64 clock = 0;
    QString device;

    // No version: an item of the earlier format, which carries none.
    bool isNone() const { return clock == 0 && device.isEmpty(); }

    // The version a body of the earlier format is sealed again with, by whichever device does it:
    // below every write a device makes (their counters start above it), so however old the
    // earlier body a device was handed, sealing it again never wins over a write the account
    // holds. Two devices that seal one item again give it the same version: where the bodies
    // differ, the one a device took first stays and the other is refused, never applied.
    static ItemVersion resealed() { return {1, QStringLiteral("-earlier")}; }

    std::strong_ordering operator<=>(const ItemVersion &other) const
    {
        if (auto order = clock <=> other.clock; order != 0)
            return order;
        const int text = QString::compare(device, other.device, Qt::CaseSensitive);
        return text < 0 ? std::strong_ordering::less : (text > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    bool operator==(const ItemVersion &) const = default;
};
