// What every word source shares, below them all: the batch clock, and words made
// from fresh readings: a batch of the published formula (one 64-bit entropy read
// and one clock reading) for the generator's cache, or the keyed stream (a fresh
// 256-bit key and one clock reading) for the bridges and the command line. A fill
// that finds itself in a child forked in the middle of it (a signal handler forked
// at a poll) starts again from new readings, so the child's words are its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "../base/interrupt.hpp"
#include "../stream/stream.hpp"

namespace ostrel {

namespace detail {
// The steady clock in nanoseconds: the timestamp of a batch.
std::uint64_t timestamp_ns();
}  // namespace detail

// One batch from one fresh entropy read and one clock reading: count words, or
// (when words is null) their unit doubles. `interruptible`: long batches poll
// the interruption check (only with the interpreter lock held).
void fill_fresh_batch(std::uint64_t* words, double* units, std::size_t count, bool interruptible);

// count words of the keyed stream under a fresh key: 32 bytes of kernel entropy
// (std::system_error when the kernel refuses them) and one clock reading. The key
// and its schedule are wiped as soon as the words are made (fast key erasure).
void fill_fresh_stream(std::uint64_t* words, std::size_t count, bool interruptible);

// use(key, tau) under a fresh stream key and clock reading, as fill_fresh_stream
// takes them: wiped once use returns or throws, and in a child forked at one of
// use's polls, use runs again under new ones.
using StreamKeyUse = std::function<void(const StreamKey& key, std::uint64_t tau)>;
void with_fresh_stream_key(const StreamKeyUse& use);

}  // namespace ostrel
