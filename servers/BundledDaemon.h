#pragma once

// The daemon executables the app carries for Set Up to install on servers.

#include <QString>

namespace BundledDaemon {
// Whether the app carries a verified daemon release for the platform (as the SSH layer names it,
// for example "Windows x86_64"). Never fails.
bool has(const QString &platform);
// `has` for "Windows x86_64", worked out on first use and kept for the life of the process.
bool hasWindows();
} // namespace BundledDaemon
