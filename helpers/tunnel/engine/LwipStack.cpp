#include "helpers/tunnel/engine/LwipStack.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {
// lwIP allocates a packet's buffer with a 16-bit size: a large one is taken in pieces.
constexpr std::size_t kPiece = 32768;
} // namespace

void LwipStack::start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::mutex lock;
        std::condition_variable ready;
        bool up = false;
        struct Wait {
            std::mutex *lock;
            std::condition_variable *ready;
            bool *up;
        } wait{&lock, &ready, &up};
        tcpip_init(
            [](void *arg) {
                auto *w = static_cast<Wait *>(arg);
                std::lock_guard guard(*w->lock);
                *w->up = true;
                w->ready->notify_all();
            },
            &wait);
        std::unique_lock guard(lock);
        ready.wait(guard, [&] { return up; });
    });
}

pbuf *LwipStack::packetBuffer(const quint8 *data, std::size_t size)
{
    pbuf *first = nullptr;
    for (std::size_t at = 0; at < size;) {
        const std::size_t piece = std::min(kPiece, size - at);
        pbuf *p = pbuf_alloc(PBUF_RAW, u16_t(piece), PBUF_RAM);
        if (!p) {
            if (first)
                pbuf_free(first);
            return nullptr;
        }
        pbuf_take(p, data + at, u16_t(piece));
        if (first)
            pbuf_cat(first, p);
        else
            first = p;
        at += piece;
    }
    return first;
}
