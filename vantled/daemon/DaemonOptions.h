#pragma once

// Where the daemon keeps its things and listens, from the command line and the environment.

#include <string>
#include <vector>

struct DaemonOptions {
    std::string socket;                  // --socket, else $VANTLED_SOCKET, else ~/.vantled/vantled.sock
    std::string dataFolder;              // --home, else $VANTLED_HOME, else ~/.vantled
    std::string home;                    // the account's home folder
    bool testHooks = false;              // --test-hooks: methods for tests; never in a service
    std::vector<std::string> testAgents; // --test-agent ID=PROGRAM (with --test-hooks)
    // A pipe on which the daemon says once whether it came up ("ok" or the error), for "start".
    int readyFd = -1;

    // Fills what the command line left empty.
    void resolve();
    std::string pidFile() const { return dataFolder + "/vantled.pid"; }
    std::string configFolder() const { return dataFolder + "/config"; }
    std::string historyFolder() const { return dataFolder + "/history"; }
    std::string logFile() const { return dataFolder + "/vantled.log"; }
};
