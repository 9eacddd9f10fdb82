#pragma once

// The daemon itself: takes its data folder, opens its stores, listens on its socket and serves
// clients on one event loop until SIGTERM or SIGINT. run() returns the exit status.

#include "vantled/daemon/DaemonOptions.h"

#include <string>

class Daemon {
public:
    explicit Daemon(DaemonOptions options) : m_options(std::move(options)) {}
    int run();

    static std::string version();

private:
    void ready(const std::string &status);

    DaemonOptions m_options;
};
