// What a session's I/O thread takes from its epoll descriptor: with more descriptors ready than
// any fixed batch (a tunnel's thousand flows), one call reports each once and returns.

#include "core/ssh/EpollReady.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <set>

TEST(EpollReady, EveryReadyDescriptorIsReportedOnceAndTheCallReturns)
{
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(epollFd, 0);
    std::vector<int> fds;
    for (int i = 0; i < 700; ++i) {
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        epoll_event wanted{};
        wanted.events = EPOLLIN;
        wanted.data.fd = fd;
        ASSERT_EQ(epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &wanted), 0);
        fds.push_back(fd);
    }
    std::vector<epoll_event> ready;
    takeReadyEvents(epollFd, fds.size(), ready);
    EXPECT_TRUE(ready.empty());

    // All but the last 50 become readable, and stay so (level-triggered) until read.
    for (std::size_t i = 0; i + 50 < fds.size(); ++i)
        ASSERT_EQ(eventfd_write(fds[i], 1), 0);
    takeReadyEvents(epollFd, fds.size(), ready);
    std::set<int> seen;
    for (const epoll_event &e : ready) {
        EXPECT_TRUE(e.events & EPOLLIN);
        EXPECT_TRUE(seen.insert(e.data.fd).second) << "reported twice: " << e.data.fd;
    }
    EXPECT_EQ(seen, std::set<int>(fds.begin(), fds.end() - 50));

    // Asked again, the ones still unread are there again: nothing is lost between calls.
    takeReadyEvents(epollFd, fds.size(), ready);
    EXPECT_EQ(ready.size(), fds.size() - 50);
    for (int fd : fds)
        close(fd);
    close(epollFd);
}
