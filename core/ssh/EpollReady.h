#pragma once

// What an epoll descriptor reports ready now, without waiting.

#include <sys/epoll.h>

#include <cstddef>
#include <vector>

// Fills `out` with every descriptor of `epollFd` that is ready now, each once, in one call:
// `watched` is how many descriptors the set holds. Level-triggered descriptors stay ready until
// they are served, so asking again until a short batch comes back never ends while more of them
// are ready than a batch holds; one call with room for all of them takes each exactly once.
void takeReadyEvents(int epollFd, std::size_t watched, std::vector<epoll_event> &out);
