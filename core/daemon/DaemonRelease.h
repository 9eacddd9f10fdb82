#pragma once

// A daemon release the app carries, as its signed manifest describes it, and the checks on it:
// the manifest's Ed25519 signature against the key built into the app, and the unpacking of a
// zstd-compressed executable within the size the manifest states.

#include <QByteArray>
#include <QString>

#include <array>

struct DaemonRelease {
    QString version;   // the manifest's version
    QString platform;  // "Linux x86_64", "Linux aarch64", ...
    QString file;      // the release's file name; the carried file is this name + ".zst"
    qint64 size = 0;   // bytes of the unpacked executable
    QByteArray sha256; // SHA-256 of the unpacked executable (32 bytes)

    // The public half of the key the build signed its releases with. There is no other.
    static const std::array<unsigned char, 32> trustedKey;
};

// Checks `signatureB64` (Base64 of an Ed25519 signature, white space around it ignored) over the
// manifest's exact bytes against DaemonRelease::trustedKey, then returns the manifest's release
// for `platform`. Fails with CoreError::failed when the signature does not verify, the manifest
// cannot be read, or it names no release (or a malformed one) for the platform.
DaemonRelease verifyDaemonRelease(const QByteArray &manifestJson, const QString &signatureB64, const QString &platform);

// The same for another program the app carries signed by the same key (the account service):
// `program` names it in the failures ("The account service in this build isn't signed…").
DaemonRelease verifyCarriedRelease(const QByteArray &manifestJson, const QString &signatureB64, const QString &platform,
                                   const QString &program);

// The bytes of a zstd frame, decompressed up to `limit` + 1 bytes (so that a longer output shows
// as longer without being unpacked whole). Fails with CoreError::failed when the data is not zstd.
QByteArray unpackZstd(const QByteArray &compressed, qint64 limit);

// SHA-256 of the bytes, as a release states it.
QByteArray daemonReleaseDigest(const QByteArray &data);
