/*
 * Holds undelivered pushes sorted by the time they were first made, trimming on each insertion;
 * takeAll empties the box for a retry, and what fails again comes back through keep with its old
 * time, so a push ages across tries.
 */
#include "vantled/push/PushOutbox.h"

#include <algorithm>

namespace {

bool sameChat(const PushDelivery &a, const PushDelivery &b)
{
    return a.gateway == b.gateway && a.targetId == b.targetId && a.chatId == b.chatId;
}

} // namespace

void PushOutbox::keep(Kept kept)
{
    const auto at = std::upper_bound(m_kept.begin(), m_kept.end(), kept.madeAt,
                                     [](int64_t made, const Kept &k) { return made < k.madeAt; });
    m_kept.insert(at, std::move(kept));
    // Newest first: past `perChat` of one chat, the older ones go.
    std::vector<bool> drop(m_kept.size(), false);
    for (size_t i = m_kept.size(); i-- > 0;) {
        size_t same = 0;
        for (size_t j = i + 1; j < m_kept.size(); ++j)
            if (!drop[j] && sameChat(m_kept[i].delivery, m_kept[j].delivery))
                ++same;
        // With perChat 3 and four pushes of one chat, the newest three count 0, 1 and 2 newer ones
        // and stay; the oldest counts 3 and goes.
        drop[i] = same >= perChat;
    }
    size_t i = 0;
    m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(), [&](const Kept &) { return drop[i++]; }), m_kept.end());
    if (m_kept.size() > most)
        m_kept.erase(m_kept.begin(), m_kept.begin() + std::ptrdiff_t(m_kept.size() - most));
}

std::vector<PushOutbox::Kept> PushOutbox::takeAll(int64_t now)
{
    std::vector<Kept> young;
    // A push exactly longestMs old still goes out.
    for (Kept &k : m_kept)
        if (now - k.madeAt <= longestMs)
            young.push_back(std::move(k));
    m_kept.clear();
    return young;
}

bool PushOutbox::worthAnotherTry(int status)
{
    return status == 0 || status == 408 || status == 425 || status == 429 || status >= 500;
}
