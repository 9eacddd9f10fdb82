#pragma once

// The keys a server took for a login moments ago, by server and login: the next login there with
// such a key signs at once instead of first asking whether the server would take it, which saves
// one round trip of the link. A key the server refuses after all is refused as it would have been
// when asked. Main thread; times are the app clock's.

#include <QString>

namespace accepted_keys {
// How long a key counts as taken.
inline constexpr int keepSeconds = 300;

// `place` names the server and login: see `placeOf`. The server's host key is checked before any
// key is offered, as on every login.
QString placeOf(const QString &host, quint16 port, const QString &user);
void note(const QString &place, const QString &publicLine);
bool recently(const QString &place, const QString &publicLine);
} // namespace accepted_keys
