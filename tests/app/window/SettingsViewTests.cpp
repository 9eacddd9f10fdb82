// The Settings window's pages and the page it shows.

#include "app/window/SettingsView.h"
#include "core/Defaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the settings pages as strings and as a shared choice. A page goes out through its raw
// value and comes back through the reverse lookup. The page shown is kept under one settings key,
// so views over the same store stay together through that key alone and never need to know of each
// other.
TEST(SettingsView, EightPagesInTabOrderReadBackOnlyFromTheirExactRawValues)
{
    QStringList raws;
    for (const auto page : SettingsView::pages()) {
        raws << SettingsView::rawValue(page);
        EXPECT_EQ(SettingsView::fromRaw(SettingsView::rawValue(page)), page);
    }
    // The list is compared in order, so moving a page fails here just as renaming one does.
    EXPECT_EQ(
        raws,
        (QStringList{"account", "apiKeys", "passwords", "snippets", "schedules", "connections", "browserAccess", "device"}));
    EXPECT_EQ(SettingsView::title(SettingsView::Page::browserAccess), QStringLiteral("Browser"));
    EXPECT_EQ(SettingsView::symbol(SettingsView::Page::device), QStringLiteral("laptopcomputer"));
    // Wrong case and a trailing space both miss: the lookup neither folds nor trims.
    for (const char *other : {"Account", "general", "", "device "})
        EXPECT_FALSE(SettingsView::fromRaw(QString::fromLatin1(other)).has_value()) << other;
    EXPECT_EQ(SettingsView::accountBadge(true), QStringLiteral("!"));
    EXPECT_EQ(SettingsView::accountBadge(false), QString());
}

TEST(SettingsView, OpensOnTheStoredPageFollowsWritesAndKeepsAnOlderNameUntilAPageIsChosen)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    SettingsView first(defaults);
    EXPECT_EQ(first.tab(), SettingsView::Page::account); // first launch

    defaults.setString(QStringLiteral("settings.tab"), QStringLiteral("general"));
    SettingsView view(defaults);
    EXPECT_EQ(view.tab(), SettingsView::Page::account);
    // Falling back to the account page only affects what is shown; the unknown name stays stored.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("settings.tab")), QStringLiteral("general"));

    // Another part of the app opens the window on a page: the open window follows.
    QSignalSpy changed(&view, &SettingsView::tabChanged);
    defaults.setString(QStringLiteral("settings.tab"), QStringLiteral("device"));
    EXPECT_EQ(view.tab(), SettingsView::Page::device);
    EXPECT_EQ(changed.count(), 1);
    view.setTab(SettingsView::Page::snippets);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("settings.tab")), QStringLiteral("snippets"));
    // Nothing touched this view directly: it followed the other one's write.
    EXPECT_EQ(first.tab(), SettingsView::Page::snippets);
}

} // namespace
