/*
 * Works out the slash-command rows afresh from the composer's text, the dismissed flag and the
 * session's commands at each call, so no row list is kept that could go stale. The stored state is
 * the wished row and the dismissed flag; their setters ignore an unchanged value, otherwise signal
 * and then refresh the bar. Readers pass the wished row through SlashMatching together with the
 * current row count before using it.
 */
#include "chat/composer/ComposerSlashMenu.h"

#include "chat/composer/ComposerBar.h"
#include "chat/composer/SlashMatching.h"
#include "chat/session/SessionModel.h"

#include <QVariantMap>

ComposerSlashMenu::ComposerSlashMenu(ComposerBar &bar) : QObject(&bar), m_bar(bar) {}

void ComposerSlashMenu::setSlashIndex(int value)
{
    // Negative rows become 0. There is no upper bound here, because the row count changes with the
    // text.
    value = std::max(value, 0);
    if (m_slashIndex == value)
        return;
    m_slashIndex = value;
    Q_EMIT slashIndexChanged();
    m_bar.refresh();
}

void ComposerSlashMenu::setSlashDismissed(bool value)
{
    if (m_slashDismissed == value)
        return;
    m_slashDismissed = value;
    Q_EMIT slashDismissedChanged();
    m_bar.refresh();
}

QList<SlashCommand> ComposerSlashMenu::slashMatches() const
{
    const SessionModel *model = m_bar.model();
    if (!model)
        return {};
    return SlashMatching::matches(m_bar.text(), m_slashDismissed, model->commands());
}

std::optional<SlashCommand> ComposerSlashMenu::highlightedSlashCommand() const
{
    const auto rows = slashMatches();
    const auto row = SlashMatching::highlighted(m_slashIndex, rows.size());
    if (!row)
        return std::nullopt;
    return rows.at(*row);
}

QVariantList ComposerSlashMenu::slashRows() const
{
    QVariantList rows;
    for (const auto &command : slashMatches()) {
        rows.append(QVariantMap{{"name", command.name},
                                {"title", QStringLiteral("/") + command.name},
                                {"hint", command.input ? command.input->hint.value_or(QString()) : QString()},
                                {"description", command.description.value_or(QString())}});
    }
    return rows;
}

int ComposerSlashMenu::highlightedRow() const
{
    // -1 tells the view that no row is highlighted.
    return SlashMatching::highlighted(m_slashIndex, slashMatches().size()).value_or(-1);
}

void ComposerSlashMenu::textEdited(const QString &newText)
{
    setSlashIndex(0);
    // A closed menu stays closed while the text still starts with a slash: dismissed at "/mo", it
    // does not come back at "/mod".
    if (!newText.startsWith(u'/'))
        setSlashDismissed(false);
}
