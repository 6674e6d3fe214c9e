// Batch fills on one thread or several (see batch_fill.hpp).
#include "batch_fill.hpp"

#include <atomic>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "../hash/stream.hpp"
#include "../hash/word_hash.hpp"
#include "interrupt.hpp"

namespace ostrel {

namespace {
std::atomic<std::size_t> g_threads{1};

struct Range {
    std::size_t at;
    std::size_t count;
};

// One range, a stride at a time; between strides the calling thread polls for
// signals (when asked) and every thread checks whether the fill was abandoned.
void fill_range(const RangeFill& fill, const Range& r, bool poll, const std::atomic<bool>& stop) {
    for (std::size_t done = 0; done < r.count; done += INTERRUPT_STRIDE) {
        if (done > 0) {
            if (poll) poll_interrupt();
            if (stop.load(std::memory_order_relaxed)) return;
        }
        fill(r.at + done, r.count - done < INTERRUPT_STRIDE ? r.count - done : INTERRUPT_STRIDE);
    }
}

}  // namespace

void split_fill(std::size_t count, std::size_t min_share, bool interruptible, bool keyed, const RangeFill& fill) {
    std::atomic<bool> stop{false};
    std::size_t threads = get_threads();
    if (count < 2 * min_share) threads = 1;
    if (threads > count / min_share) threads = count / min_share;
    if (threads <= 1) {
        fill_range(fill, Range{0, count}, interruptible, stop);
        return;
    }
    std::vector<Range> ranges;
    const std::size_t share = (count / threads) & ~std::size_t{63};
    for (std::size_t k = 0, at = 0; k < threads; ++k) {
        const std::size_t n = k + 1 == threads ? count - at : share;
        ranges.push_back(Range{at, n});
        at += n;
    }
    std::vector<std::thread> workers;
    std::vector<Range> left;  // ranges whose thread could not be started: done here
    for (std::size_t k = 1; k < ranges.size(); ++k) {
        try {
            workers.emplace_back(
                [&fill, &stop, keyed](Range r) {
                    fill_range(fill, r, false, stop);
                    if (keyed) burn_stack_and_registers();
                },
                ranges[k]);
        } catch (const std::system_error&) {
            left.push_back(ranges[k]);
        }
    }
    std::exception_ptr failure;
    try {
        fill_range(fill, ranges[0], interruptible, stop);
        for (const Range& r : left) fill_range(fill, r, interruptible, stop);
    } catch (const ForkedDuringCall&) {
        // A child forked at a poll: the workers stayed in the parent, so there is
        // nothing here to join or stop. Their handles are let go unjoined.
        static_cast<void>(new std::vector<std::thread>(std::move(workers)));
        throw;
    } catch (...) {
        failure = std::current_exception();  // an interruption: the workers stop at their next stride
        stop.store(true, std::memory_order_relaxed);
    }
    for (std::thread& w : workers) w.join();
    if (failure) std::rethrow_exception(failure);
}

void set_threads(std::size_t n) { g_threads.store(n == 0 ? 1 : n, std::memory_order_relaxed); }

std::size_t get_threads() { return g_threads.load(std::memory_order_relaxed); }

void fill_batch(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, std::uint64_t* words,
                double* units, std::size_t count, bool interruptible) {
    const HashKernel& kernel = active_hash_kernel();
    split_fill(count, THREADED_FILL_MIN_WORDS / 2, interruptible, false, [&](std::size_t at, std::size_t n) {
        if (words != nullptr) {
            kernel.fill_words(entropy, timestamp, first + at, words + at, n);
        } else {
            kernel.fill_units(entropy, timestamp, first + at, units + at, n);
        }
    });
}

void fill_stream(const StreamKey& key, std::uint64_t tau, std::uint64_t first, std::uint64_t* words, std::size_t count,
                 bool interruptible) {
    split_fill(count, THREADED_FILL_MIN_WORDS / 2, interruptible, true,
               [&](std::size_t at, std::size_t n) { stream_words(key, tau, first + at, words + at, n); });
}

}  // namespace ostrel
