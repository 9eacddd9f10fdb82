/*
 * Maps each kind of refusal to its fixed word, with "failed" also covering a value outside the
 * enum.
 */
#include "browser/AgentRefusal.h"

QString AgentRefusal::wireName(Kind kind)
{
    switch (kind) {
    case Kind::notHere:
        return QStringLiteral("not_here");
    case Kind::off:
        return QStringLiteral("off");
    case Kind::denied:
        return QStringLiteral("denied");
    case Kind::stopped:
        return QStringLiteral("stopped");
    case Kind::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}
