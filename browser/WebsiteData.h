#pragma once

// Clearing the web tabs' website data, for the places that offer it (the device settings, a
// page's menu): the running app's web engine installs its store's operations at start; where
// none is installed (tests, tools) clearing reaches nothing. Main thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class WebsiteData {
public:
    struct Store {
        // Every kind of data of every site, and the saved session cookies with them.
        std::function<void()> clearAll;
        // The data of `host` (lower case) and of its parent domains; then its tabs reload.
        std::function<void(const QString &host)> clearSite;
    };

    // Replaces the installed store (an empty one uninstalls it).
    static void install(Store store);

    // The whole host of an address, not percent-encoded, in lower case ("www." kept); none for an
    // address without one.
    static std::optional<QString> siteHost(const QUrl &url);

    // The words of clearing: everything from the device settings, one site from a page's menu.
    static QString clearAllLabel(bool cleared);
    static QString clearAllTitle();
    static QString clearAllMessage();
    // "Clear Website Data for <site>…"; none when the address names no site (websiteName).
    static std::optional<QString> clearSiteLabel(const QUrl &url);
    static QString clearSiteTitle(const QUrl &url);
    static QString clearSiteMessage(const QUrl &url);

    static void clearAll();
    // Clears the site of `url`; false (nothing cleared, nothing reloaded) when it has no host.
    static bool clearSite(const QUrl &url);
};
