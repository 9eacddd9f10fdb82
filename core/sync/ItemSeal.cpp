/*
 * Seals an item's body with its version and opens it again, with kind and id passed along as the
 * context. open() tries the current context first and the earlier one after it, and notes in its
 * result which of them fitted. sealAgain() relies on that mark and on the untouched plaintext, so
 * a result of open() should reach it unchanged.
 */
#include "core/sync/ItemSeal.h"

#include "core/sync/SyncCrypto.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The first line differs from the earlier format's, which keeps the two apart: a body without a
// version cannot be opened as a versioned one.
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

// The plaintext is a line of JSON that says which write this is, then the body's bytes as they
// are (no escaping: a body takes no more room than before). A tombstone has nothing after the line.
QByteArray seal(const QByteArray &key, const QString &kind, const QString &id, const std::optional<QByteArray> &body,
                const ItemVersion &version)
{
    QJsonObject head{
        {QLatin1String("f"), format}, {QLatin1String("clock"), version.clock}, {QLatin1String("device"), version.device}};
    if (!body)
        head.insert(QLatin1String("deleted"), true);
    // Compact JSON holds no raw newline (one in a device id is escaped), so the first newline ends
    // the head even when the body has more. Clock 7, device "a" and body {} give
    // {"clock":7,"device":"a","f":2}, a newline, then {}.
    const QByteArray plain = QJsonDocument(head).toJson(QJsonDocument::Compact) + '\n' + body.value_or(QByteArray());
    return SyncCrypto::seal(key, plain, context(kind, id));
}

QByteArray sealAgain(const QByteArray &key, const QString &kind, const QString &id, const Opened &opened)
{
    // An earlier plaintext has no head line, so it has to keep its own context; under the current
    // one open() would refuse it as malformed.
    if (opened.earlierFormat)
        return SyncCrypto::seal(key, opened.plain, earlierContext(kind, id));
    return SyncCrypto::seal(key, opened.plain, context(kind, id));
}

std::optional<Opened> open(const QByteArray &key, const QByteArray &sealed, const QString &kind, const QString &id)
{
    if (const auto plain = SyncCrypto::open(key, sealed, context(kind, id))) {
        const qsizetype end = plain->indexOf('\n');
        // Once the current context has opened the text, a malformed plaintext ends in none and is
        // not tried as the earlier format.
        if (end < 0)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(plain->left(end), &error);
        const QJsonObject head = document.object();
        // Held as JSON values so that a missing or wrongly typed field is told apart from 0, an
        // empty text or false: a clock of "7" or 2.5 is refused.
        const QJsonValue clock = head.value(QLatin1String("clock"));
        const QJsonValue device = head.value(QLatin1String("device"));
        const QJsonValue deleted = head.value(QLatin1String("deleted"));
        const QByteArray body = plain->mid(end + 1);
        // A version is always a positive whole counter and a writer; a tombstone holds no body.
        if (error.error != QJsonParseError::NoError || !document.isObject()
            || head.value(QLatin1String("f")).toInteger() != format || !clock.isDouble() || clock.toInteger() <= 0
            || double(clock.toInteger()) != clock.toDouble() || !device.isString() || device.toString().isEmpty()
            || !(deleted.isUndefined() || deleted.isBool()) || (deleted.toBool() && !body.isEmpty()))
            return std::nullopt;
        Opened opened;
        opened.version = {clock.toInteger(), device.toString()};
        // An empty body without the deleted mark stays a body that is present but empty, not a
        // tombstone.
        if (!deleted.toBool())
            opened.body = body;
        opened.plain = *plain;
        return opened;
    }
    if (const auto plain = SyncCrypto::open(key, sealed, earlierContext(kind, id))) {
        Opened opened;
        // The whole plaintext is the body here, and `version` keeps its default, for which
        // isNone() is true.
        opened.body = *plain;
        opened.earlierFormat = true;
        opened.plain = *plain;
        return opened;
    }
    return std::nullopt;
}

} // namespace ItemSeal
