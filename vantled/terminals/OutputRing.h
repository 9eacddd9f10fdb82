#pragma once

// A terminal's output kept for replay: the newest `capacity` bytes of the stream, numbered by
// their offset from the stream's first byte. Older bytes are overwritten as new ones come.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class OutputRing {
public:
    explicit OutputRing(size_t capacity);

    void append(std::string_view bytes);
    // The offset after the last byte written (the stream's length so far).
    int64_t end() const { return m_end; }
    // The offset of the oldest byte still held.
    int64_t start() const { return m_end - int64_t(m_size); }
    size_t capacity() const { return m_buffer.size(); }
    // The bytes held from `offset` (raised to start(), lowered to end()) to the end.
    std::string from(int64_t offset) const;

private:
    std::vector<char> m_buffer;
    size_t m_head = 0; // where the next byte goes
    size_t m_size = 0;
    int64_t m_end = 0;
};
