// The keyed stream behind the bridges and the command line: under a fresh 256-bit
// key K and a clock reading tau, an endless run of 64-bit words, word i at index i.
// Callers speak in words (words first .. first + n - 1); which primitive makes them,
// in blocks of how many words, is this file's business and its kernels' alone.
//
// The kernels, one primitive on one instruction set each, are listed once in
// CMakeLists.txt in the order of preference; the first one the CPU supports makes
// the stream. Two primitives:
// - keyed BLAKE2s at its full width: block j is
//       BLAKE2s(key K, message LE64(j) || LE64(tau), digest length 32),
//   four little-endian words; the state after the key block depends only on K, so
//   it is the key's schedule, and each block costs one compression;
// - AES-256 in counter mode (NIST SP 800-38A) where the CPU has AES instructions:
//   block j is AES-256 under K of the 16 bytes BE64(tau) || BE64(j), two
//   little-endian words: the standard keystream whose initial counter block is
//   BE64(tau) || BE64(0). Its schedule is the 15 round keys.
// The library's own surfaces keep the published word formula (word_hash.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../hash/wipe.hpp"

namespace ostrel {

constexpr std::size_t STREAM_KEY_BYTES = 32;
// The largest schedule a primitive keeps: AES-256's 15 round keys of 16 bytes.
constexpr std::size_t STREAM_SCHEDULE_BYTES = 15 * 16;
// The most words a block holds, over every primitive.
constexpr std::size_t STREAM_MAX_BLOCK_WORDS = 4;

// What a kernel makes blocks of.
struct StreamPrimitive {
    const char* name;
    std::size_t block_words;
};
inline constexpr StreamPrimitive AES_256_CTR{"AES-256-CTR", 2};
inline constexpr StreamPrimitive KEYED_BLAKE2S{"keyed BLAKE2s", 4};

// Blocks first .. first + count - 1 (block_words * count words) under a schedule.
using StreamBlocksFn = void (*)(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first,
                                std::uint64_t* words, std::size_t count);
// The same blocks' words as NumPy's unit doubles (stream_unit of each).
using StreamUnitsFn = void (*)(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first, double* units,
                               std::size_t count);

// One primitive on one instruction set. Call its functions only when supported() says so.
struct StreamKernel {
    const char* name;
    const StreamPrimitive* primitive;
    bool (*supported)();
    unsigned (*vector_bits)();  // the width of its vectors (32 for the portable kernel)
    // The schedule of a 32-byte key (STREAM_SCHEDULE_BYTES at most).
    void (*schedule)(const std::uint8_t* key, std::uint8_t* schedule);
    StreamBlocksFn blocks;
    StreamUnitsFn units;
};

// Every stream kernel built in, in the order of preference; the last is portable.
const StreamKernel* stream_kernels(std::size_t* count);

// The kernel new keys are made for, unless one was chosen: the first supported one, or
// the first of narrower vectors where 512-bit ones slow what follows (choose_kernel,
// base/cpu.hpp; a key knows nothing of the fill it serves, so it counts as small).
const StreamKernel& active_stream_kernel();

// Makes the supported kernel of that name the active one (the tests and the bench
// run each in turn); false, and nothing changed, for a name unknown or unsupported.
bool use_stream_kernel(const char* name);

// A key made ready for one kernel: the kernel, and the schedule its primitive derives
// from the 32 key bytes. Key material: wiped as the key bytes are, whole.
struct StreamKey {
    const StreamKernel* kernel;
    alignas(64) std::uint8_t schedule[STREAM_SCHEDULE_BYTES];
};

// A key for the active kernel, or for `kernel`.
StreamKey stream_key(const std::uint8_t* key);
StreamKey stream_key(const StreamKernel& kernel, const std::uint8_t* key);

// Words first .. first + count - 1 under key and tau, by the key's kernel.
void stream_words(const StreamKey& key, std::uint64_t tau, std::uint64_t first, std::uint64_t* words,
                  std::size_t count);

// NumPy's unit double from a word: the top 53 bits times 2^-53, in [0, 1). By bit
// operations alone, which vectorise without a 64-bit integer conversion: the top 52
// bits placed in the mantissa of 2^52, minus 2^52, scaled by 2^-52, plus 2^-53 for
// the 53rd bit (exact: the sum has at most 53 significant bits).
inline double stream_unit(std::uint64_t word) {
    const std::uint64_t top = (word >> 12) | 0x4330000000000000u;                   // 2^52 + the top 52 bits
    const std::uint64_t half_ulp = (0 - ((word >> 11) & 1)) & 0x3CA0000000000000u;  // 2^-53 or 0
    double high, low;
    std::memcpy(&high, &top, sizeof high);
    std::memcpy(&low, &half_ulp, sizeof low);
    return (high - 4503599627370496.0) * (1.0 / 4503599627370496.0) + low;
}

// The same words as stream_unit's doubles.
void stream_units(const StreamKey& key, std::uint64_t tau, std::uint64_t first, double* units, std::size_t count);

// Keyed BLAKE2s's schedule, for the BLAKE2s kernels: the state after the key block,
// eight 32-bit words in memory order.
void blake2s_stream_schedule(const std::uint8_t* key, std::uint8_t* schedule);

}  // namespace ostrel
