// The keyed stream behind the bridges and the command line: BLAKE2s at its full
// width. Under a 32-byte key K and a clock reading tau, block j is
//     BLAKE2s(key K, message LE64(j) || LE64(tau), digest length 32),
// and its 32 bytes are four little-endian 64-bit words; blocks follow in
// increasing j. The state after the key block depends only on K, so it is
// computed once per key, and each block then costs one compression for four
// words. The library's own surfaces keep the published word formula (word_hash.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wipe.hpp"

namespace ostrel {

constexpr std::size_t STREAM_KEY_BYTES = 32;
constexpr std::size_t STREAM_BLOCK_WORDS = 4;

// The BLAKE2s state after the key block: the same for every block under one key.
struct StreamKey {
    std::uint32_t h[8];
};

StreamKey stream_key(const std::uint8_t* key);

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

// Block j by the plain reference (keyed blake2s_init/update/final), for tests.
void stream_block_reference(const std::uint8_t* key, std::uint64_t tau, std::uint64_t j, std::uint64_t* out);

// Blocks first .. first + count - 1 under one key: 4 * count words, by the active kernel.
void stream_blocks(const StreamKey& key, std::uint64_t tau, std::uint64_t first, std::uint64_t* words,
                   std::size_t count);

}  // namespace ostrel
