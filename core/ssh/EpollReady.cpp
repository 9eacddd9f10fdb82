/*
 * Polls an epoll set with a zero timeout, asking again only when a signal interrupted the call.
 */
#include "core/ssh/EpollReady.h"

#include <algorithm>
#include <cerrno>
#include <climits>

void takeReadyEvents(int epollFd, std::size_t watched, std::vector<epoll_event> &out)
{
    // epoll_wait refuses a count of 0 and takes an int, hence both bounds.
    out.resize(std::clamp<std::size_t>(watched, 1, INT_MAX));
    int n;
    do
        n = epoll_wait(epollFd, out.data(), int(out.size()), 0);
    while (n < 0 && errno == EINTR);
    out.resize(std::size_t(std::max(n, 0)));
}
