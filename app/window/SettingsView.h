#pragma once

// The Settings window's pages: their order, stored texts, tab titles and symbols; the page shown,
// kept in the settings under "settings.tab" and shared by everything that opens the window on a
// page; and the account tab's badge.

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Defaults;

class SettingsView : public QObject {
    Q_OBJECT
public:
    enum class Page { account, apiKeys, passwords, snippets, schedules, connections, browserAccess, device };
    Q_ENUM(Page)

    static constexpr const char *tabKey = "settings.tab";
    // The fixed size of the window's content, in points.
    static constexpr int width = 640;
    static constexpr int height = 520;

    static const QList<Page> &pages();
    static QString rawValue(Page page);
    // Exactly one of the eight raw values, else none.
    static std::optional<Page> fromRaw(const QString &raw);
    static QString title(Page page);
    static QString symbol(Page page);
    // What the account tab's badge shows: "!" while the account waits for its master password.
    static QString accountBadge(bool needsUnlock);

    explicit SettingsView(Defaults &defaults, QObject *parent = nullptr);

    // The page shown: the stored one, else the account page. Follows writes from anywhere.
    Page tab() const { return m_tab; }
    // Writes the page's raw value at once.
    void setTab(Page page);

Q_SIGNALS:
    void tabChanged();

private:
    void read();

    Defaults &m_defaults;
    Page m_tab = Page::account;
};
