// The installed interruption check and the fork generation.
#include "interrupt.hpp"

#include <pthread.h>

namespace ostrel {

Interrupted::~Interrupted() = default;

ForkedDuringCall::ForkedDuringCall()
    : std::runtime_error("the process forked in the middle of this call; the child discarded the partial result") {}
ForkedDuringCall::~ForkedDuringCall() = default;

namespace detail {
InterruptCheck g_interrupt_check = nullptr;
std::uint64_t g_fork_generation = 0;

namespace {
// Runs in the child only, while it is still single-threaded.
void on_fork_child() { ++g_fork_generation; }
}  // namespace

void install_fork_handler() {
    static const bool installed = (::pthread_atfork(nullptr, nullptr, &on_fork_child), true);
    (void)installed;
}
}  // namespace detail

void set_interrupt_check(InterruptCheck check) {
    detail::install_fork_handler();  // a poll can only see a fork the generation counts
    detail::g_interrupt_check = check;
}

}  // namespace ostrel
