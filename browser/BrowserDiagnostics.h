#pragma once

// The Copy Diagnostics report of a web tab: the app and system, the address on its server, the
// tab's last load error and last route, and for a development server on the server's loopback the
// saved forward that should carry it and how that forward runs. Every address is written without
// its query and fragment (tokens live there), the failing address of an error too. The last
// routes and errors are kept in memory only, one of each per entry.

#include "browser/BrowserRoute.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class BrowserDiagnostics {
public:
    // The app's one record, which the web tabs note into and Copy Diagnostics reads.
    static BrowserDiagnostics &shared();

    // A failed load as the web engine reports it.
    struct LoadError {
        QString domain;
        qint64 code = 0;
        QString description;
        std::optional<QString> failingAddress;
    };

    // The address without query and fragment, " (query left out)" when it had a query; "?" for
    // none or one that does not rebuild.
    static QString redactedAddress(const std::optional<QUrl> &url);

    // The tab worked out the route of a load (logged as well).
    void noteRoute(const BrowserRoute::Route &route, const QUuid &itemID);
    // A load of `tried` failed.
    void noteLoadError(const LoadError &error, const QUrl &tried, const QUuid &itemID);

    // The report, lines joined by line feeds. `system`: the operating system's version words.
    QString report(const QUuid &itemID, const BrowserRoute::Sources &sources, const QString &system) const;

private:
    QHash<QUuid, QString> m_lastRoutes;
    QHash<QUuid, QString> m_lastLoadErrors;
};
