// Batch fills on one thread or several (see batch_fill.hpp).
#include "batch_fill.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "../base/interrupt.hpp"
#include "../hash/wipe.hpp"
#include "../hash/word_hash.hpp"
#include "../stream/stream.hpp"

namespace ostrel {

namespace {
std::atomic<std::size_t> g_threads{1};

struct Range {
    std::size_t at;
    std::size_t count;
};

// The interruption check, from keyed code: the vector registers are cleared first,
// since a signal handler run from the check may go deeper down the stack than any burn,
// and a further signal there saves the registers as they are.
void keyed_poll(bool keyed) {
    if (keyed) clear_vector_registers();
    poll_interrupt();
}

// One range, a stride at a time; between strides the calling thread polls for
// signals (when asked) and every thread checks whether the fill was abandoned.
void fill_range(const RangeFill& fill, const Range& r, bool poll, bool keyed, const std::atomic<bool>& stop) {
    for (std::size_t done = 0; done < r.count; done += INTERRUPT_STRIDE) {
        if (done > 0) {
            if (poll) keyed_poll(keyed);
            if (stop.load(std::memory_order_relaxed)) return;
        }
        fill(r.at + done, r.count - done < INTERRUPT_STRIDE ? r.count - done : INTERRUPT_STRIDE);
    }
}

}  // namespace

namespace {

// What the calling thread and the workers of one split fill share. It lives as long
// as its last holder: a worker that starts after the caller gave up (a loaded machine
// starts threads late) finds the fill abandoned and touches nothing else.
struct Split {
    std::mutex lock;
    std::condition_variable changed;
    bool abandoned = false;    // set under the lock: no worker starts a range from then on
    std::size_t running = 0;   // workers inside their range
    std::size_t finished = 0;  // workers done with their range
    std::atomic<bool> stop{false};
};

// How often the calling thread polls while it waits for its workers.
constexpr auto WAIT_POLL = std::chrono::milliseconds(1);

// Waits until every started worker has left its range, and returns with the lock held.
void abandon(Split& split, std::unique_lock<std::mutex>& held) {
    split.abandoned = true;
    split.stop.store(true, std::memory_order_relaxed);
    split.changed.wait(held, [&] { return split.running == 0; });
}

}  // namespace

void split_fill(std::size_t count, std::size_t min_share, bool interruptible, bool keyed, const RangeFill& fill) {
    std::size_t threads = get_threads();
    if (count < 2 * min_share) threads = 1;
    if (threads > count / min_share) threads = count / min_share;
    if (threads <= 1) {
        const std::atomic<bool> never{false};
        fill_range(fill, Range{0, count}, interruptible, keyed, never);
        return;
    }
    std::vector<Range> ranges;
    const std::size_t share = (count / threads) & ~std::size_t{63};
    for (std::size_t k = 0, at = 0; k < threads; ++k) {
        const std::size_t n = k + 1 == threads ? count - at : share;
        ranges.push_back(Range{at, n});
        at += n;
    }
    const auto split = std::make_shared<Split>();
    const RangeFill* shared_fill = &fill;
    std::vector<std::thread> workers;
    std::vector<Range> left;  // ranges whose thread could not be started: done here
    for (std::size_t k = 1; k < ranges.size(); ++k) {
        try {
            workers.emplace_back(
                [split, shared_fill, keyed](Range r) {
                    {
                        const std::lock_guard<std::mutex> held(split->lock);
                        if (split->abandoned) return;  // the caller is gone: fill and output with it
                        ++split->running;
                    }
                    fill_range(*shared_fill, r, false, keyed, split->stop);
                    if (keyed) burn_stack_and_registers();
                    {
                        const std::lock_guard<std::mutex> held(split->lock);
                        --split->running;
                        ++split->finished;
                    }
                    split->changed.notify_all();
                },
                ranges[k]);
        } catch (const std::system_error&) {
            left.push_back(ranges[k]);
        }
    }
    std::exception_ptr failure;
    try {
        fill_range(fill, ranges[0], interruptible, keyed, split->stop);
        for (const Range& r : left) fill_range(fill, r, interruptible, keyed, split->stop);
        // Then wait for the workers, answering signals all the while: a worker may start
        // long after the call (a loaded machine), and Ctrl-C must not wait for it.
        std::unique_lock<std::mutex> held(split->lock);
        while (split->finished < workers.size()) {
            if (!interruptible) {
                split->changed.wait(held);
                continue;
            }
            split->changed.wait_for(held, WAIT_POLL);
            if (split->finished == workers.size()) break;
            held.unlock();
            keyed_poll(keyed);
            held.lock();
        }
        held.unlock();
        // A signal that came while the last worker finished is answered within the call too.
        if (interruptible && !workers.empty()) keyed_poll(keyed);
    } catch (const ForkedDuringCall&) {
        // A child forked at a poll: the workers stayed in the parent, so there is nothing
        // here to join, stop or lock (a worker may have held the lock at the fork).
        // Their handles are let go unjoined.
        static_cast<void>(new std::vector<std::thread>(std::move(workers)));
        throw;
    } catch (...) {
        failure = std::current_exception();  // an interruption: the workers stop at their next stride
    }
    if (failure) {
        std::unique_lock<std::mutex> held(split->lock);
        abandon(*split, held);
        // Workers that have not started never will touch the output: let them end alone.
        for (std::thread& w : workers) w.detach();
        std::rethrow_exception(failure);
    }
    for (std::thread& w : workers) w.join();
}

void set_threads(std::size_t n) { g_threads.store(n == 0 ? 1 : n, std::memory_order_relaxed); }

std::size_t get_threads() { return g_threads.load(std::memory_order_relaxed); }

void fill_batch(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, std::uint64_t* words,
                double* units, std::size_t count, bool interruptible) {
    const HashKernel& kernel = hash_kernel_for(count);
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
