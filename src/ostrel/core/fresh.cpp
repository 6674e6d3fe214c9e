// Fresh readings for a batch, the fork generation and the batch clock (see fresh.hpp).
#include "fresh.hpp"

#include <pthread.h>
#include <chrono>

#include "../entropy/entropy.hpp"
#include "../hash/stream.hpp"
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
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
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

void fill_fresh_stream(std::uint64_t* words, std::size_t count, bool interruptible) {
    if (count == 0) return;
    unsigned char key_bytes[STREAM_KEY_BYTES];
    entropy_get_bytes(key_bytes, sizeof key_bytes);
    const std::uint64_t tau = detail::timestamp_ns();
    StreamKey key = stream_key(key_bytes);
    secure_wipe(key_bytes, sizeof key_bytes);
    const std::size_t blocks = count / STREAM_BLOCK_WORDS;
    try {
        fill_stream(key, tau, 0, words, blocks, interruptible);
    } catch (...) {
        secure_wipe(&key, sizeof key);
        throw;
    }
    if (const std::size_t rest = count % STREAM_BLOCK_WORDS) {
        std::uint64_t last[STREAM_BLOCK_WORDS];
        stream_blocks(key, tau, blocks, last, 1);
        for (std::size_t i = 0; i < rest; ++i) words[STREAM_BLOCK_WORDS * blocks + i] = last[i];
        secure_wipe(last, sizeof last);
    }
    secure_wipe(&key, sizeof key);
}

}  // namespace ostrel
