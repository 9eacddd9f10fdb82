#pragma once

// The Asio context inside the event loop, for the loop and the HTTP server only (it includes
// Asio; nothing else of ours does).

#include "service/http/EventLoop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

namespace svc {

struct EventLoop::Private {
    boost::asio::io_context context{1};
    boost::asio::signal_set signals{context, SIGINT, SIGTERM};
};

} // namespace svc
