#include "browser/WebsiteData.h"

#include "browser/SiteNames.h"

#include <QCoreApplication>

namespace {
QString websiteDataText(const char *text)
{
    return QCoreApplication::translate("WebsiteData", text);
}

WebsiteData::Store &installed()
{
    static WebsiteData::Store store;
    return store;
}
} // namespace

void WebsiteData::install(Store store)
{
    installed() = std::move(store);
}

std::optional<QString> WebsiteData::siteHost(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

void WebsiteData::clearAll()
{
    // Calling an empty std::function throws, so each operation is tested before use.
    if (installed().clearAll)
        installed().clearAll();
}

bool WebsiteData::clearSite(const QUrl &url)
{
    const auto host = siteHost(url);
    if (!host)
        return false;
    if (installed().clearSite)
        installed().clearSite(*host);
    // True says that the address had a host, even when no store is installed to act on it.
    return true;
}

QString WebsiteData::clearAllLabel(bool cleared)
{
    return cleared ? websiteDataText("Website Data Cleared") : websiteDataText("Clear Website Data…");
}

QString WebsiteData::clearAllTitle()
{
    return websiteDataText("Clear website data?");
}

QString WebsiteData::clearAllMessage()
{
    return websiteDataText(
        "Vantle's web tabs sign out of every site and forget what they kept. Your web browser's data is its own and stays.");
}

std::optional<QString> WebsiteData::clearSiteLabel(const QUrl &url)
{
    const auto name = browser::websiteName(url);
    if (!name)
        return std::nullopt;
    // The site goes in after translation, since the lookup needs the fixed text with its %1.
    return websiteDataText("Clear Website Data for %1…").arg(*name);
}

QString WebsiteData::clearSiteTitle(const QUrl &url)
{
    // An address without a website name leaves a gap here, whereas clearSiteLabel() answers none
    // for it.
    return websiteDataText("Clear website data for %1?").arg(browser::websiteName(url).value_or(QString()));
}

QString WebsiteData::clearSiteMessage(const QUrl &url)
{
    return websiteDataText("Vantle's web tabs sign out of %1 and forget what they kept for it. Other sites stay as they are.")
        .arg(browser::websiteName(url).value_or(QString()));
}
