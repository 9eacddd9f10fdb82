#include "helpers/tunnel/engine/FlowCredit.h"

#include <algorithm>

std::size_t FlowCredit::take()
{
    // Reopened but unwritten bytes never pass the bound: reopened <= written + bound.
    const std::uint64_t limit = std::min(m_received, m_written + m_bound);
    if (limit <= m_reopened)
        return 0;
    const std::uint64_t out = limit - m_reopened;
    m_reopened = limit;
    return std::size_t(out);
}
