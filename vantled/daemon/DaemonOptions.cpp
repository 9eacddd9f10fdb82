/*
 * Fills the fields left empty, home first because both defaults are built on it; a VANTLED_HOME
 * that isn't an absolute path is passed over for the default.
 */
#include "vantled/daemon/DaemonOptions.h"

#include "common/Account.h"

#include <cstdlib>

void DaemonOptions::resolve()
{
    if (home.empty())
        home = Account::current().home;
    if (dataFolder.empty()) {
        const char *given = std::getenv("VANTLED_HOME");
        dataFolder = given && given[0] == '/' ? given : home + "/.vantled";
    }
    if (socket.empty()) {
        const char *given = std::getenv("VANTLED_SOCKET");
        socket = given && given[0] ? given : home + "/.vantled/vantled.sock";
    }
}
