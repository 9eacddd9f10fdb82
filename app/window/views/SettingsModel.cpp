/*
 * Gives QML the Settings pages, the chosen tab and the account badge through a SettingsView made
 * over the shared defaults in componentComplete. The badge takes a path of its own: the sync
 * service drives setNeedsUnlock, which announces the change with badgeChanged.
 */
#include "app/window/views/SettingsModel.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/window/SettingsView.h"
#include "core/Defaults.h"
#include "servers/views/EngineApp.h"

SettingsModel::SettingsModel(QObject *parent) : QObject(parent) {}

SettingsModel::~SettingsModel() = default;

void SettingsModel::componentComplete()
{
    m_view = new SettingsView(Defaults::shared(), this);
    connect(m_view, &SettingsView::tabChanged, this, &SettingsModel::tabChanged);
    Q_EMIT tabChanged();
    // The account tab's badge follows the account's need of its master password.
    if (AppModel *app = EngineApp::of(this)) {
        SyncService *sync = &app->sync();
        const auto follow = [this, sync] { setNeedsUnlock(sync->needsUnlock()); };
        connect(sync, &SyncService::needsUnlockChanged, this, follow);
        // The signal tells of later changes only, so the present state is taken over once by hand.
        follow();
    }
}

void SettingsModel::setNeedsUnlock(bool value)
{
    // An unchanged value ends here, so badgeChanged means a real change.
    if (value == m_needsUnlock)
        return;
    m_needsUnlock = value;
    Q_EMIT badgeChanged();
}

QVariantList SettingsModel::pages() const
{
    QVariantList out;
    for (const auto page : SettingsView::pages())
        out << QVariantMap{{QStringLiteral("raw"), SettingsView::rawValue(page)},
                           {QStringLiteral("title"), SettingsView::title(page)},
                           {QStringLiteral("symbol"), SettingsView::symbol(page)}};
    return out;
}

QString SettingsModel::tab() const
{
    // Until the view exists the tab reads as the account page, and tabIndex falls back the same
    // way.
    return SettingsView::rawValue(m_view ? m_view->tab() : SettingsView::Page::account);
}

void SettingsModel::setTab(const QString &raw)
{
    // An unknown raw value leaves the tab as it is, as does a call before the view exists.
    if (const auto page = SettingsView::fromRaw(raw); page && m_view)
        m_view->setTab(*page);
}

int SettingsModel::tabIndex() const
{
    // Counts in the order of pages(), so the index fits the list QML gets.
    return static_cast<int>(SettingsView::pages().indexOf(m_view ? m_view->tab() : SettingsView::Page::account));
}

QString SettingsModel::accountBadge() const
{
    return SettingsView::accountBadge(m_needsUnlock);
}
