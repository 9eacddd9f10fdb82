#pragma once

// The rules of choosing a server's icon: the symbols and the logos offered, in their fixed order,
// each with its title and the text it stores ("logo:" and the name for a logo, the symbol's name
// for a symbol, nothing for Automatic), and which one is selected.

#include "servers/ServerLook.h"

#include <QList>
#include <QString>

#include <optional>

namespace ServerIconChoice {

struct Choice {
    // None stands for Automatic.
    std::optional<ServerLook::Glyph> glyph;
    QString title;

    // The text the choice stores in the server's icon; nothing for Automatic.
    std::optional<QString> storedForm() const;
    bool operator==(const Choice &) const = default;
};

Choice automatic();
// The seventeen symbols, each titled by its own name.
const QList<Choice> &symbols();
// The thirty-one marks of systems, devices and providers ("Apple" is a symbol, the rest logos).
const QList<Choice> &logos();
// Automatic when the server has no icon; else the choice whose stored form equals it exactly.
bool isSelected(const Choice &choice, const Server &server);
// "Automatic: what <name> is".
QString automaticCaption(const Server &server);

} // namespace ServerIconChoice
