// BLAKE2s (RFC 7693), unkeyed and keyed, plus the 64-bit word hash the generator is built on.
// Everything is inline except the compression function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "blake2s_constants.hpp"
#include "wipe.hpp"

namespace ostrel {

// Hashes input of any length in pieces: init sets the chain value, update buffers bytes and
// compresses full blocks, and final pads, flags and compresses the last one. All progress lives in
// this state, so the calls must come in that order, and a finished state needs a new init because
// f[0] stays set. Between calls buf may hold a whole block, not just a partial one.
struct blake2s_state {
    std::uint32_t h[8];
    // Count of message bytes as two words, low word first, including the block about to be
    // compressed.
    std::uint32_t t[2];
    std::uint32_t f[2];
    std::uint8_t buf[BLAKE2S_BLOCKBYTES];
    std::size_t buflen;
    std::size_t outlen;
};

// Assembling the word from single bytes gives the same little-endian value on any host and needs
// no alignment.
inline std::uint32_t blake2s_load32(const void* src) {
    const auto* p = static_cast<const std::uint8_t*>(src);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void blake2s_store32(void* dst, std::uint32_t w) {
    auto* p = static_cast<std::uint8_t*>(dst);
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

// c must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
inline std::uint32_t blake2s_rotr32(std::uint32_t w, unsigned c) { return (w >> c) | (w << (32 - c)); }

inline void blake2s_g(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c, std::uint32_t* d, std::uint32_t x,
                      std::uint32_t y) {
    *a = *a + *b + x;
    *d = blake2s_rotr32(*d ^ *a, 16);
    *c = *c + *d;
    *b = blake2s_rotr32(*b ^ *c, 12);
    *a = *a + *b + y;
    *d = blake2s_rotr32(*d ^ *a, 8);
    *c = *c + *d;
    *b = blake2s_rotr32(*b ^ *c, 7);
}

void blake2s_compress(blake2s_state* S, const std::uint8_t* block);

inline void blake2s_init(blake2s_state* S, std::size_t outlen) {
    if (outlen == 0 || outlen > BLAKE2S_OUTBYTES) throw std::invalid_argument("BLAKE2s digest length must be 1 to 32");
    for (int i = 0; i < 8; ++i) S->h[i] = blake2s_iv[i];
    // Parameter block: digest length, no key, fanout 1, depth 1.
    S->h[0] ^= 0x01010000U ^ static_cast<std::uint32_t>(outlen);
    S->t[0] = S->t[1] = 0;
    S->f[0] = S->f[1] = 0;
    std::memset(S->buf, 0, sizeof S->buf);
    S->buflen = 0;
    S->outlen = outlen;
}

inline void blake2s_increment_counter(blake2s_state* S, std::uint32_t inc) {
    S->t[0] += inc;
    // A wrapped sum is smaller than what was added: 0xFFFFFFF0 + 64 leaves 0x30, below 64, so the
    // carry goes to the high word.
    if (S->t[0] < inc) S->t[1] += 1;
}

inline void blake2s_update(blake2s_state* S, const std::uint8_t* data, std::size_t len) {
    if (len == 0) return;
    const std::size_t left = S->buflen;
    const std::size_t fill = BLAKE2S_BLOCKBYTES - left;
    // The last block is always left for final, so compress only when more input follows.
    if (len > fill) {
        // With 40 bytes buffered and 100 arriving, 24 complete this block, the loop compresses 64
        // more straight from data, and 12 are left to buffer.
        S->buflen = 0;
        std::memcpy(S->buf + left, data, fill);
        blake2s_increment_counter(S, static_cast<std::uint32_t>(BLAKE2S_BLOCKBYTES));
        blake2s_compress(S, S->buf);
        data += fill;
        len -= fill;
        while (len > BLAKE2S_BLOCKBYTES) {
            blake2s_increment_counter(S, static_cast<std::uint32_t>(BLAKE2S_BLOCKBYTES));
            blake2s_compress(S, data);
            data += BLAKE2S_BLOCKBYTES;
            len -= BLAKE2S_BLOCKBYTES;
        }
    }
    // Here len is at most the room left in buf, so the copy fits.
    std::memcpy(S->buf + S->buflen, data, len);
    S->buflen += len;
}

inline void blake2s_final(blake2s_state* S, std::uint8_t* out) {
    std::uint8_t buffer[BLAKE2S_OUTBYTES];
    // Only the bytes really buffered are counted, not the zero padding added below.
    blake2s_increment_counter(S, static_cast<std::uint32_t>(S->buflen));
    S->f[0] = 0xFFFFFFFFU;
    std::memset(S->buf + S->buflen, 0, BLAKE2S_BLOCKBYTES - S->buflen);
    blake2s_compress(S, S->buf);
    // The chain value is always 32 bytes, so it is written out locally and only outlen bytes reach
    // the caller.
    for (int i = 0; i < 8; ++i) blake2s_store32(buffer + 4 * i, S->h[i]);
    std::memcpy(out, buffer, S->outlen);
}

// Keyed BLAKE2s (RFC 7693, section 2.5): the key length in the parameter block,
// and the key, zero-padded to a whole block, as the first block.
inline void blake2s_init_key(blake2s_state* S, std::size_t outlen, const std::uint8_t* key, std::size_t keylen) {
    if (keylen == 0 || keylen > BLAKE2S_KEYBYTES) throw std::invalid_argument("BLAKE2s key length must be 1 to 32");
    blake2s_init(S, outlen);
    // init left the key length byte zero, so the XOR sets it: 32 gives 0x2000.
    S->h[0] ^= static_cast<std::uint32_t>(keylen) << 8;
    std::uint8_t block[BLAKE2S_BLOCKBYTES] = {};
    std::memcpy(block, key, keylen);
    // This exactly fills the buffer without compressing, so with an empty message the key block is
    // itself the last block.
    blake2s_update(S, block, BLAKE2S_BLOCKBYTES);
    secure_wipe(block, sizeof block);
}

inline void blake2s_hash(const std::uint8_t* input, std::size_t len, std::uint8_t* output, std::size_t outlen) {
    blake2s_state S;
    blake2s_init(&S, outlen);
    blake2s_update(&S, input, len);
    blake2s_final(&S, output);
}

inline std::uint64_t blake2s_64(std::uint64_t input) {
    blake2s_state S;
    // The length 8 enters the parameter block, so the result is not a prefix of the 32-byte
    // digest.
    blake2s_init(&S, 8);
    std::uint8_t in[8];
    for (int i = 0; i < 8; ++i) in[i] = static_cast<std::uint8_t>(input >> (8 * i));
    blake2s_update(&S, in, 8);
    std::uint8_t hash[8];
    blake2s_final(&S, hash);
    return static_cast<std::uint64_t>(blake2s_load32(hash)) |
           (static_cast<std::uint64_t>(blake2s_load32(hash + 4)) << 32);
}

}  // namespace ostrel
