#pragma once

// The web engine of the running app, for the page views: the website data store, the tabs and
// the downloads list, made once per QML engine over the engine's app model.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QPointer>
#include <QUuid>

#include <memory>

class AgentTab;
class AppModel;
struct BrowserItem;
class BrowserTabs;
class QJSEngine;
class QQmlEngine;
class WebDownloads;
class WebProfile;
class WebAgentTab;
class WebTab;

class WebEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(WebDownloads *downloads READ downloads CONSTANT)

public:
    WebEngine(AppModel *app, QQmlEngine *engine, QObject *parent = nullptr);
    ~WebEngine() override;
    static WebEngine *create(QQmlEngine *engine, QJSEngine *);

    WebDownloads *downloads() const { return m_downloads; }
    BrowserTabs *tabs() const { return m_tabs.get(); }
    WebProfile *profile() const { return m_profile; }

    // The started tab of a web entry (by its id); null for documents and unknown entries.
    Q_INVOKABLE WebTab *tabFor(const QString &itemID);

    // The agent's side of the entry's tab, made (not started) on first use; null for documents.
    AgentTab *agentTab(const BrowserItem &item);

    // For the app, which reaches the engine by these names (it doesn't link it): clear every
    // site's data; clear one host's and reload its tabs; a page forward turned off.
    Q_INVOKABLE void clearAllWebsiteData();
    Q_INVOKABLE void clearSiteData(const QString &host);
    Q_INVOKABLE void forwardTurnedOff(const QUuid &serverID, int port);

private:
    void closeGoneTabs();

    AppModel *m_app;
    WebProfile *m_profile = nullptr;
    WebDownloads *m_downloads = nullptr;
    std::unique_ptr<BrowserTabs> m_tabs;
    // The agent's side of each entry's tab. Kept while the engine runs, even once the tab closed,
    // since the agent may still hold one across a wait; a gone tab answers as an empty one.
    QHash<QUuid, std::shared_ptr<WebAgentTab>> m_agentTabs;
    QPointer<AppModel> m_appAlive;
};
