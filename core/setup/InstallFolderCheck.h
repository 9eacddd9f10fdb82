#pragma once

// The one shell script that makes the folder a carried program goes into on a server, and refuses
// it when that folder, its bin folder or a folder on the way up to the home folder is a link,
// belongs to another account or is open to others for writing: the program runs as the person,
// so no other account may be able to put its own program in its place. Set Up's first installs
// and the app's updates of the daemon and of the account service all run it.

#include <QByteArray>

class InstallFolderCheck {
public:
    // A script for `sh -c` that sets the program's folder from `folderExpression` (shell text of
    // the caller's own, never outside text: "\"$1\"" takes it from the first argument), checks it,
    // makes it and its bin folder (mode 0700), checks again and prints the bin folder. A folder it
    // refuses ends it with status 6 and one line on standard error: which folder, why, and what
    // to do. `program` names the program in the messages ("the Vantle Daemon"); it goes in
    // single-quoted.
    static QByteArray prepareScript(const QByteArray &folderExpression, const QByteArray &program);
};
