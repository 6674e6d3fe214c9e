// The out-of-line part of the word buffer (see word_buffer.hpp).
#include "word_buffer.hpp"

#include <cstring>

namespace ostrel {

std::uint64_t WordBuffer::next_after_refill() {
    if (m_fork_generation != detail::g_fork_generation) drop();
    if (m_pos == CAPACITY) {
        // This may run without the interpreter, where no MemoryError can be
        // raised: without memory for a buffer, each word is a batch of its own.
        if (!allocate()) {
            std::uint64_t word;
            fill_fresh_stream(&word, 1, false);
            return word;
        }
        fill_fresh_stream(m_words, CAPACITY, false);
        m_pos = 0;
    }
    return m_words[m_pos++];
}

void WordBuffer::fill(std::uint64_t* out, std::size_t n, bool interruptible) {
    if (m_fork_generation != detail::g_fork_generation) drop();
    std::size_t done = 0;
    if (m_words != nullptr) {
        const std::size_t have = CAPACITY - m_pos;
        done = have < n ? have : n;
        std::memcpy(out, m_words + m_pos, done * sizeof *out);
        m_pos += done;
    }
    if (n - done >= CAPACITY) {
        fill_fresh_stream(out + done, n - done, interruptible);
        return;
    }
    while (done < n) out[done++] = next_uint64();
}

}  // namespace ostrel
