#pragma once

// ComposerSlashMenu: the slash-command menu of one composer: which commands match the text, the
// highlighted row, and whether the person closed the menu.

#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

class ComposerBar;

class ComposerSlashMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(int slashIndex READ slashIndex WRITE setSlashIndex NOTIFY slashIndexChanged)
    Q_PROPERTY(bool slashDismissed READ slashDismissed WRITE setSlashDismissed NOTIFY slashDismissedChanged)
    Q_PROPERTY(QVariantList slashRows READ slashRows NOTIFY shownChanged)
    Q_PROPERTY(int highlightedRow READ highlightedRow NOTIFY shownChanged)

public:
    explicit ComposerSlashMenu(ComposerBar &bar);

    int slashIndex() const { return m_slashIndex; }
    void setSlashIndex(int value);
    bool slashDismissed() const { return m_slashDismissed; }
    void setSlashDismissed(bool value);

    QList<SlashCommand> slashMatches() const;
    std::optional<SlashCommand> highlightedSlashCommand() const;
    QVariantList slashRows() const;
    int highlightedRow() const;
    // The text was edited: the highlight goes back to the first row, and text that no longer
    // starts with "/" opens the menu again for the next slash.
    void textEdited(const QString &newText);

Q_SIGNALS:
    void slashIndexChanged();
    void slashDismissedChanged();
    // What the menu shows may have changed (the bar says when).
    void shownChanged();

private:
    ComposerBar &m_bar;
    int m_slashIndex = 0;
    bool m_slashDismissed = false;
};
