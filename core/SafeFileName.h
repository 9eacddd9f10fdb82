#pragma once

// The name a file from elsewhere (a server, a reply) is saved under on this computer: what a person
// reads in the file manager is what the name is, and no tool takes it for something else. Line
// breaks and other control characters, and slashes, become "_"; the marks that reverse the
// direction of text ("cod.exe" shown as "exe.doc") are dropped; spaces at either end are trimmed;
// leading dashes become "_" (so no command reads the name as an option); and a name left empty,
// "." or ".." becomes "download".

#include <QString>

QString safeFileName(const QString &name);
