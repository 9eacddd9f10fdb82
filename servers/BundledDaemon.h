#pragma once

// The daemon executables the app carries for Set Up and updates to install on servers: found in
// the app's data folder "vantled", checked against their signed manifest, unpacked and checked
// again by size and SHA-256 before anything is sent.

#include "core/Errors.h"
#include "core/daemon/DaemonRelease.h"
#include "servers/DaemonReleaseSource.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace BundledDaemon {

// A verified daemon for one platform.
struct Release {
    DaemonRelease release;
    QByteArray binary; // the unpacked executable
};

// Why the carried daemon cannot be used.
class Problem : public UserError {
public:
    enum class Case { missingFile, damaged, notBundled, sizeMismatch };

    static Problem missingFile(const QString &name);
    static Problem damaged(const QString &name);
    static Problem notBundled();
    // The unpacked executable's size or SHA-256 differs from the signed release.
    static Problem sizeMismatch();

    Case problem() const { return m_case; }
    QString fileName() const { return m_fileName; }

private:
    Problem(Case problem, QString fileName, QString message);
    Case m_case;
    QString m_fileName;
};

// The app's own "vantled" folder among its carried copies (ProgramPlaces): the build folder's
// share/vantle/vantled, or the package's; empty when there is none.
QString mainFolder();

// Reads, verifies and unpacks the release for `platform` ("Linux x86_64", "Linux aarch64") from
// `folder`. Throws Problem, or the verification's CoreError unchanged. Synchronous.
Release load(const QString &platform, const QString &folder = mainFolder());
// Whether `folder` carries a verified release for the platform whose compressed file exists.
// Neither reads nor unpacks the executable. Never fails.
bool has(const QString &platform, const QString &folder = mainFolder());
// The version in `folder`'s manifest, unverified (it only labels what is carried).
std::optional<QString> versionIn(const QString &folder);

// For the main folder, worked out on first use and kept for the life of the process.
std::optional<QString> bundledVersion();
bool hasWindows();

// Set Up's source of the daemon: the releases of the main folder, verified and unpacked.
DaemonReleaseSource::Loader loader();

} // namespace BundledDaemon
