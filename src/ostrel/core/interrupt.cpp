// The installed interruption check.
#include "interrupt.hpp"

namespace ostrel {

namespace detail {
InterruptCheck g_interrupt_check = nullptr;
}  // namespace detail

void set_interrupt_check(InterruptCheck check) { detail::g_interrupt_check = check; }

}  // namespace ostrel
