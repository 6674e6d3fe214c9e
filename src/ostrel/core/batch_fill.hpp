// Filling a batch: the words of indices first .. first + count - 1 of one batch
// (or their unit doubles), made by the active word-hash kernel straight from the
// batch's two readings. Long fills poll the interruption check between strides
// and, when more than one thread is set, are split into contiguous ranges over
// threads started for the call and joined before it returns (no thread outlives
// a call that completes, so forks stay safe). Every word depends only on its index,
// so the output is the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "../stream/stream.hpp"

namespace ostrel {

// Threads a large fill may use (1, the default, starts none).
void set_threads(std::size_t n);
std::size_t get_threads();

// Below this many words a fill stays on the calling thread: starting a thread
// costs about 8 microseconds, what the fastest kernel spends on ~2^10 words, and
// the split pays for itself clearly only from a few tens of thousands of words.
constexpr std::size_t THREADED_FILL_MIN_WORDS = std::size_t{1} << 15;

// fill(at, n) over [0, count), on the calling thread or, for at least 2 * `min_share`
// items and more than one thread set, in contiguous ranges of at least `min_share`
// items over threads started here and joined before returning. Every `at` is a
// multiple of 64 and n at most INTERRUPT_STRIDE; between two calls on the calling
// thread, and every millisecond while it waits for the workers, the interruption
// check is polled (when `interruptible`). An interrupted fill returns as soon as the
// workers inside a range have left it; a worker not started by then never starts its
// range, and ends on its own later. `keyed`: the fill
// runs keyed code, whose spills each worker burns before it ends (the calling
// thread's caller burns its own).
using RangeFill = std::function<void(std::size_t at, std::size_t n)>;
void split_fill(std::size_t count, std::size_t min_share, bool interruptible, bool keyed, const RangeFill& fill);

// words (or, when words is null, units) of indices first .. first + count - 1.
// `interruptible`: poll between strides (only with the interpreter lock held).
void fill_batch(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, std::uint64_t* words,
                double* units, std::size_t count, bool interruptible);

// Words first .. first + count - 1 of the keyed stream under one key, split over
// threads in the same way: the same words for any thread count.
void fill_stream(const StreamKey& key, std::uint64_t tau, std::uint64_t first, std::uint64_t* words, std::size_t count,
                 bool interruptible);

}  // namespace ostrel
