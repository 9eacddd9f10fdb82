#include "core/sync/ItemSeal.h"

#include "core/sync/SyncCrypto.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray context(const QString &kind, const QString &id)
{
    return QByteArray("vantle-item-2\n") + kind.toUtf8() + '\n' + id.toUtf8();
}

QByteArray earlierContext(const QString &kind, const QString &id)
{
    return QByteArray("vantle-item\n") + kind.toUtf8() + '\n' + id.toUtf8();
}

} // namespace

namespace ItemSeal {

QByteArray seal(const QByteArray &key, const QString &kind, const QString &id, const std::optional<QByteArray> &body,
                const ItemVersion &version)
{
    const QJsonObject plain{{QLatin1String("f"), format},
                            {QLatin1String("clock"), version.clock},
                            {QLatin1String("device"), version.device},
                            {QLatin1String("body"), body ? QJsonValue(QString::fromUtf8(*body)) : QJsonValue()}};
    return SyncCrypto::seal(key, QJsonDocument(plain).toJson(QJsonDocument::Compact), context(kind, id));
}

QByteArray sealAgain(const QByteArray &key, const QString &kind, const QString &id, const Opened &opened)
{
    if (opened.earlierFormat)
        return SyncCrypto::seal(key, opened.plain, earlierContext(kind, id));
    return SyncCrypto::seal(key, opened.plain, context(kind, id));
}

std::optional<Opened> open(const QByteArray &key, const QByteArray &sealed, const QString &kind, const QString &id)
{
    if (const auto plain = SyncCrypto::open(key, sealed, context(kind, id))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*plain, &error);
        const QJsonObject o = document.object();
        const QJsonValue clock = o.value(QLatin1String("clock"));
        const QJsonValue device = o.value(QLatin1String("device"));
        const QJsonValue body = o.value(QLatin1String("body"));
        // A version is always a positive whole counter and a writer; a body is text or null.
        if (error.error != QJsonParseError::NoError || !document.isObject()
            || o.value(QLatin1String("f")).toInteger() != format || !clock.isDouble() || clock.toInteger() <= 0
            || double(clock.toInteger()) != clock.toDouble() || !device.isString() || device.toString().isEmpty()
            || !(body.isString() || body.isNull()))
            return std::nullopt;
        Opened opened;
        opened.version = {clock.toInteger(), device.toString()};
        if (body.isString())
            opened.body = body.toString().toUtf8();
        opened.plain = *plain;
        return opened;
    }
    if (const auto plain = SyncCrypto::open(key, sealed, earlierContext(kind, id))) {
        Opened opened;
        opened.body = *plain;
        opened.earlierFormat = true;
        opened.plain = *plain;
        return opened;
    }
    return std::nullopt;
}

} // namespace ItemSeal
