#pragma once

// The rules of choosing a server's colour: the palettes offered (the sixteen named ones, then the
// custom colours the user's servers already have), the title of each, which one is selected, and
// the text a choice stores. No palette stands for "Automatic".

#include "servers/ServerLook.h"

#include <QList>
#include <QString>

#include <optional>

namespace ServerColorChoice {

using Choice = std::optional<ServerLook::Palette>;

// "Automatic"; a custom palette's colour text in upper case; else the palette's name.
QString title(const Choice &choice);
// Automatic when the server has no colour; else the palette whose id equals its colour exactly.
bool isSelected(const Choice &choice, const Server &server);
// The custom colours in use: the edited server's first, then the saved servers' in store order;
// distinct by lower-cased text, at most eight.
QList<ServerLook::Palette> custom(const Server &editing, const QList<Server> &saved);
// The named palettes followed by the custom ones.
QList<ServerLook::Palette> offered(const Server &editing, const QList<Server> &saved);
// What a choice stores in the server's colour: the palette's id, or nothing for Automatic.
std::optional<QString> storedForm(const Choice &choice);

} // namespace ServerColorChoice
