/*
 * Turns a carried folder into a verified executable: the signed manifest is checked first, and the
 * release it yields says which packed file to read and what size and digest the unpacked bytes
 * must have. load and has share that first half, and a missing main folder travels as an empty
 * path that ends in the notBundled problem. versionIn stands apart and reads the manifest without
 * its signature. bundledVersion and hasWindows keep their first answers, while load reads the
 * files again on each call.
 */
#include "servers/BundledDaemon.h"

#include "core/ProgramPlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace BundledDaemon {

namespace {
const QString manifestName = QStringLiteral("manifest.json");
const QString signatureName = QStringLiteral("manifest.json.sig");
const QString packedSuffix = QStringLiteral(".zst");

QString bundledText(const char *text)
{
    return QCoreApplication::translate("BundledDaemon", text);
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool folderExists(const QString &folder)
{
    // The empty path is ruled out by name, as QDir would take it for the current directory.
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// Steps shared by load and has: the folder, the manifest, its signature and the release.
DaemonRelease verified(const QString &platform, const QString &folder)
{
    if (!folderExists(folder))
        throw Problem::notBundled();
    const QDir dir(folder);
    const auto manifest = readWhole(dir.filePath(manifestName));
    if (!manifest)
        throw Problem::missingFile(manifestName);
    const auto signature = readWhole(dir.filePath(signatureName));
    if (!signature)
        throw Problem::missingFile(signatureName);
    // The signature is kept as text, so a newline at the file's end must not reach the
    // verification.
    const QString signatureText = QString::fromUtf8(*signature).trimmed();
    return verifyDaemonRelease(*manifest, signatureText, platform);
}
} // namespace

// The message is for the person; the case and file name let callers tell problems apart without
// reading it. notBundled and sizeMismatch leave the file name empty.
Problem::Problem(Case problem, QString fileName, QString message)
    : UserError(std::move(message)), m_case(problem), m_fileName(std::move(fileName))
{}

Problem Problem::missingFile(const QString &name)
{
    return Problem(Case::missingFile, name, bundledText("This build of Vantle is missing ") + name + QLatin1Char('.'));
}

Problem Problem::damaged(const QString &name)
{
    return Problem(Case::damaged, name, bundledText("This build of Vantle has a damaged copy of ") + name + QLatin1Char('.'));
}

Problem Problem::notBundled()
{
    return Problem(Case::notBundled, {}, bundledText("This build of Vantle doesn't include the Vantle Daemon."));
}

Problem Problem::sizeMismatch()
{
    return Problem(Case::sizeMismatch, {}, bundledText("The bundled Vantle Daemon doesn't match its signed release."));
}

QString mainFolder()
{
    const QString folder = ProgramPlaces::carried(QStringLiteral("vantled"));
    return folderExists(folder) ? folder : QString();
}

Release load(const QString &platform, const QString &folder)
{
    const DaemonRelease release = verified(platform, folder);
    // The file name comes from the verified release, so this path can be built only after verified
    // has returned.
    const QString packedName = release.file + packedSuffix;
    const auto packed = readWhole(QDir(folder).filePath(packedName));
    if (!packed)
        throw Problem::missingFile(packedName);
    QByteArray binary;
    try {
        binary = unpackZstd(*packed, release.size);
    } catch (const CoreError &) {
        // A CoreError from unpacking is replaced by this problem, while one thrown by verified
        // above leaves load unchanged.
        throw Problem::damaged(release.file);
    }
    // The size is compared first, so bytes of the wrong length are refused without being hashed.
    if (binary.size() != release.size || daemonReleaseDigest(binary) != release.sha256)
        throw Problem::sizeMismatch();
    return Release{release, std::move(binary)};
}

bool has(const QString &platform, const QString &folder)
{
    try {
        const DaemonRelease release = verified(platform, folder);
        // Only the packed file's presence is tested, so load can still throw damaged or
        // sizeMismatch after a true here.
        return QFileInfo::exists(QDir(folder).filePath(release.file + packedSuffix));
    } catch (const std::exception &) {
        return false; // a missing or unverified release is simply not carried
    }
}

std::optional<QString> versionIn(const QString &folder)
{
    if (!folderExists(folder))
        return std::nullopt;
    const auto manifest = readWhole(QDir(folder).filePath(manifestName));
    if (!manifest)
        return std::nullopt;
    // Bytes that are not a JSON object give an undefined value here, which the string check turns
    // into none.
    const QJsonValue version = QJsonDocument::fromJson(*manifest).object().value(QStringLiteral("version"));
    if (!version.isString())
        return std::nullopt;
    return version.toString();
}

std::optional<QString> bundledVersion()
{
    // A none from the first call is kept as well.
    static const std::optional<QString> version = versionIn(mainFolder());
    return version;
}

bool hasWindows()
{
    static const bool carried = has(QStringLiteral("Windows x86_64"));
    return carried;
}

DaemonReleaseSource::Loader loader()
{
    return [](const QString &platform) {
        Release carried = load(platform);
        CarriedDaemon out;
        out.release = {carried.release.version, carried.release.file, QString::fromLatin1(carried.release.sha256.toHex()),
                       carried.release.size};
        out.binary = std::move(carried.binary);
        return out;
    };
}

} // namespace BundledDaemon
