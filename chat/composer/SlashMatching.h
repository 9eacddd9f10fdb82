#pragma once

// Which of a chat's slash commands match the composer's text, and how the menu's keys move.

#include "chat/composer/ComposerKey.h"
#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>

#include <optional>

class SlashMatching {
public:
    // The menu's rows: commands whose name starts with the text after the slash, then those that
    // contain it, each in the chat's order, case ignored. Empty when the text does not start with
    // "/", holds any white space, or the menu was dismissed.
    static QList<SlashCommand> matches(const QString &text, bool dismissed, const QList<SlashCommand> &commands);
    // The row shown highlighted for a kept index: min(count − 1, index); none for an empty list.
    static std::optional<int> highlighted(int index, qsizetype count);

    // What a key does to the menu.
    struct KeyResult {
        bool used = false;
        int slashIndex = 0;
        bool dismiss = false;
        // The command that Tab picks.
        std::optional<QString> pick;
        bool operator==(const KeyResult &) const = default;
    };
    static KeyResult handleKey(ComposerKey key, int slashIndex, const QList<SlashCommand> &rows);
};
