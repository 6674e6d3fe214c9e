// Batch fills on one thread or several (see batch_fill.hpp).
#include "batch_fill.hpp"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "../hash/word_hash.hpp"
#include "interrupt.hpp"

namespace ostrel {

namespace {
std::atomic<std::size_t> g_threads{1};

struct Range {
    std::uint64_t first;
    std::size_t offset;
    std::size_t count;
};

// One range, a stride at a time; between strides the calling thread polls for
// signals (when asked) and every thread checks whether the fill was abandoned.
void fill_range(std::uint64_t e, std::uint64_t t, const Range& r, std::uint64_t* words, double* units,
                bool poll, const std::atomic<bool>& stop) {
    const WordFillFn fill = active_word_hash_kernel().fill;
    for (std::size_t done = 0; done < r.count; done += INTERRUPT_STRIDE) {
        if (done > 0) {
            if (poll) poll_interrupt();
            if (stop.load(std::memory_order_relaxed)) return;
        }
        const std::size_t n = r.count - done < INTERRUPT_STRIDE ? r.count - done : INTERRUPT_STRIDE;
        const std::size_t at = r.offset + done;
        fill(e, t, r.first + done, words != nullptr ? words + at : nullptr, units != nullptr ? units + at : nullptr, n);
    }
}
}  // namespace

void set_threads(std::size_t n) { g_threads.store(n == 0 ? 1 : n, std::memory_order_relaxed); }

std::size_t get_threads() { return g_threads.load(std::memory_order_relaxed); }

void fill_batch(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, std::uint64_t* words,
                double* units, std::size_t count, bool interruptible) {
    std::atomic<bool> stop{false};
    std::size_t threads = get_threads();
    if (count < THREADED_FILL_MIN_WORDS) threads = 1;
    if (threads > count / (THREADED_FILL_MIN_WORDS / 2)) threads = count / (THREADED_FILL_MIN_WORDS / 2);
    if (threads <= 1) {
        fill_range(entropy, timestamp, Range{first, 0, count}, words, units, interruptible, stop);
        return;
    }
    // Contiguous ranges, whole multiples of 64 words but the last.
    std::vector<Range> ranges;
    const std::size_t share = (count / threads) & ~std::size_t{63};
    for (std::size_t k = 0, at = 0; k < threads; ++k) {
        const std::size_t n = k + 1 == threads ? count - at : share;
        ranges.push_back(Range{first + at, at, n});
        at += n;
    }
    std::vector<std::thread> workers;
    std::vector<Range> left;  // ranges whose thread could not be started: done here
    for (std::size_t k = 1; k < ranges.size(); ++k) {
        try {
            workers.emplace_back(fill_range, entropy, timestamp, ranges[k], words, units, false, std::cref(stop));
        } catch (const std::system_error&) {
            left.push_back(ranges[k]);
        }
    }
    std::exception_ptr failure;
    try {
        fill_range(entropy, timestamp, ranges[0], words, units, interruptible, stop);
        for (const Range& r : left) fill_range(entropy, timestamp, r, words, units, interruptible, stop);
    } catch (...) {
        failure = std::current_exception();  // an interruption: the workers stop at their next stride
        stop.store(true, std::memory_order_relaxed);
    }
    for (std::thread& w : workers) w.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ostrel
