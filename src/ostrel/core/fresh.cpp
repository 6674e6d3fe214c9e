// Fresh readings for a batch or a stream fill, and the batch clock (see fresh.hpp).
#include "fresh.hpp"

#include <chrono>

#include "../entropy/entropy.hpp"
#include "../stream/stream.hpp"
#include "batch_fill.hpp"

namespace ostrel {

namespace detail {
std::uint64_t timestamp_ns() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(ns));
}

namespace {
// Runs fill() until it completes in the process that started it or in a child
// forked at one of its polls, which starts it again from new readings.
template <class Fill>
void until_complete(Fill fill) {
    for (;;) {
        try {
            fill();
            return;
        } catch (const ForkedDuringCall&) {
        }
    }
}

// use(key, tau) under a fresh key: the key, its state and what the keyed code
// spilled on this thread are wiped afterwards, whether use returns or throws.
void with_key_once(const StreamKeyUse& use) {
    unsigned char key_bytes[STREAM_KEY_BYTES];
    entropy_get_key(key_bytes, sizeof key_bytes);
    const std::uint64_t tau = timestamp_ns();
    StreamKey key = stream_key(key_bytes);
    secure_wipe(key_bytes, sizeof key_bytes);
    try {
        use(key, tau);
    } catch (...) {
        secure_wipe(&key, sizeof key);
        burn_stack_and_registers();
        throw;
    }
    secure_wipe(&key, sizeof key);
    burn_stack_and_registers();  // what the key block and the kernels spilled on this thread
}
}  // namespace
}  // namespace detail

void fill_fresh_batch(std::uint64_t* words, double* units, std::size_t count, bool interruptible) {
    if (count == 0) return;
    detail::until_complete([&] {
        const std::uint64_t base_entropy = entropy_get_64();
        const std::uint64_t base_timestamp = detail::timestamp_ns();
        fill_batch(base_entropy, base_timestamp, 0, words, units, count, interruptible);
    });
}

void with_fresh_stream_key(const StreamKeyUse& use) {
    detail::until_complete([&] { detail::with_key_once(use); });
}

void fill_fresh_stream(std::uint64_t* words, std::size_t count, bool interruptible) {
    if (count == 0) return;
    with_fresh_stream_key(
        [&](const StreamKey& key, std::uint64_t tau) { fill_stream(key, tau, 0, words, count, interruptible); });
}

}  // namespace ostrel
