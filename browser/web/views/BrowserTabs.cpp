/*
 * Keeps one live tab for each open web entry, keyed by the entry's id, and decides what becomes of
 * a file that a page starts to save. A tab is made when its entry is first asked for and belongs
 * to this object until close() or the destructor. A download is sorted by who last acted in its
 * tab: the person's is listed at once, the agent's runs hidden until the permission hook answers,
 * and the rest are cancelled. Two further calls walk over the tabs, to stop those on a turned-off
 * forward and to reload those on a cleared site.
 */
#include "browser/web/views/BrowserTabs.h"

#include "browser/BrowserAddress.h"
#include "browser/BrowserItemStore.h"
#include "browser/DownloadNames.h"
#include "browser/SiteNames.h"
#include "browser/web/views/WebDownloads.h"
#include "core/TaskHandle.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QWebEngineDownloadRequest>

namespace {
// The name a link with a download attribute gives the file at `address`.
QString downloadLinkScript()
{
    // a.href reads as the resolved, absolute address, so a link written relatively still compares
    // equal. A bare download attribute gives an empty string, which takeDownload() passes over
    // like null.
    return QStringLiteral("const link = [...document.querySelectorAll('a[download]')].find(a => a.href === address);\n"
                          "return link ? link.getAttribute('download') : null;");
}
QJsonObject addressArgument(const QUrl &address)
{
    // Fully encoded, the form a link's href has in the page; otherwise the script's plain string
    // comparison could miss it.
    return QJsonObject{{QStringLiteral("address"), address.toString(QUrl::FullyEncoded)}};
}
} // namespace

BrowserTabs::BrowserTabs(WebTabContext context, WebDownloads *downloads, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_downloads(downloads)
{}

BrowserTabs::~BrowserTabs()
{
    // The tabs are made without a parent, so this map is what owns them. Those already closed have
    // left it and are not deleted twice.
    qDeleteAll(m_tabs);
}

QString BrowserTabs::forwardOffText()
{
    return QCoreApplication::translate("BrowserTabs",
                                       "Vantle's forward for this page was turned off. Reload to forward it again.");
}

WebTab *BrowserTabs::tab(const BrowserItem &item)
{
    // Tested before the lookup, so a tab that exists is not handed out either once the entries are
    // gone.
    if (!m_context.items || !item.kind.isWeb())
        return nullptr;
    if (WebTab *existing = m_tabs.value(item.id))
        return existing;
    auto *made = new WebTab(item, m_context);
    m_tabs.insert(item.id, made);
    return made;
}

WebTab *BrowserTabs::tab(const QUuid &itemID) const
{
    return m_tabs.value(itemID);
}

WebTab *BrowserTabs::tabOfView(const QObject *view) const
{
    // The test of `view` keeps a null argument from matching a tab that has no view.
    for (WebTab *t : m_tabs)
        if (view && t->view() == view)
            return t;
    return nullptr;
}

void BrowserTabs::close(const QUuid &itemID)
{
    // Taken out of the map first, so nothing that stop() sets off can still find the tab here. The
    // deletion waits for the event loop, as the call may come from the tab's own code.
    WebTab *closing = m_tabs.take(itemID);
    if (!closing)
        return;
    closing->stop();
    closing->deleteLater();
}

void BrowserTabs::forwardTurnedOff(const QUuid &serverID, int port)
{
    for (WebTab *t : std::as_const(m_tabs)) {
        // Server and port must both agree, so another forward of the same server goes on. A tab
        // without a route is passed over.
        if (t->serverID() != serverID || !t->route())
            continue;
        const auto local = browser::localPort(t->route()->address);
        if (!local || int(*local) != port)
            continue;
        t->stop();
        t->setForwardOff(true);
        t->setProblem(forwardOffText());
    }
}

void BrowserTabs::reloadTabs(const QString &site)
{
    const auto name = browser::websiteName(QUrl(QStringLiteral("https://") + site));
    if (!name)
        return;
    for (WebTab *t : std::as_const(m_tabs)) {
        const auto page = t->pageURL();
        if (!page)
            continue;
        QString host = page->host(QUrl::FullyDecoded).toLower();
        if (host.startsWith(QLatin1Char('.')))
            host.remove(0, 1);
        if (host.isEmpty() || (host != *name && !host.endsWith(QLatin1Char('.') + *name)))
            continue;
        t->setProblem(std::nullopt);
        t->reload();
    }
}

void BrowserTabs::takeDownload(WebTab *tab, QWebEngineDownloadRequest *request, const QDateTime &requestedAt)
{
    if (!tab || !request || !m_context.items) {
        if (request)
            request->cancel();
        return;
    }
    const QUuid itemID = tab->itemID();
    const bool acting = m_context.agent.acting && m_context.agent.acting(itemID);
    const auto lastAct = m_context.agent.lastDriven ? m_context.agent.lastDriven(itemID) : std::nullopt;
    const auto used = tab->personUsedAt();
    // An agent acting now outweighs the rest. Otherwise its last act must be under 60 s old and
    // later than the person's last use. If the agent acted 40 s before the request, the download
    // is the agent's; if the person also used the tab 5 s before it, it is the person's.
    const bool agents = acting || (lastAct && lastAct->msecsTo(requestedAt) < 60'000 && (!used || *used < *lastAct));
    const bool persons = !agents && used && used->msecsTo(requestedAt) < 10'000;
    if (!agents && !persons) {
        // Nobody asked for it: a page saving files on its own is not let through.
        request->cancel();
        return;
    }
    // Taken before the name and the permission are known, so the bytes already flow into the part
    // file while the task below waits.
    PageDownload *download = m_downloads->take(request, itemID, std::nullopt, persons);

    // The tab, the download and the list may each go while the task waits, hence the weak pointers
    // and the new test after each wait.
    QPointer<WebTab> weakTab(tab);
    QPointer<PageDownload> weakDownload(download);
    QPointer<WebDownloads> downloads(m_downloads);
    const QUrl address = request->url();
    const auto allows = m_context.agent.allowsDownload;
    startTask("naming a web download", [=](TaskHandle) -> QCoro::Task<void> {
        // A link with a download attribute names the file after it.
        if (weakTab) {
            const auto named = co_await weakTab->runScript(downloadLinkScript(), addressArgument(address));
            if (downloads && weakDownload && named && named->isString() && !named->toString().isEmpty())
                downloads->setNamed(weakDownload, named->toString());
        }
        // The person's download is listed already and needs no permission.
        if (persons || !downloads || !weakDownload)
            co_return;
        const auto entry = weakTab ? weakTab->item() : std::nullopt;
        bool allowed = false;
        // With the tab, its entry or the hook gone, `allowed` stays false and the download is
        // dropped.
        if (entry && allows)
            allowed = co_await allows(weakDownload->name(), address, *entry);
        if (!downloads || !weakDownload)
            co_return;
        if (allowed)
            downloads->show(weakDownload);
        else
            downloads->drop(weakDownload);
    });
}
