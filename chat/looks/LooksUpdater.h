#pragma once

// Fetches a newer looks catalogue from the service at most once a day (or at once when forced),
// tests it, writes it beside its signature in the "Looks" folder and makes it current. Every
// failure leaves what was in use, silently. Main thread.

#include "core/Clock.h"
#include "core/HttpClient.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Defaults;
namespace PixelWren {
struct Sprite;
}

class LooksUpdater : public QObject {
    Q_OBJECT
    // The version of the catalogue in use; -1 while none is installed.
    Q_PROPERTY(qint64 version READ versionOrNone NOTIFY versionChanged)

public:
    static constexpr double checkInterval = 86400;
    static const QString checkedAtKey;

    LooksUpdater(Defaults &defaults, QString folder, QUrl base, QObject *parent = nullptr);

    std::optional<qint64> version() const { return m_version; }
    qint64 versionOrNone() const { return m_version.value_or(-1); }
    void setVersion(std::optional<qint64> version);
    bool fetching() const { return m_fetching; }

    // The service's base as it stands now (the person may set it while the app runs); none gives
    // the base made with. With no base there is nothing to ask, and the built-in looks stay.
    std::function<QUrl()> baseSource;
    QUrl base() const { return baseSource ? baseSource() : m_base; }
    // The pin of the service's own certificate that goes with that base; empty: the system's CAs.
    std::function<QByteArray()> pinSource;
    QByteArray pin() const { return pinSource ? pinSource() : QByteArray(); }
    // The catalogue's and its signature's addresses under the service's base.
    QUrl catalogueAddress() const;
    QUrl signatureAddress() const;

    // Stand-ins for tests: the transport, the signature test, the highest schema and the sink.
    std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)> fetch;
    std::function<bool(const QByteArray &, const QString &)> verify;
    std::function<qint64()> schema;
    std::function<void(const PixelWren::Sprite &, qint64)> install;

    QCoro::Task<void> check(bool force);
    // Tests and, when `write`, installs a downloaded catalogue; true when it was accepted.
    bool installDownload(const QByteArray &catalogue, const QString &signature, bool write);

    // One GET with a 15-second limit that bypasses the cache; nothing unless a 2xx answer came.
    static QCoro::Task<std::optional<QByteArray>> download(QUrl address, QByteArray pin);

Q_SIGNALS:
    void versionChanged();

private:
    Defaults &m_defaults;
    QString m_folder;
    QUrl m_base;
    std::optional<qint64> m_version;
    bool m_fetching = false;
};
