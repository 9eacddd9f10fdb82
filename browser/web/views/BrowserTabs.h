#pragma once

// The live web tabs of the whole app, one per open web entry, made on first use and dropped when
// the entry closes; the downloads their pages start (the person's go to the list, the agent's
// are put to the person first, nobody's are dropped); and the two reactions other parts trigger
// in every tab: a page forward turned off, and a site whose website data was cleared.
//
// Main thread only.

#include "browser/web/views/WebTab.h"

#include <QHash>
#include <QObject>
#include <QUuid>

class QWebEngineDownloadRequest;
class WebDownloads;

class BrowserTabs : public QObject {
    Q_OBJECT
public:
    // Tabs are made with `context`; downloads go to `downloads`.
    BrowserTabs(WebTabContext context, WebDownloads *downloads, QObject *parent = nullptr);
    ~BrowserTabs() override;

    // The notice of a turned-off forward.
    static QString forwardOffText();

    // The entry's tab, made (not started) when there is none; none for documents and when the
    // app's entries are gone.
    WebTab *tab(const BrowserItem &item);
    WebTab *tab(const QUuid &itemID) const;
    // The tab whose page `view` is.
    WebTab *tabOfView(const QObject *view) const;
    void close(const QUuid &itemID);
    QList<QUuid> ids() const { return m_tabs.keys(); }
    // What every tab is made with.
    const WebTabContext &context() const { return m_context; }

    // The person turned off the forward to `port` of the server: its pages stop and say so; the
    // next reload opens the address afresh.
    void forwardTurnedOff(const QUuid &serverID, int port);
    // The site's website data was cleared: its tabs reload.
    void reloadTabs(const QString &site);

    // A page asked to save a file. `requestedAt` is when it asked.
    void takeDownload(WebTab *tab, QWebEngineDownloadRequest *request, const QDateTime &requestedAt);

private:
    WebTabContext m_context;
    WebDownloads *m_downloads;
    QHash<QUuid, WebTab *> m_tabs;
};
