#pragma once

// How an item's body is sealed with the account key. The sealed text holds the body (or, for a
// deletion, a tombstone) together with the version of the write, and is bound to the item's kind
// and id: the service cannot move a body to another item, bring back an older write, or delete an
// item, because each of these needs a sealed text only a device with the account key can make.
//
// Bodies of the earlier format (the body alone, without a version) still open, marked as such,
// so that a device can read them once and seal them again in this format.

#include "core/sync/ItemVersion.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ItemSeal {

// The format of sealed item bodies; the earlier one, without versions, is 1.
constexpr int format = 2;

struct Opened {
    // The body's JSON text; none for a tombstone (the item was deleted).
    std::optional<QByteArray> body;
    ItemVersion version;
    // Sealed in the earlier format: no version, never a tombstone.
    bool earlierFormat = false;
    // The sealed plaintext, to seal again under another key without changing anything in it.
    QByteArray plain;
};

// The sealed text of one write: `body` none for a tombstone.
QByteArray seal(const QByteArray &key, const QString &kind, const QString &id, const std::optional<QByteArray> &body,
                const ItemVersion &version);
// The same plaintext sealed again (under a new account key).
QByteArray sealAgain(const QByteArray &key, const QString &kind, const QString &id, const Opened &opened);
// None when the text was not sealed with this key for this item, or its plaintext is malformed.
std::optional<Opened> open(const QByteArray &key, const QByteArray &sealed, const QString &kind, const QString &id);

} // namespace ItemSeal
