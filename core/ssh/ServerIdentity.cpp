/*
 * Turns an identity kind into a fixed, untranslated name spelled like its enumerator, so
 * Kind::raspberryPi gives "raspberryPi".
 */
#include "core/ssh/ServerIdentity.h"

QString serverIdentityKindName(ServerIdentity::Kind kind)
{
    // There is no default label, so compilers that check enum switches can warn when a new kind
    // has no case here.
    switch (kind) {
    case ServerIdentity::Kind::mac:
        return QStringLiteral("mac");
    case ServerIdentity::Kind::linux:
        return QStringLiteral("linux");
    case ServerIdentity::Kind::virtualMachine:
        return QStringLiteral("virtualMachine");
    case ServerIdentity::Kind::container:
        return QStringLiteral("container");
    case ServerIdentity::Kind::raspberryPi:
        return QStringLiteral("raspberryPi");
    case ServerIdentity::Kind::nas:
        return QStringLiteral("nas");
    case ServerIdentity::Kind::router:
        return QStringLiteral("router");
    case ServerIdentity::Kind::bsd:
        return QStringLiteral("bsd");
    case ServerIdentity::Kind::windows:
        return QStringLiteral("windows");
    case ServerIdentity::Kind::other:
        return QStringLiteral("other");
    }
    // Reached only by a value that matches no case, such as one cast from an integer; the result
    // is then still a usable name.
    return QStringLiteral("other");
}
