#pragma once

// Where the app, its helper programs and the copies it carries for servers are. An installed
// package keeps the app in bin/, the helpers (vantle-tunnel, vantle-notify) in libexec/vantle,
// the loadable modules in lib/vantle and the carried copies (vantled, vantle-service) in
// share/vantle, all under one prefix; a build folder keeps the programs and modules in its top
// folder and the carried copies in its share/vantle. Which one holds a program is told from the
// folder of its own executable, so that a package unpacked anywhere (a DESTDIR, another prefix)
// finds its own files.

#include <QString>

namespace ProgramPlaces {

struct Places {
    bool installed = false;
    QString app;     // the app's program
    QString helpers; // the folder of the helper programs
    QString modules; // the folder of the modules the app loads
    QString data;    // the folder of the carried copies
};

// The places seen from a program whose executable is in `programFolder`: an installed package
// where it is the package's bin/ or libexec/vantle, a build folder otherwise.
Places from(const QString &programFolder);
// The places of this process.
Places current();

// The app (VANTLE_APP_PATH overrides), a helper program by its file name, a module by its file
// name, a carried copy's folder by its name ("vantled", "vantle-service").
QString app();
QString helper(const QString &name);
QString module(const QString &name);
QString carried(const QString &name);

} // namespace ProgramPlaces
