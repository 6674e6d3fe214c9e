// BLAKE2s (RFC 7693), unkeyed, plus the 64-bit word hash the generator is built on.
// Everything is inline except the compression function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ostrel {

constexpr std::size_t BLAKE2S_BLOCKBYTES = 64;
constexpr std::size_t BLAKE2S_OUTBYTES = 32;
constexpr int BLAKE2S_ROUNDS = 10;

struct blake2s_state {
    std::uint32_t h[8];
    std::uint32_t t[2];
    std::uint32_t f[2];
    std::uint8_t buf[BLAKE2S_BLOCKBYTES];
    std::size_t buflen;
    std::size_t outlen;
};

inline constexpr std::uint32_t blake2s_iv[8] = {
    0x6A09E667U, 0xBB67AE85U, 0x3C6EF372U, 0xA54FF53AU,
    0x510E527FU, 0x9B05688CU, 0x1F83D9ABU, 0x5BE0CD19U,
};

inline constexpr std::uint8_t blake2s_sigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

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

inline std::uint32_t blake2s_rotr32(std::uint32_t w, unsigned c) {
    return (w >> c) | (w << (32 - c));
}

inline void blake2s_g(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c, std::uint32_t* d,
                      std::uint32_t x, std::uint32_t y) {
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
    if (S->t[0] < inc) S->t[1] += 1;
}

inline void blake2s_update(blake2s_state* S, const std::uint8_t* data, std::size_t len) {
    if (len == 0) return;
    const std::size_t left = S->buflen;
    const std::size_t fill = BLAKE2S_BLOCKBYTES - left;
    // The last block is always left for final, so compress only when more input follows.
    if (len > fill) {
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
    std::memcpy(S->buf + S->buflen, data, len);
    S->buflen += len;
}

inline void blake2s_final(blake2s_state* S, std::uint8_t* out) {
    std::uint8_t buffer[BLAKE2S_OUTBYTES];
    blake2s_increment_counter(S, static_cast<std::uint32_t>(S->buflen));
    S->f[0] = 0xFFFFFFFFU;
    std::memset(S->buf + S->buflen, 0, BLAKE2S_BLOCKBYTES - S->buflen);
    blake2s_compress(S, S->buf);
    for (int i = 0; i < 8; ++i) blake2s_store32(buffer + 4 * i, S->h[i]);
    std::memcpy(out, buffer, S->outlen);
}

inline void blake2s_hash(const std::uint8_t* input, std::size_t len, std::uint8_t* output,
                         std::size_t outlen) {
    blake2s_state S;
    blake2s_init(&S, outlen);
    blake2s_update(&S, input, len);
    blake2s_final(&S, output);
}

inline std::uint64_t blake2s_64(std::uint64_t input) {
    blake2s_state S;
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
