/*
 * Builds the account menu's usage section and the glance rows from the app's usage store and
 * server list. Both lists are made afresh on each read and nothing is cached, so they are as
 * current as the stores at that moment. Store signals are all forwarded to one changed signal,
 * which makes QML read the properties again. Without an app both lists are empty.
 */
#include "app/sidebar/views/AccountUsageMenu.h"

#include "app/model/AppModel.h"
#include "app/sidebar/MenuEntry.h"
#include "core/Clock.h"
#include "servers/ServerStore.h"
#include "usage/PlanChoice.h"
#include "usage/UsageStore.h"
#include "usage/screens/UsageTexts.h"
#include "usage/screens/AccountUsageSection.h"

AccountUsageMenu::AccountUsageMenu(QObject *parent) : QObject(parent) {}

void AccountUsageMenu::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    // The links to the earlier app's stores go before the pointer moves on; left in place, they
    // would keep redrawing this menu for an app it no longer shows.
    for (const auto &c : std::as_const(m_watch))
        disconnect(c);
    m_watch.clear();
    m_app = app;
    if (m_app) {
        UsageStore &usage = m_app->usage();
        m_watch << connect(&usage, &UsageStore::reportsChanged, this, &AccountUsageMenu::changed)
                << connect(&usage, &UsageStore::countedServersChanged, this, &AccountUsageMenu::changed)
                << connect(&usage, &UsageStore::plansChanged, this, &AccountUsageMenu::changed)
                << connect(&usage, &UsageStore::watchedChanged, this, &AccountUsageMenu::changed)
                << connect(&usage, &UsageStore::providerBarsChanged, this, &AccountUsageMenu::changed)
                << connect(&m_app->store(), &ServerStore::serversChanged, this, &AccountUsageMenu::changed);
    }
    Q_EMIT changed();
}

QVariantList AccountUsageMenu::entries() const
{
    if (!m_app)
        return {};
    QList<MenuEntry> out;
    const auto groups = AccountUsageSection::groups(m_app->usage(), m_app->store(), Clock::current().now());
    // One counter runs across all groups, headers included, so that no two entries share an id: a
    // group with two lines takes usageLine0 to usageLine2, and the next header is usageLine3.
    int n = 0;
    const auto line = [&n](const QString &text) {
        MenuEntry e = MenuEntry::button(QStringLiteral("usageLine%1").arg(n++), text, QString());
        e.enabled = false;
        return e;
    };
    for (const auto &group : groups) {
        out << MenuEntry::divider() << line(group.header);
        for (const QString &text : group.lines)
            out << line(text);
    }
    // Each group brings the divider above it, so only the end needs one more. With no groups the
    // list stays empty instead of holding a lone divider.
    if (!out.isEmpty())
        out << MenuEntry::divider();
    return MenuEntry::toVariant(out);
}

QVariantList AccountUsageMenu::glance() const
{
    if (!m_app)
        return {};
    const UsageStore &usage = m_app->usage();
    QVariantList out;
    // A row without a used share still carries every key, with bar false, share 0 and an empty
    // fill, so a view can read them all without testing for missing ones.
    const auto row = [](const QString &title, const QString &label, std::optional<double> used) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("bar"), used.has_value()},
                           {QStringLiteral("share"), used ? UsageTexts::barShare(*used) : 0.0},
                           {QStringLiteral("fill"), used ? UsageTexts::barFill(*used) : QString()}};
    };
    for (const PlanChoice::Bar &bar : PlanChoice::bars(usage.plans(), usage.watched()))
        out << row(bar.service, bar.label, bar.window.usedPercent);
    for (const ProviderBar &bar : usage.providerBars())
        out << row(bar.title, bar.label, bar.usedPercent);
    return out;
}
