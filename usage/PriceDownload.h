#pragma once

// The price catalogue's download from the service ("v1/prices" under its base address): one
// conditional GET (If-None-Match with the ETag of the cached copy), bounded in time and size. A
// 200 answer whose body reads as a catalogue replaces the cached copy ("prices.json" in the caches
// folder, byte for byte) and its ETag ("prices.etag"); anything else changes nothing.

#include "core/HttpClient.h"
#include "usage/PriceList.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Defaults;

class PriceDownload {
public:
    // Where the service is: its base address and the pin of its certificate (empty: the system's
    // CAs decide).
    struct Source {
        QUrl base;
        QByteArray pin;
    };

    static constexpr qint64 maxBytes = 4 * 1024 * 1024;
    static inline const Duration timeout = seconds(15);

    // The service; none: no download.
    std::function<std::optional<Source>()> source;
    HttpFetch fetch = HttpClient::fetch;

    static QString cachePath();
    // The cached copy; none when it is missing, unreadable or does not read as a catalogue.
    static std::optional<PriceList> cached();

    // One download; the new catalogue when one arrived. Never throws.
    QCoro::Task<std::optional<PriceList>> run(Defaults &defaults) const;
};
