// The out-of-line part of the word buffer (see word_buffer.hpp).
#include "word_buffer.hpp"

namespace ostrel {

std::uint64_t WordBuffer::next_after_refill() {
    if (m_fork_generation != detail::g_fork_generation) drop();
    if (m_pos == CAPACITY) refill();
    return m_words[m_pos++];
}

}  // namespace ostrel
