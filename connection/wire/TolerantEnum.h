#pragma once

// The rule of the protocol's string enumerations: a text equal (case-sensitively) to one of the
// type's wire strings reads as that case, any other text as the type's fallback case, and a
// value that is not a text fails. A type takes part by specialising TolerantEnumTraits with its
// cases (value and wire string, in declaration order) and its fallback:
//
//     template <> struct TolerantEnumTraits<SessionStatus> {
//         static constexpr TolerantEnumCase<SessionStatus> cases[] = {{SessionStatus::idle, "idle"}, ...};
//         static constexpr SessionStatus fallback = SessionStatus::unknown;
//     };

#include "connection/wire/DaemonCoders.h"

template <typename E>
struct TolerantEnumCase {
    E value;
    const char *wire;
};

// The wire string of a case.
template <TolerantEnumType E>
QString wireString(E value)
{
    return daemonWrite(value).toString();
}

// The case of a wire string, or the fallback.
template <TolerantEnumType E>
E fromWireString(const QString &text)
{
    for (const auto &entry : TolerantEnumTraits<E>::cases) {
        if (text == QLatin1StringView(entry.wire))
            return entry.value;
    }
    return TolerantEnumTraits<E>::fallback;
}
