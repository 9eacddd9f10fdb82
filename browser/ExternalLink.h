#pragma once

// A link that another application on this computer would open (mail, phone, a program's own
// scheme): offered to the person in place of loading it in the web tab. Web schemes stay in the
// tab; "file:" addresses and this app's own schemes are never handed to the desktop.

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

struct ExternalLink {
    QUuid id;
    QUrl url;    // as the page asked for it
    QUrl opens;  // handed to the other application
    QString app; // its display name

    // The display name of the application that opens an address, or none.
    using AppLookup = std::function<std::optional<QString>(const QUrl &)>;

    // "http", "https", "about", "blob", "data", "javascript" (any case).
    static bool isWebScheme(const QString &scheme);
    // The link to offer, or none: web schemes, no scheme, "x-safari-…", "file", this app's own
    // schemes, and addresses no application claims give none. A trailing ".app" of the name goes.
    static std::optional<ExternalLink> appOpening(const QUrl &url, const AppLookup &lookup);
    // The desktop's default application for the address's scheme.
    static AppLookup desktopLookup();

    // The contact of a mailto, tel, sms or facetime link; else the address up to its query, at
    // most 200 characters.
    QString shownAddress() const;

    bool operator==(const ExternalLink &) const = default;
};
