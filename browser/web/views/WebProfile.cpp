/*
 * Sets up the persistent engine profile and keeps a list of its cookies in step with the engine's.
 * The constructor finds or makes the store's identifier, names the storage by it, and connects to
 * the cookie store before asking it to load, so that saved cookies reach m_cookies as signals.
 * clearSiteData() picks from that list, while clearAllWebsiteData() goes to the engine directly.
 * Download requests pass through takeDownload().
 */
#include "browser/web/views/WebProfile.h"

#include "browser/SiteNames.h"
#include "core/AppInfo.h"
#include "core/Defaults.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>

namespace {
const QString storeKey = QStringLiteral("browser.websiteDataStore");

bool sameCookie(const QNetworkCookie &a, const QNetworkCookie &b)
{
    // Qt compares name, domain and path here but not the value, so a cookie with a new value still
    // counts as the same one.
    return a.hasSameIdentifier(b);
}
} // namespace

QUuid WebProfile::storeID(Defaults &defaults)
{
    const auto text = defaults.stringValue(storeKey);
    if (text) {
        const QUuid id = QUuid::fromString(*text);
        // Text that is no UUID parses to the null one and falls through: a new identifier replaces
        // it, and the profile then uses another folder.
        if (!id.isNull())
            return id;
    }
    const QUuid id = QUuid::createUuid();
    defaults.setString(storeKey, id.toString(QUuid::WithoutBraces));
    return id;
}

QString WebProfile::userAgent(const QString &engineAgent)
{
    return engineAgent + QStringLiteral(" Vantle/") + AppInfo::shortVersion();
}

WebProfile::WebProfile(Defaults &defaults, const QString &folder, QObject *parent) : QObject(parent)
{
    const QString name = storeID(defaults).toString(QUuid::WithoutBraces);
    // The folder holds cookies (sign-ins among them): only this user reads it.
    QDir().mkpath(folder);
    // Set at each start, so a folder that already existed with wider access is narrowed too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    m_profile = new QQuickWebEngineProfile(this);
    // A profile is kept in memory only until told otherwise.
    m_profile->setOffTheRecord(false);
    m_profile->setStorageName(name);
    m_profile->setPersistentStoragePath(folder + QStringLiteral("/") + name);
    m_profile->setCachePath(folder + QStringLiteral("/") + name + QStringLiteral("/Cache"));
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::ForcePersistentCookies);
    m_profile->setHttpUserAgent(userAgent(m_profile->httpUserAgent()));
    // Downloads go where the app's download list puts each one.
    m_profile->setDownloadPath(QDir::tempPath());

    QWebEngineCookieStore *store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &cookie) {
        // The old entry goes before the new one is added, so a cookie reported again with a new
        // value does not stand in the list twice.
        m_cookies.removeIf([&](const QNetworkCookie &c) { return sameCookie(c, cookie); });
        m_cookies.append(cookie);
        Q_EMIT cookiesChanged();
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &cookie) {
        m_cookies.removeIf([&](const QNetworkCookie &c) { return sameCookie(c, cookie); });
        Q_EMIT cookiesChanged();
    });
    store->loadAllCookies();

    // The profile's signal carries Qt Quick's download request, a QWebEngineDownloadRequest with
    // its view added, whose class is not public: it is taken as the object it is.
    QMetaObject::connect(m_profile, m_profile->metaObject()->indexOfSignal("downloadRequested(QQuickWebEngineDownloadRequest*)"),
                         this, metaObject()->indexOfSlot("takeDownload(QObject*)"));
}

void WebProfile::takeDownload(QObject *quickRequest)
{
    auto *request = qobject_cast<QWebEngineDownloadRequest *>(quickRequest);
    // The view is read by its property's name; a request without that property is passed on with a
    // null view.
    if (request)
        Q_EMIT downloadRequested(request, request->property("view").value<QObject *>());
}

WebProfile::~WebProfile() = default;

QString WebProfile::storagePath() const
{
    return m_profile->persistentStoragePath();
}

QCoro::Task<void> WebProfile::waitUntilRestored()
{
    co_return;
}

bool WebProfile::cookieBelongs(const QNetworkCookie &cookie, const QSet<QString> &names)
{
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    // The names must be lower case already, as only the cookie's domain is lowered here. An empty
    // name is skipped because it would equal the domain of a cookie that has none.
    for (const QString &name : names)
        if (!name.isEmpty() && (domain == name || domain.endsWith(QLatin1Char('.') + name)))
            return true;
    return false;
}

void WebProfile::clearSiteData(const QString &host)
{
    QString site = host.toLower();
    if (site.startsWith(QLatin1Char('.')))
        site.remove(0, 1);
    QSet<QString> names{site};
    if (const auto base = browser::baseDomain(QUrl(QStringLiteral("https://") + site)))
        names.insert(*base);
    QWebEngineCookieStore *store = m_profile->cookieStore();
    // The list is only read here; an entry leaves it when the store reports the cookie removed.
    for (const QNetworkCookie &cookie : std::as_const(m_cookies))
        if (cookieBelongs(cookie, names))
            store->deleteCookie(cookie);
}

void WebProfile::clearAllWebsiteData()
{
    m_profile->cookieStore()->deleteAllCookies();
    m_profile->clearHttpCache();
    // The list is emptied at once instead of waiting for the store's reports, which then find
    // nothing left to remove.
    m_cookies.clear();
    Q_EMIT cookiesChanged();
}
