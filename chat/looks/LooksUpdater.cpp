/*
 * Runs the update from request to installed sprite. check applies the daily limit, fetches the
 * catalogue and then its signature, and hands both to installDownload, which asks LooksFile for a
 * verdict, writes the files, merges and publishes. The transport, signature test, schema and sink
 * are function members set in the constructor, so they can be replaced before check is called.
 * check is a coroutine, and the updater may be destroyed while it waits.
 */
#include "chat/looks/LooksUpdater.h"

#include "chat/looks/CurrentSprite.h"
#include "chat/looks/LooksFile.h"
#include "core/AppEnvironment.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/LooksSignature.h"

#include <QDir>
#include <QPointer>

const QString LooksUpdater::checkedAtKey = QStringLiteral("looks.checkedAt");

LooksUpdater::LooksUpdater(Defaults &defaults, QString folder, QUrl base, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_folder(std::move(folder)), m_base(std::move(base))
{
    // The pin is read at each request, so a changed pinSource takes effect with the next download.
    fetch = [this](QUrl address) { return download(std::move(address), pin()); };
    verify = verifyLooks;
    schema = [] { return qint64(looksSchema()); };
    install = [](const PixelWren::Sprite &sprite, qint64 version) { PixelWren::installSprite(sprite, version); };
}

void LooksUpdater::setVersion(std::optional<qint64> version)
{
    if (m_version == version)
        return;
    m_version = version;
    Q_EMIT versionChanged();
}

QUrl LooksUpdater::catalogueAddress() const
{
    return AppEnvironment::under(base(), QStringLiteral("looks/looks.json"));
}

QUrl LooksUpdater::signatureAddress() const
{
    return AppEnvironment::under(base(), QStringLiteral("looks/looks.json.sig"));
}

QCoro::Task<void> LooksUpdater::check(bool force)
{
    // While one check waits for the network, a second returns at once, even when forced.
    if (m_fetching || base().isEmpty())
        co_return;
    const Date now = Clock::current().now();
    if (!force) {
        const auto checked = m_defaults.doubleValue(checkedAtKey);
        if (checked) {
            const double age = now.secondsSinceReferenceDate - *checked;
            // A check 3600 seconds ago blocks this one; one 90000 seconds ago does not. A negative
            // age means the clock was set back, and it must not block checks until the old time is
            // reached again.
            if (age >= 0 && age < checkInterval)
                co_return;
        }
    }
    m_fetching = true;
    // Stored before any request: a failed download counts as the day's check too.
    m_defaults.setDouble(checkedAtKey, now.secondsSinceReferenceDate);
    // Becomes null if the updater is deleted during a co_await, so members are touched after one
    // only when it is still set.
    QPointer<LooksUpdater> self(this);
    const auto end = [&self] {
        if (self)
            self->m_fetching = false;
    };
    std::optional<QByteArray> catalogue;
    std::optional<QByteArray> signature;
    try {
        catalogue = co_await fetch(catalogueAddress());
        // Without a catalogue there is nothing to verify, so the second request is saved.
        if (self && catalogue)
            signature = co_await fetch(signatureAddress());
    } catch (const TaskCancelled &) {
        // Clears the flag before passing the cancellation on; otherwise every later check would
        // return early.
        end();
        throw;
    }
    if (self && catalogue && signature)
        installDownload(*catalogue, QString::fromUtf8(*signature), true);
    end();
}

bool LooksUpdater::installDownload(const QByteArray &catalogue, const QString &signature, bool write)
{
    // The verdict compares with m_version, so a catalogue of the same or a lower version ends here
    // and nothing is written.
    const auto verdict = LooksFile::verdict(catalogue, signature, PixelWren::builtInBytes(), m_version, schema ? schema() : 0,
                                            verify);
    const auto *accepted = std::get_if<LooksFile::Accepted>(&verdict);
    if (!accepted)
        return false;
    if (write) {
        QDir().mkpath(m_folder);
        for (const auto &[name, bytes] : {std::pair{QStringLiteral("looks.json"), catalogue},
                                          std::pair{QStringLiteral("looks.json.sig"), signature.toUtf8()}}) {
            try {
                writeFileAtomically(m_folder + QLatin1Char('/') + name, bytes);
            } catch (const std::exception &) {
                // The accepted catalogue is current for this run all the same; at the next launch
                // the pair on disk is tested again.
                continue;
            }
        }
    }
    // Starts from the built-in sprite, not the one in use, so items found only in an earlier
    // catalogue do not linger.
    const PixelWren::Sprite merged = LooksFile::merge(PixelWren::builtInSprite(), accepted->colors, accepted->accessories,
                                                      accepted->order);
    // Comes before setVersion so that a slot on versionChanged already finds the new sprite
    // installed.
    if (install)
        install(merged, accepted->version);
    setVersion(accepted->version);
    return true;
}

QCoro::Task<std::optional<QByteArray>> LooksUpdater::download(QUrl address, QByteArray pin)
{
    HttpRequest request;
    request.url = address;
    request.pinnedCertificate = std::move(pin);
    request.headers = {{"Accept", "application/json"}};
    request.timeout = seconds(15);
    request.ignoreCache = true;
    HttpResponse response;
    try {
        response = co_await HttpClient::fetch(request);
    } catch (const HttpFailure &) {
        // A failed request and a status outside 200 to 299 both become none, which check treats as
        // nothing to install.
        co_return std::nullopt;
    }
    if (response.status < 200 || response.status > 299)
        co_return std::nullopt;
    co_return response.body;
}
