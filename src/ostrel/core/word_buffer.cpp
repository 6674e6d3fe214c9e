// The out-of-line part of the word buffer (see word_buffer.hpp).
#include "word_buffer.hpp"

namespace ostrel {

std::uint64_t WordBuffer::next_after_refill() {
    if (m_fork_generation != detail::g_fork_generation) drop();
    if (m_pos == CAPACITY) {
        // This may run without the interpreter, where no MemoryError can be
        // raised: without memory for a buffer, each word is a batch of its own.
        if (!allocate()) {
            std::uint64_t word;
            fill_fresh_words(&word, 1);
            return word;
        }
        fill_fresh_words(m_words, CAPACITY);
        m_pos = 0;
    }
    return m_words[m_pos++];
}

}  // namespace ostrel
