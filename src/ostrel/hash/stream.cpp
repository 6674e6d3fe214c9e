// The keyed stream's key state and its plain reference (see stream.hpp).
#include "stream.hpp"

#include <cstring>

#include "blake2s.hpp"
#include "word_hash.hpp"

namespace ostrel {

// Absorbs a 32-byte key once into a BLAKE2s chaining state that bulk generation starts from, and
// rebuilds single blocks through the ordinary keyed calls as a reference. Both routes must agree
// on key length, digest length and byte order, or their words differ.
StreamKey stream_key(const std::uint8_t* key) {
    blake2s_state S;
    blake2s_init(&S, 32);
    // The key length sits in byte 1 of the parameter word: 32 << 8 = 0x2000 turns the unkeyed
    // initial state into the keyed one.
    S.h[0] ^= static_cast<std::uint32_t>(STREAM_KEY_BYTES) << 8;
    std::uint8_t block[BLAKE2S_BLOCKBYTES] = {};
    std::memcpy(block, key, STREAM_KEY_BYTES);
    blake2s_increment_counter(&S, static_cast<std::uint32_t>(BLAKE2S_BLOCKBYTES));
    blake2s_compress(&S, block);  // more input follows: not the last block
    StreamKey k;
    std::memcpy(k.h, S.h, sizeof k.h);
    secure_wipe(block, sizeof block);
    secure_wipe(&S, sizeof S);
    return k;
}

void stream_block_reference(const std::uint8_t* key, std::uint64_t tau, std::uint64_t j, std::uint64_t* out) {
    std::uint8_t message[16];
    for (int i = 0; i < 8; ++i) {
        message[i] = static_cast<std::uint8_t>(j >> (8 * i));
        message[8 + i] = static_cast<std::uint8_t>(tau >> (8 * i));
    }
    blake2s_state S;
    blake2s_init_key(&S, 32, key, STREAM_KEY_BYTES);
    blake2s_update(&S, message, sizeof message);
    std::uint8_t digest[32];
    blake2s_final(&S, digest);
    for (int w = 0; w < 4; ++w) {
        out[w] = 0;
        // Shifts rather than a memcpy keep the words little-endian on any host.
        for (int i = 0; i < 8; ++i) out[w] |= static_cast<std::uint64_t>(digest[8 * w + i]) << (8 * i);
    }
}

void stream_blocks(const StreamKey& key, std::uint64_t tau, std::uint64_t first, std::uint64_t* words,
                   std::size_t count) {
    active_hash_kernel().stream(key.h, tau, first, words, count);
}

}  // namespace ostrel
