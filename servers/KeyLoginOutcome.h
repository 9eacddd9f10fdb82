#pragma once

// What became of each key in a failed key login, the error that carries it out of the login, and
// how far a running key login has got.

#include "core/Errors.h"
#include "servers/ManagedKey.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The round of key tries a running login is in: first, then more after a while without a result.
enum class TryingKeys { first, more };

struct KeyLoginOutcome {
    QList<ManagedKey> refused;  // the server refused them
    QList<ManagedKey> unusable; // this device could not use them
    QList<ManagedKey> untried;  // not offered before the login ended
    bool passwordRefused = false;
    std::optional<QString> stopped; // why the login ended before all keys were offered
    QList<ManagedKey> elsewhere;    // held only on the user's other devices

    // The outcome of a login the server refused outright: every offered key refused.
    static KeyLoginOutcome allRefused(QList<ManagedKey> offered, bool passwordOffered, QList<ManagedKey> elsewhere);

    // The lines that explain the outcome; this device's key is labelled "This Mac's key".
    QStringList detailLines(const std::optional<QString> &thisDeviceFingerprint) const;

    bool operator==(const KeyLoginOutcome &) const = default;
};

// Thrown by a key login that ends without a session.
class KeysRefused : public UserError {
public:
    explicit KeysRefused(KeyLoginOutcome outcome);
    KeyLoginOutcome outcome;

    bool operator==(const KeysRefused &other) const { return outcome == other.outcome; }
};

// The keys at the given positions of the offered list, in the order of the positions; positions
// past the end are skipped, repeated ones repeat the key.
QList<ManagedKey> keysAtIndexes(const QList<quint32> &positions, const QList<ManagedKey> &keys);
