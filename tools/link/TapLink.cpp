#include "TapLink.h"

#include "Namespaces.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {
std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A tap named `name` in the calling thread's namespace, read and written without blocking; -1 when
// it could not be made.
int makeTap(const std::string &name, std::string *why)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("no /dev/net/tun: ") + std::strerror(errno);
        return -1;
    }
    ifreq request{};
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) != 0) {
        *why = "the tap " + name + " could not be made: " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

TapLink::TapLink(End server, End client, LinkDirection::Settings down, LinkDirection::Settings up)
    : m_server(std::move(server)), m_client(std::move(client)), m_down(down), m_up(up)
{}

TapLink::~TapLink()
{
    if (m_serverFd >= 0)
        ::close(m_serverFd);
    if (m_clientFd >= 0)
        ::close(m_clientFd);
}

bool TapLink::open(std::string *why)
{
    for (auto [end, fd] : {std::pair{&m_server, &m_serverFd}, std::pair{&m_client, &m_clientFd}}) {
        const InNamespace there(end->namespacePath);
        if (!there.ok()) {
            *why = "the namespace " + end->namespacePath + " could not be entered: " + std::strerror(errno);
            return false;
        }
        *fd = makeTap(end->tap, why);
        if (*fd < 0)
            return false;
    }
    return true;
}

void TapLink::run(MappedCounters &counters, const volatile std::sig_atomic_t &stop)
{
    // Woken when a frame is due, not up to 50 us later, and ahead of whatever else the machine
    // runs on the link's core (kernel threads, other programs not kept off it): a link does not
    // hold frames because something else had the CPU. It sleeps between frames, so this takes
    // little from anyone; where the system refuses it, the link runs as any program.
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
    const sched_param realtime{1};
    ::sched_setscheduler(0, SCHED_FIFO, &realtime);
    struct Way {
        int from, to;
        LinkDirection &link;
        LinkCounters::Direction &shown;
        LinkCounters::Delivery delivery{};
    };
    Way ways[] = {{m_serverFd, m_clientFd, m_down, counters->down}, {m_clientFd, m_serverFd, m_up, counters->up}};
    std::vector<std::uint8_t> buffer(65536);
    pollfd polled[] = {{m_serverFd, POLLIN, 0}, {m_clientFd, POLLIN, 0}};
    while (!stop) {
        std::int64_t now = nowNs();
        for (Way &way : ways) {
            while (const std::vector<std::uint8_t> *frame = way.link.due(now)) {
                const std::int64_t late = now - way.link.nextOut();
                way.delivery.late += late > 1000000 ? 1 : 0;
                way.delivery.mostLateNs = std::max(way.delivery.mostLateNs, late);
                if (::write(way.to, frame->data(), frame->size()) != ssize_t(frame->size()))
                    ++way.delivery.writeFailures;
                way.link.taken();
            }
        }
        for (Way &way : ways)
            counters->publish(way.shown, way.link.counters(), way.delivery);
        const std::int64_t next = std::min(m_down.nextOut(), m_up.nextOut());
        timespec wait{};
        if (next != LinkDirection::never) {
            const std::int64_t ns = std::max<std::int64_t>(0, next - now);
            wait = {time_t(ns / 1000000000), long(ns % 1000000000)};
        }
        if (::ppoll(polled, 2, next == LinkDirection::never ? nullptr : &wait, nullptr) < 0 && errno != EINTR)
            return;
        now = nowNs();
        for (int i = 0; i < 2; ++i) {
            if (!(polled[i].revents & POLLIN))
                continue;
            // A bounded batch from each side in turn, so that neither starves the other.
            for (int frames = 0; frames < 64; ++frames) {
                const ssize_t n = ::read(ways[i].from, buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                ways[i].link.offer(now, buffer.data(), std::size_t(n));
            }
        }
    }
}
