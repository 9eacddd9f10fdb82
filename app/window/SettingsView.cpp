/*
 * Keeps the chosen settings page as text in Defaults and mirrors it in m_tab, beside a fixed table
 * with the stored text, title and symbol of the pages. A choice goes in a loop: setTab() writes
 * the text, then read() parses it back, updates m_tab and emits tabChanged() if the page differs.
 * A write to the same key from elsewhere enters at read() through Defaults::changed, so both
 * routes end in the same state.
 */
#include "app/window/SettingsView.h"

#include "core/Defaults.h"

#include <QCoreApplication>

namespace {
struct PageInfo {
    SettingsView::Page page;
    const char *raw;
    const char *title;
    const char *symbol;
};

// Rows must stand in the order of the Page enum, since info() uses the enum's number as the index:
// passwords is 2 and takes the third row. A page added to the enum alone would be read past the
// end.
const PageInfo infos[] = {
    {SettingsView::Page::account, "account", QT_TRANSLATE_NOOP("SettingsView", "Account"), "person.crop.circle"},
    {SettingsView::Page::apiKeys, "apiKeys", QT_TRANSLATE_NOOP("SettingsView", "API Keys"), "key"},
    {SettingsView::Page::passwords, "passwords", QT_TRANSLATE_NOOP("SettingsView", "Passwords"), "lock"},
    {SettingsView::Page::snippets, "snippets", QT_TRANSLATE_NOOP("SettingsView", "Snippets"), "curlybraces"},
    {SettingsView::Page::schedules, "schedules", QT_TRANSLATE_NOOP("SettingsView", "Schedules"), "calendar"},
    {SettingsView::Page::connections, "connections", QT_TRANSLATE_NOOP("SettingsView", "Connections"), "link"},
    {SettingsView::Page::browserAccess, "browserAccess", QT_TRANSLATE_NOOP("SettingsView", "Browser"), "globe"},
    {SettingsView::Page::device, "device", QT_TRANSLATE_NOOP("SettingsView", "Device Settings"), "laptopcomputer"},
};

const PageInfo &info(SettingsView::Page page)
{
    return infos[static_cast<int>(page)];
}
} // namespace

const QList<SettingsView::Page> &SettingsView::pages()
{
    static const QList<Page> all{Page::account,   Page::apiKeys,     Page::passwords,     Page::snippets,
                                 Page::schedules, Page::connections, Page::browserAccess, Page::device};
    return all;
}

QString SettingsView::rawValue(Page page)
{
    return QString::fromLatin1(info(page).raw);
}

std::optional<SettingsView::Page> SettingsView::fromRaw(const QString &raw)
{
    // The comparison is exact and case-sensitive, so "apikeys" finds nothing.
    for (const auto &i : infos)
        if (raw == QLatin1String(i.raw))
            return i.page;
    return std::nullopt;
}

QString SettingsView::title(Page page)
{
    return QCoreApplication::translate("SettingsView", info(page).title);
}

QString SettingsView::symbol(Page page)
{
    return QString::fromLatin1(info(page).symbol);
}

QString SettingsView::accountBadge(bool needsUnlock)
{
    return needsUnlock ? QStringLiteral("!") : QString();
}

SettingsView::SettingsView(Defaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    // Runs before anyone can connect to tabChanged(), so a listener takes the starting page from
    // tab().
    read();
    connect(&defaults, &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(tabKey))
            read();
    });
}

void SettingsView::setTab(Page page)
{
    // The stored text is written even when the page shows already: a text that named no page is
    // replaced only once a page is chosen.
    m_defaults.setString(QString::fromLatin1(tabKey), rawValue(page));
    read();
}

void SettingsView::read()
{
    // A missing key and a text that names no page both end at the account page; the stored text
    // itself is left as it is.
    const Page page = fromRaw(m_defaults.stringValue(QString::fromLatin1(tabKey)).value_or(QString())).value_or(Page::account);
    if (page == m_tab)
        return;
    m_tab = page;
    Q_EMIT tabChanged();
}
