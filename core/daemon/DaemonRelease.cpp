/*
 * Checks a signed JSON manifest, picks out the release for one platform, and unpacks and hashes
 * executables. The signature is checked over the manifest's raw bytes before any JSON is parsed,
 * so no field is read from a manifest that does not verify. Nothing here compares an unpacked
 * file's size or digest with the release that was returned; the caller has to join those steps.
 * Failures leave as CoreError exceptions worded for the user.
 */
#include "core/daemon/DaemonRelease.h"

#include "core/Errors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>
#include <zstd.h>

#include <memory>

namespace {

// The text is translated with its %1 still in place and the program's name goes in afterwards, so
// one translation serves every program.
CoreError releaseProblem(const char *text, const QString &program)
{
    return CoreError::failed(QCoreApplication::translate("DaemonRelease", text).arg(program));
}

bool releaseSignatureHolds(const QByteArray &message, const QString &signatureB64)
{
    const QByteArray text = signatureB64.trimmed().toLatin1();
    // Strict decoding matters: by default Qt skips characters outside the Base64 alphabet, so
    // altered text could still decode to the same bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES)
        return false;
    // sodium_init() returns 1 when the library is already set up, so only a negative value is a
    // failure and repeated calls do no harm.
    if (sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                                       DaemonRelease::trustedKey.data())
        == 0;
}

// A release file name is one plain name: never a path, never hidden.
bool releaseFileNameIsPlain(const QString &name)
{
    // The leading-dot test also rules out "." and "..", which the character check below would let
    // through.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.size() > 200)
        return false;
    // isLetterOrNumber() accepts letters of every script, hence the extra bound to ASCII. Slashes
    // and backslashes fail here, so the name cannot lead into another folder.
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_')
            && c != QLatin1Char('.'))
            return false;
    return true;
}

} // namespace

DaemonRelease verifyDaemonRelease(const QByteArray &manifestJson, const QString &signatureB64, const QString &platform)
{
    return verifyCarriedRelease(manifestJson, signatureB64, platform,
                                QCoreApplication::translate("DaemonRelease", "Vantle Daemon"));
}

DaemonRelease verifyCarriedRelease(const QByteArray &manifestJson, const QString &signatureB64, const QString &platform,
                                   const QString &program)
{
    if (!releaseSignatureHolds(manifestJson, signatureB64))
        throw releaseProblem("The %1 in this build isn't signed by Vantle's release key.", program);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(manifestJson, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw releaseProblem("The %1's release manifest can't be read.", program);
    const QJsonObject manifest = document.object();
    // The first entry for the platform decides: a malformed one throws and later entries are not
    // tried. A missing "releases" reads as an empty array and ends at the throw below the loop.
    for (const QJsonValue &entry : manifest.value(QStringLiteral("releases")).toArray()) {
        const QJsonObject release = entry.toObject();
        if (release.value(QStringLiteral("platform")).toString() != platform)
            continue;
        DaemonRelease result;
        result.version = manifest.value(QStringLiteral("version")).toString();
        result.platform = platform;
        result.file = release.value(QStringLiteral("file")).toString();
        // JSON numbers arrive as doubles. A missing or non-numeric size becomes -1 and fails the
        // range check; 1.5 becomes 1, which no longer equals 1.5, and fails too.
        const double size = release.value(QStringLiteral("size")).toDouble(-1);
        result.size = qint64(size);
        result.sha256 = QByteArray::fromHex(release.value(QStringLiteral("sha256")).toString().toLatin1());
        if (!releaseFileNameIsPlain(result.file) || size < 1 || double(result.size) != size || result.size > (qint64(1) << 31)
            || result.sha256.size() != 32)
            throw releaseProblem("The %1's release manifest can't be read.", program);
        return result;
    }
    throw CoreError::failed(
        QCoreApplication::translate("DaemonRelease", "This build of Vantle has no %1 for %2.").arg(program, platform));
}

QByteArray unpackZstd(const QByteArray &compressed, qint64 limit)
{
    const std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream *)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!stream || ZSTD_isError(ZSTD_initDStream(stream.get())))
        throw releaseProblem("The %1 couldn't be unpacked.", QStringLiteral("Vantle Daemon"));
    // One byte more than the limit, so the caller can tell "exactly the limit" from "too long".
    // The buffer starts at 1 MiB at most and doubles up to the cap: for a limit of 3 MiB it goes 1
    // MiB, 2 MiB, 3 MiB + 1 byte.
    const qint64 cap = qMax<qint64>(limit, 0) + 1;
    QByteArray out;
    out.resize(qsizetype(qMin<qint64>(cap, 1 << 20)));
    ZSTD_inBuffer in{compressed.constData(), size_t(compressed.size()), 0};
    size_t written = 0;
    for (;;) {
        if (written == size_t(out.size())) {
            if (qint64(written) >= cap)
                break; // longer than allowed: the caller sees the extra byte
            out.resize(qsizetype(qMin<qint64>(cap, qint64(out.size()) * 2)));
        }
        ZSTD_outBuffer buffer{out.data(), size_t(out.size()), written};
        const size_t readBefore = in.pos;
        const size_t left = ZSTD_decompressStream(stream.get(), &buffer, &in);
        if (ZSTD_isError(left))
            throw releaseProblem("The %1 couldn't be unpacked.", QStringLiteral("Vantle Daemon"));
        // Once the input is used up the decoder may still hold output, so the loop goes on while
        // either position moves and gives up only when neither does.
        const bool progressed = buffer.pos != written || in.pos != readBefore;
        written = buffer.pos;
        // Zero means a frame is complete and flushed. Input left over after it is decoded as a
        // further frame, its output appended to the same buffer.
        if (left == 0 && in.pos == in.size)
            break;
        if (!progressed && in.pos == in.size)
            throw releaseProblem("The %1 couldn't be unpacked.", QStringLiteral("Vantle Daemon")); // the frame is cut short
    }
    if (compressed.isEmpty())
        throw releaseProblem("The %1 couldn't be unpacked.", QStringLiteral("Vantle Daemon"));
    out.resize(qsizetype(written));
    return out;
}

QByteArray daemonReleaseDigest(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}
