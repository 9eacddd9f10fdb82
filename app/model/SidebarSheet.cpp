/*
 * Builds the text that tells one sheet from another, from its kind, its server and, for a key
 * copy, the key.
 */
#include "app/model/SidebarSheet.h"

#include "core/Json.h"

QString SidebarSheet::id() const
{
    const char *word = "";
    // There is no default case, so compilers that check enum switches can point out a newly added
    // kind.
    switch (kind) {
    case Kind::setUp:
        word = "setup";
        break;
    case Kind::logIn:
        word = "login";
        break;
    case Kind::renameServer:
        word = "rename";
        break;
    case Kind::editConnection:
        word = "edit";
        break;
    case Kind::checkIdentity:
        word = "identity";
        break;
    case Kind::icon:
        word = "icon";
        break;
    case Kind::color:
        word = "color";
        break;
    case Kind::tunnelNotice:
        word = "tunnel-notice";
        break;
    case Kind::copyKey:
        word = "copy-key";
        break;
    }
    QString text = QString::fromLatin1(word) + QLatin1Char('-') + uuidText(server.id);
    // A copyKey sheet without a key ends at the UUID.
    if (kind == Kind::copyKey && key)
        text += QLatin1Char('-') + key->fingerprint;
    return text;
}
