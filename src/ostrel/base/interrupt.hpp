// Interruption of long loops, and forks in the middle of them. The host installs
// a check (the Python modules' runs the signal handlers and throws Interrupted
// when one raised, Ctrl-C's KeyboardInterrupt among them); every loop that can run
// for more than a moment calls it every INTERRUPT_STRIDE steps. A handler may also
// fork: the child then returns from the check in the middle of its parent's call,
// with the parent's readings, key and partial output. The poll sees that (the fork
// generation moved) and throws ForkedDuringCall in the child, so that no loop hands
// out what its parent also hands out: fresh fills start again from new readings,
// every other loop fails. Without a host check the polls do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace ostrel {

using InterruptCheck = void (*)();

// Thrown by a host's check to abandon a loop; the host's own error (a Python
// exception) stays set and is what the caller sees.
struct [[gnu::visibility("default")]] Interrupted {
    virtual ~Interrupted();
};

// Thrown in a child that was forked while one of its parent's loops polled.
class [[gnu::visibility("default")]] ForkedDuringCall : public std::runtime_error {
public:
    ForkedDuringCall();
    ~ForkedDuringCall() override;
};

// Installs the check (null removes it). Called by the host before any draw.
void set_interrupt_check(InterruptCheck check);

namespace detail {
extern InterruptCheck g_interrupt_check;
// Bumped in the child of every fork; a word source that sees a different value than
// the one it recorded drops what it buffered (cache, Gaussian spare, words), so a
// child never hands out values its parent already handed out.
extern std::uint64_t g_fork_generation;
// Installs the child handler that bumps it (once per process; idempotent).
void install_fork_handler();
}  // namespace detail

inline void poll_interrupt() {
    if (detail::g_interrupt_check == nullptr) return;
    const std::uint64_t generation = detail::g_fork_generation;
    detail::g_interrupt_check();
    if (detail::g_fork_generation != generation) throw ForkedDuringCall();
}

// Steps between two polls: well under a millisecond of the slowest per-element
// work (a few tens of nanoseconds), and a negligible share of the fastest.
constexpr std::size_t INTERRUPT_STRIDE = std::size_t{1} << 14;

// Counts the steps of one loop (or of nested loops) and polls every stride.
class InterruptPoll {
public:
    void step() { advance(1); }
    void advance(std::size_t steps) {
        m_done += steps;
        if (m_done >= INTERRUPT_STRIDE) {
            m_done = 0;
            poll_interrupt();
        }
    }

private:
    std::size_t m_done = 0;
};

// out[i] = draw() for i in [0, n), in order, polling between strides.
template <class T, class Draw>
void fill_polled(T* out, std::size_t n, Draw draw) {
    static_assert((INTERRUPT_STRIDE & (INTERRUPT_STRIDE - 1)) == 0, "the stride is a power of two");
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0 && (i & (INTERRUPT_STRIDE - 1)) == 0) poll_interrupt();
        out[i] = draw();
    }
}

}  // namespace ostrel
