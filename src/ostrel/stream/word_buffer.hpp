// Words one at a time, for callers that take them so: NumPy's bit-generator
// interface and the standard library's Random. A buffer of words of the keyed
// stream, refilled under a fresh 256-bit key when used up (the key is wiped as
// soon as the buffer is full). It touches no Python object and takes no lock
// (NumPy calls it with its own lock held and the interpreter lock released), and
// a forked child drops what its parent buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "../base/interrupt.hpp"
#include "../core/fresh.hpp"

namespace ostrel {

// The two 32-bit halves of each word, low then high: a word is drawn every other time.
class Halves {
public:
    template <class NextWord>
    std::uint32_t next(NextWord next_word) {
        if (m_has_half) {
            m_has_half = false;
            return m_half;
        }
        const std::uint64_t word = next_word();
        m_half = static_cast<std::uint32_t>(word >> 32);
        m_has_half = true;
        return static_cast<std::uint32_t>(word);
    }
    void drop() { m_has_half = false; }

private:
    std::uint32_t m_half = 0;
    bool m_has_half = false;
};

class WordBuffer {
public:
    // Words of a full refill. Each refill costs a system call for the key (about a
    // microsecond here) and a burn of the stack besides its words; at 16384 words
    // (128 KiB, in the second-level cache) that is 0.1 ns a word, and NumPy's own loops
    // on these words cost what they cost on PCG64's (at 4096 words they cost 5-10% more).
    static constexpr std::size_t CAPACITY = 16384;
    // The first refill makes this many; each later one twice the last, up to CAPACITY:
    // a generator that draws a little (Dask makes one per chunk) holds a little.
    static constexpr std::size_t FIRST_REFILL = 64;
    static_assert(CAPACITY <= INTERRUPT_STRIDE, "a refill must never poll: it may run without the interpreter");

    // A refill that fails where no exception can leave (NumPy's per-value calls; the
    // kernel refused a key) is reported to the host, whose caller then fails (the
    // Python error is set), and the word handed out is a filler word: words of a
    // plain counter-based mix, never secret and never random, that let any rejection
    // loop of the caller end at once instead of spinning on one constant word. While
    // the host says the caller already fails (`pending`), further words are fillers
    // too, without another attempt at a key; a caller that is not failing yet first
    // tries a refill again. So a filler word only ever reaches a call that fails.
    using FailureHook = void (*)(const std::exception& failure);
    using PendingCheck = bool (*)();
    static void set_failure_hook(FailureHook hook, PendingCheck pending);

    WordBuffer() { detail::install_fork_handler(); }
    ~WordBuffer() { delete[] m_words; }
    WordBuffer(const WordBuffer&) = delete;
    WordBuffer& operator=(const WordBuffer&) = delete;

    std::uint64_t next_uint64() {
        // NumPy calls this once per value through a pointer: the common case is
        // kept to a few instructions, with the rare ones out of line.
        if (__builtin_expect(m_pos == m_end || m_fork_generation != detail::g_fork_generation, 0))
            return next_after_refill();
        return m_words[m_pos++];
    }

    // The words buffered and not yet handed out, in the order next_uint64 would hand
    // them out, for a caller that reads them in place and then says how many it took
    // (consume); none unless they are this process's (a forked child drops them).
    const std::uint64_t* buffered(std::size_t& count) const {
        count = m_fork_generation == detail::g_fork_generation ? m_end - m_pos : 0;
        return m_words + m_pos;
    }
    void consume(std::size_t n) { m_pos += n; }

    // Both halves of a word, low then high, before the next word is drawn.
    std::uint32_t next_uint32() {
        if (m_fork_generation != detail::g_fork_generation) drop();
        const std::uint32_t half = m_halves.next([this] { return next_uint64(); });
        // A filler word's other half must not wait for a later call, which may succeed.
        if (__builtin_expect(m_failing, 0)) m_halves.drop();
        return half;
    }

    // n words into out, in the order next_uint64 would hand them out: what is
    // buffered first, then a long run straight from one fresh stream fill of its
    // own. `interruptible`: the long run polls (only with the interpreter lock held).
    // Throws what the fill throws (a refused key, an interruption) and then hands out nothing.
    void fill(std::uint64_t* out, std::size_t n, bool interruptible);

    // Refills refused so far, and the errno of the last: a caller whose own code may
    // lose the error the hook set (Python code run after the refusal) compares counts.
    std::uint64_t refusals() const { return m_refusals; }
    int last_refusal_errno() const { return m_refusal_errno; }

    // True once after a filler word was handed out (the hook was told of the failure).
    bool take_failure() {
        if (__builtin_expect(!m_failed, 1)) return false;  // the common case reads and writes nothing more
        m_failed = false;
        return true;
    }

    // NumPy's convention: the top 53 bits times 2^-53, in [0, 1). Converted as a
    // signed value (it fits in 53 bits): one instruction, where an unsigned 64-bit
    // conversion needs a branch on CPUs without AVX-512.
    double next_double() {
        return static_cast<double>(static_cast<std::int64_t>(next_uint64() >> 11)) * (1.0 / 9007199254740992.0);
    }

private:
    friend struct WordBufferTestAccess;

    // Drops what a forked child inherited, refills if empty, and hands out the next
    // word; a failed refill is reported to the hook and hands out a filler word.
    [[gnu::noinline]] std::uint64_t next_after_refill();
    std::uint64_t filler();
    // Refills the empty buffer (growing it); throws when the kernel refuses a key.
    void refill();
    void drop() {
        m_fork_generation = detail::g_fork_generation;
        m_pos = m_end;
        m_halves.drop();
    }

    std::uint64_t* m_words = nullptr;
    std::size_t m_size = 0;  // words allocated
    std::size_t m_pos = 0;   // the next word handed out
    std::size_t m_end = 0;   // words filled: empty when m_pos == m_end
    Halves m_halves;
    bool m_failed = false;
    bool m_failing = false;      // the last refill failed: the buffer is empty
    std::uint64_t m_filler = 0;  // the filler words' counter
    std::uint64_t m_refusals = 0;
    int m_refusal_errno = 0;
    std::uint64_t m_fork_generation = detail::g_fork_generation;
};

}  // namespace ostrel
