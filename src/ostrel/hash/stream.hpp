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

#include "wipe.hpp"

namespace ostrel {

constexpr std::size_t STREAM_KEY_BYTES = 32;
constexpr std::size_t STREAM_BLOCK_WORDS = 4;

// The BLAKE2s state after the key block: the same for every block under one key.
struct StreamKey {
    std::uint32_t h[8];
};

StreamKey stream_key(const std::uint8_t* key);

// Block j by the plain reference (keyed blake2s_init/update/final), for tests.
void stream_block_reference(const std::uint8_t* key, std::uint64_t tau, std::uint64_t j, std::uint64_t* out);

// Blocks first .. first + count - 1 under one key: 4 * count words, by the active kernel.
void stream_blocks(const StreamKey& key, std::uint64_t tau, std::uint64_t first, std::uint64_t* words,
                   std::size_t count);

}  // namespace ostrel
