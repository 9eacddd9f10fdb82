/*
 * Holds the tail of a byte stream in a fixed circular buffer, where append() and from() each copy
 * in at most two pieces around the wrap.
 */
#include "vantled/terminals/OutputRing.h"

#include <algorithm>
#include <cstring>

// At least one byte, since positions are taken modulo the capacity.
OutputRing::OutputRing(size_t capacity) : m_buffer(std::max<size_t>(capacity, 1)) {}

void OutputRing::append(std::string_view bytes)
{
    m_end += int64_t(bytes.size());
    const size_t capacity = m_buffer.size();
    if (bytes.size() >= capacity) {
        // Only the newest `capacity` bytes stay.
        std::memcpy(m_buffer.data(), bytes.data() + bytes.size() - capacity, capacity);
        m_head = 0;
        m_size = capacity;
        return;
    }
    const size_t first = std::min(bytes.size(), capacity - m_head);
    std::memcpy(m_buffer.data() + m_head, bytes.data(), first);
    std::memcpy(m_buffer.data(), bytes.data() + first, bytes.size() - first);
    m_head = (m_head + bytes.size()) % capacity;
    m_size = std::min(capacity, m_size + bytes.size());
}

// With capacity 8 and ten single bytes appended, m_head is 2; from(5) wants 5 bytes, begins at
// index 5, copies 3 up to the buffer's end and then 2 from its front.
std::string OutputRing::from(int64_t offset) const
{
    offset = std::clamp(offset, start(), m_end);
    const size_t count = size_t(m_end - offset);
    const size_t capacity = m_buffer.size();
    // The byte at m_end - 1 sits just before m_head.
    const size_t begin = (m_head + capacity - count % capacity) % capacity;
    std::string out(count, '\0');
    const size_t first = std::min(count, capacity - begin);
    std::memcpy(out.data(), m_buffer.data() + begin, first);
    std::memcpy(out.data() + first, m_buffer.data(), count - first);
    return out;
}
