// The out-of-line part of the word buffer (see word_buffer.hpp).
#include "word_buffer.hpp"

#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace ostrel {

namespace {
WordBuffer::FailureHook g_failure_hook = nullptr;
WordBuffer::PendingCheck g_pending = nullptr;
}  // namespace

void WordBuffer::set_failure_hook(FailureHook hook, PendingCheck pending) {
    g_failure_hook = hook;
    g_pending = pending;
}

std::uint64_t WordBuffer::filler() {
    // SplitMix64's output mix over a Weyl counter: every word differs from the last,
    // so the caller's loops see varied words; nothing in them is secret.
    m_failed = true;
    std::uint64_t z = (m_filler += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

void WordBuffer::refill() {
    const std::size_t want = m_size == 0 ? FIRST_REFILL : (2 * m_size < CAPACITY ? 2 * m_size : CAPACITY);
    if (want != m_size) {
        // This may run without the interpreter, where no MemoryError can be raised:
        // without memory for a larger buffer the old one serves, and without any,
        // each word is a fill of its own.
        if (auto* grown = new (std::nothrow) std::uint64_t[want]) {
            delete[] m_words;
            m_words = grown;
            m_size = want;
        }
    }
    if (m_words == nullptr) return;
    m_pos = m_end = 0;
    fill_fresh_stream(m_words, m_size, false);
    m_end = m_size;
}

std::uint64_t WordBuffer::next_after_refill() {
    if (m_fork_generation != detail::g_fork_generation) drop();
    if (m_pos == m_end) {
        // The caller already fails: its words are fillers, without another key attempt.
        if (m_failing && g_pending != nullptr && g_pending()) return filler();
        try {
            refill();
            m_failing = false;
            if (m_words == nullptr) {
                std::uint64_t word;
                fill_fresh_stream(&word, 1, false);
                return word;
            }
        } catch (const std::exception& e) {
            m_failing = true;
            ++m_refusals;
            const auto* refused = dynamic_cast<const std::system_error*>(&e);
            m_refusal_errno = refused != nullptr ? refused->code().value() : 0;
            if (g_failure_hook != nullptr) g_failure_hook(e);
            return filler();
        }
    }
    return m_words[m_pos++];
}

void WordBuffer::fill(std::uint64_t* out, std::size_t n, bool interruptible) {
    if (m_fork_generation != detail::g_fork_generation) drop();
    const std::uint64_t generation = detail::g_fork_generation;
    // What is buffered first, then a long run straight from the stream, then refills.
    const std::size_t have = m_end - m_pos;
    const std::size_t buffered = have < n ? have : n;
    if (buffered != 0) std::memcpy(out, m_words + m_pos, buffered * sizeof *out);
    m_pos += buffered;
    std::size_t done = buffered;
    if (n - done >= CAPACITY) {
        fill_fresh_stream(out + done, n - done, interruptible);
        done = n;
    }
    while (done < n) {
        refill();
        if (m_words == nullptr) {  // no memory for a buffer: the rest as one fill
            fill_fresh_stream(out + done, n - done, false);
            break;
        }
        const std::size_t take = m_end < n - done ? m_end : n - done;
        std::memcpy(out + done, m_words, take * sizeof *out);
        m_pos = take;
        done += take;
    }
    if (detail::g_fork_generation != generation) {
        // A child forked during the long run, which started again under its own key;
        // the words taken from the buffer first were its parent's too.
        fill_fresh_stream(out, buffered, false);
    }
}

}  // namespace ostrel
