// Interruption of long loops. The host installs a check (the Python module's
// raises KeyboardInterrupt when Ctrl-C is pending); every loop that can run for
// more than a moment calls it every INTERRUPT_STRIDE steps, and the check aborts
// the loop by throwing. Without a host check the polls do nothing.
#pragma once

#include <cstddef>

namespace ostrel {

using InterruptCheck = void (*)();

// Installs the check (null removes it). Called once by the host before any draw.
void set_interrupt_check(InterruptCheck check);

namespace detail {
extern InterruptCheck g_interrupt_check;
}  // namespace detail

inline void poll_interrupt() {
    if (detail::g_interrupt_check != nullptr) detail::g_interrupt_check();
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
