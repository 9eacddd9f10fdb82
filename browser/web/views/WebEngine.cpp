/*
 * Wires the web side of the app together and passes calls on to it. The constructor makes the
 * profile and the downloads list first, fills a context with hooks into the app model, then builds
 * the tabs; a download the profile reports goes to the tabs along with the tab of its view. Views
 * get a tab through tabFor, which also queues its start, while the agent goes through agentTab,
 * which hands out a lasting adapter. When the store's entries change, closeGoneTabs closes the
 * tabs left without one.
 */
#include "browser/web/views/WebEngine.h"

#include "app/model/AppBrowserHost.h"
#include "app/model/AppModel.h"
#include "app/model/BrowserRouteSources.h"
#include "app/model/OpeningsSync.h"
#include "browser/BrowserDiagnostics.h"
#include "browser/BrowserItemStore.h"
#include "browser/web/views/AgentTabHooks.h"
#include "browser/web/views/BrowserTabs.h"
#include "browser/web/views/WebAgentTab.h"
#include "browser/web/views/WebDownloads.h"
#include "browser/web/views/WebProfile.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"
#include "servers/views/EngineApp.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QWebEngineDownloadRequest>

WebEngine::WebEngine(AppModel *app, QQmlEngine *engine, QObject *parent) : QObject(parent), m_app(app)
{
    m_profile = new WebProfile(Defaults::shared(), AppPaths::appSupport() + QStringLiteral("/Web"), this);
    m_downloads = new WebDownloads(this);
    WebTabContext context;
    context.engine = engine;
    context.profile = m_profile;
    context.diagnostics = &BrowserDiagnostics::shared();
    if (app) {
        context.items = &app->browserItems();
        context.sources = browserRouteSources(*app);
        // Held weakly because the page report runs as a task, which may run after the app model is
        // gone; the report is then skipped.
        QPointer<AppModel> weakApp(app);
        context.pageLoaded = [weakApp](const QUuid &itemID, const QUrl &address, const std::optional<QString> &title) {
            startTask("telling the server of a page", [weakApp, itemID, address, title](TaskHandle) -> QCoro::Task<void> {
                if (weakApp)
                    co_await weakApp->openingsSync().updatePage(itemID, address, title);
            });
        };
        context.agent = agentTabHooks(&app->browserAgent());
        connect(&app->browserItems(), &BrowserItemStore::itemsChanged, this, &WebEngine::closeGoneTabs);
    }
    // The tabs are a member, not a child object, so they are destroyed before the profile and the
    // downloads list, which go later with the QObject base.
    m_tabs = std::make_unique<BrowserTabs>(context, m_downloads);
    m_appAlive = app;
    if (app)
        app->browserHost().setTabSource([this](const BrowserItem &item) -> AgentTab * { return agentTab(item); });
    connect(m_profile, &WebProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *request, QObject *view) {
        m_tabs->takeDownload(m_tabs->tabOfView(view), request, Clock::current().now().toQDateTime());
    });
}

WebEngine::~WebEngine()
{
    // The tab source captures this object, so it must be taken out here, unless the app model went
    // first and the pointer is already null.
    if (m_appAlive)
        m_appAlive->browserHost().setTabSource(nullptr);
}

AgentTab *WebEngine::agentTab(const BrowserItem &item)
{
    WebTab *tab = m_tabs->tab(item);
    if (!tab)
        return nullptr;
    // A first request for an entry inserts an empty slot, filled just below; an entry without a
    // tab has returned already and leaves none.
    auto &adapter = m_agentTabs[item.id];
    if (!adapter)
        adapter = std::make_shared<WebAgentTab>(tab);
    // A tab made again for the same entry (after it closed) takes the place of the old one.
    adapter->setTab(tab);
    return adapter.get();
}

void WebEngine::clearAllWebsiteData()
{
    m_profile->clearAllWebsiteData();
}

void WebEngine::clearSiteData(const QString &host)
{
    m_profile->clearSiteData(host);
    m_tabs->reloadTabs(host);
}

void WebEngine::forwardTurnedOff(const QUuid &serverID, int port)
{
    m_tabs->forwardTurnedOff(serverID, port);
}

WebEngine *WebEngine::create(QQmlEngine *engine, QJSEngine *)
{
    return new WebEngine(EngineApp::of(engine), engine);
}

WebTab *WebEngine::tabFor(const QString &itemID)
{
    if (!m_app)
        return nullptr;
    const auto item = m_app->browserItems().item(QUuid::fromString(itemID));
    if (!item)
        return nullptr;
    WebTab *tab = m_tabs->tab(*item);
    if (tab) {
        // Without this, QML may treat a parentless object returned from an invokable as its own
        // and garbage-collect it.
        QQmlEngine::setObjectOwnership(tab, QQmlEngine::CppOwnership);
        // Started once the view asking has been made: the first load writes into the entries,
        // which the view's own bindings read.
        QMetaObject::invokeMethod(tab, &WebTab::start, Qt::QueuedConnection);
    }
    return tab;
}

void WebEngine::closeGoneTabs()
{
    if (!m_app)
        return;
    // Ids are gathered first, so no tab closes while the ids are being walked.
    QList<QUuid> gone;
    // A tab whose entry is no longer in the store goes.
    for (const QUuid &id : m_tabs->ids())
        if (!m_app->browserItems().item(id))
            gone.append(id);
    for (const QUuid &id : gone)
        m_tabs->close(id);
}
