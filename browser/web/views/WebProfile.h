#pragma once

// The one website data store every web tab and every download of the app shares: cookies,
// caches, local storage, kept by Qt WebEngine in a folder of the app's own (mode 0700) named by
// the identifier under "browser.websiteDataStore". Session cookies (those without an expiry) are
// kept there across restarts too: the engine writes them with the persistent ones, so a sign-in
// to a server's page survives a restart, and nothing of them is ever written elsewhere.
//
// Main thread only.

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

class Defaults;
class QQuickWebEngineProfile;
class QWebEngineCookieStore;
class QWebEngineDownloadRequest;

class WebProfile : public QObject {
    Q_OBJECT
public:
    // The profile's data lies in `folder` (AppPaths::appSupport() + "/Web" for the app).
    WebProfile(Defaults &defaults, const QString &folder, QObject *parent = nullptr);
    ~WebProfile() override;

    // The store's identifier: the UUID under "browser.websiteDataStore", made and stored when it
    // is missing or does not read as one.
    static QUuid storeID(Defaults &defaults);
    // The engine's default user agent with this app's name and version at its end.
    static QString userAgent(const QString &engineAgent);

    QQuickWebEngineProfile *profile() const { return m_profile; }
    QString storagePath() const;

    // Returns once the saved cookies are back: the engine reads its store before any request of
    // the profile goes out, so there is nothing to wait for; kept for the callers' order.
    QCoro::Task<void> waitUntilRestored();

    // Every cookie of the store as last reported.
    QList<QNetworkCookie> cookies() const { return m_cookies; }

    // A cookie belongs to a set of site names when its domain (less one leading ".") is one of
    // them or lies under one ("a.example.com" under "example.com"; not "badexample.com").
    static bool cookieBelongs(const QNetworkCookie &cookie, const QSet<QString> &names);
    // Deletes the cookies of the site `host` (the page's host, lower case) and of every name
    // under its base name. The engine keeps no other data per site that it can remove alone.
    void clearSiteData(const QString &host);
    // Every cookie, the cache and the visited links.
    void clearAllWebsiteData();

Q_SIGNALS:
    void cookiesChanged();
    // A page of the view `view` asked to save a file (the request waits to be accepted).
    void downloadRequested(QWebEngineDownloadRequest *request, QObject *view);

private Q_SLOTS:
    void takeDownload(QObject *quickRequest);

private:
    QQuickWebEngineProfile *m_profile = nullptr;
    QList<QNetworkCookie> m_cookies;
};
