// Fresh readings for a batch, the fork generation and the batch clock (see fresh.hpp).
#include "fresh.hpp"

#include <chrono>
#include <pthread.h>

#include "../entropy/entropy.hpp"
#include "batch_fill.hpp"

namespace ostrel {

namespace detail {
std::uint64_t g_fork_generation = 0;

namespace {
// Runs in the child only, while it is still single-threaded.
void on_fork_child() { ++g_fork_generation; }
}  // namespace

void install_fork_handler() {
    static const bool installed = (::pthread_atfork(nullptr, nullptr, &on_fork_child), true);
    (void)installed;
}

std::uint64_t timestamp_ns() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(ns));
}
}  // namespace detail

void fill_fresh_batch(std::uint64_t* words, double* units, std::size_t count, bool interruptible) {
    if (count == 0) return;
    const std::uint64_t base_entropy = entropy_get_64();
    const std::uint64_t base_timestamp = detail::timestamp_ns();
    fill_batch(base_entropy, base_timestamp, 0, words, units, count, interruptible);
}

}  // namespace ostrel
