/*
 * Filters a chat's slash commands by the typed text and turns menu keys into a result for the
 * caller to apply. Nothing is kept here: the caller holds the index and passes it back in.
 */
#include "chat/composer/SlashMatching.h"

QList<SlashCommand> SlashMatching::matches(const QString &text, bool dismissed, const QList<SlashCommand> &commands)
{
    if (!text.startsWith(u'/') || dismissed)
        return {};
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return {};
    // A lone "/" gives an empty query, which each name starts with, so the whole list is shown.
    const QString query = text.mid(1).toLower();
    QList<SlashCommand> starting;
    QList<SlashCommand> containing;
    for (const auto &command : commands) {
        const QString name = command.name.toLower();
        if (name.startsWith(query))
            starting.append(command);
        else if (name.contains(query))
            containing.append(command);
    }
    return starting + containing;
}

std::optional<int> SlashMatching::highlighted(int index, qsizetype count)
{
    if (count <= 0)
        return std::nullopt;
    // A kept index can outlive a shrinking list: index 5 with 3 rows gives row 2.
    return std::min(int(count) - 1, std::max(index, 0));
}

SlashMatching::KeyResult SlashMatching::handleKey(ComposerKey key, int slashIndex, const QList<SlashCommand> &rows)
{
    const int n = int(rows.size());
    KeyResult result{false, slashIndex, false, std::nullopt};
    // Without rows the key is left unused.
    if (n == 0)
        return result;
    const int h = *highlighted(slashIndex, n);
    switch (key) {
    case ComposerKey::up:
        // Adding n - 1 steps back without going negative: from row 0 of 3, (0 + 2) % 3 is 2, the
        // last row.
        result.slashIndex = (h + n - 1) % n;
        result.used = true;
        break;
    case ComposerKey::down:
        result.slashIndex = (h + 1) % n;
        result.used = true;
        break;
    case ComposerKey::tab:
        result.pick = rows.at(h).name;
        result.slashIndex = 0;
        result.used = true;
        break;
    case ComposerKey::escape:
        result.dismiss = true;
        result.used = true;
        break;
    }
    return result;
}
