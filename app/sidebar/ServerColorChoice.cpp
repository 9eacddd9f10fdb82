/*
 * Maps between palettes and the optional colour text a server stores, where no value means
 * Automatic throughout.
 */
#include "app/sidebar/ServerColorChoice.h"

#include <QCoreApplication>

namespace ServerColorChoice {

QString title(const Choice &choice)
{
    if (!choice)
        return QCoreApplication::translate("ServerColorChoice", "Automatic");
    // A leading '#' marks a custom colour, so "#a1b2c3" is titled "#A1B2C3"; the stored id keeps
    // its case.
    if (choice->id.startsWith(QLatin1Char('#')))
        return choice->id.toUpper();
    return choice->name;
}

bool isSelected(const Choice &choice, const Server &server)
{
    if (!choice)
        return !server.color.has_value();
    return server.color && *server.color == choice->id;
}

QList<ServerLook::Palette> custom(const Server &editing, const QList<Server> &saved)
{
    // The edited server goes first so that its own colour leads the custom list.
    QList<Server> servers{editing};
    servers += saved;
    return ServerLook::palettes(servers);
}

QList<ServerLook::Palette> offered(const Server &editing, const QList<Server> &saved)
{
    return ServerLook::palettes() + custom(editing, saved);
}

std::optional<QString> storedForm(const Choice &choice)
{
    if (!choice)
        return std::nullopt;
    return choice->id;
}

} // namespace ServerColorChoice
