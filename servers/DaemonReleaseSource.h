#pragma once

// Where Set Up gets the daemon executable it installs: a loader given the server's platform
// ("Linux x86_64") that returns a verified release with its executable, or throws an error whose
// message says why there is none. The app installs the loader of the releases it carries; tests
// install their own. Without one, every platform has none.

#include "core/Errors.h"
#include "core/ssh/SetupTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct CarriedDaemon {
    DaemonUpload release;
    QByteArray binary; // the executable itself
};

namespace DaemonReleaseSource {
using Loader = std::function<CarriedDaemon(const QString &platform)>;
// The release for the platform; throws (a UserError or the verifier's error) when there is none.
CarriedDaemon load(const QString &platform);
// Installs the loader; an empty function brings back the one that has no release.
void setLoader(Loader loader);
// A loader for one executable file, for the platforms it names ("Linux x86_64"): its release is
// made from the file's own bytes. Throws a UserError for any other platform or an unreadable file.
Loader fromFile(QString path, QString version, QStringList platforms);
} // namespace DaemonReleaseSource
