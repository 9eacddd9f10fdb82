#include "usage/PriceDownload.h"

#include "core/AppEnvironment.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
const QString etagKey = QStringLiteral("prices.etag");
} // namespace

QString PriceDownload::cachePath()
{
    return AppPaths::caches() + QStringLiteral("/prices.json");
}

std::optional<PriceList> PriceDownload::cached()
{
    QFile file(cachePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PriceList::decode(file.readAll());
}

QCoro::Task<std::optional<PriceList>> PriceDownload::run(Defaults &defaults) const
{
    const auto where = source ? source() : std::nullopt;
    if (!where || !fetch)
        co_return std::nullopt;
    HttpRequest request;
    request.url = AppEnvironment::under(where->base, QStringLiteral("v1/prices"));
    request.timeout = timeout;
    request.pinnedCertificate = where->pin;
    request.maxBodyBytes = maxBytes;
    const QString path = cachePath();
    // The ETag stands for the cached copy: without the copy the request asks for the whole list.
    if (const auto etag = defaults.stringValue(etagKey); etag && QFile::exists(path))
        request.headers.append({"If-None-Match", etag->toUtf8()});
    HttpResponse response;
    try {
        response = co_await fetch(std::move(request));
    } catch (const TaskCancelled &) {
        throw;
    } catch (const std::exception &) {
        // No answer (HttpFailure, or the transport's own error): tried again after the hour.
        co_return std::nullopt;
    }
    if (response.status != 200 || response.body.size() > maxBytes)
        co_return std::nullopt;
    auto prices = PriceList::decode(response.body);
    if (!prices)
        co_return std::nullopt;
    QDir().mkpath(AppPaths::caches());
    QSaveFile file(path);
    // A copy that cannot be written leaves the new list in use for this run only.
    if (file.open(QIODevice::WriteOnly) && file.write(response.body) == response.body.size())
        file.commit();
    else
        file.cancelWriting();
    if (const auto etag = response.header("ETag"))
        defaults.setString(etagKey, QString::fromUtf8(*etag));
    else
        defaults.remove(etagKey);
    co_return prices;
}
