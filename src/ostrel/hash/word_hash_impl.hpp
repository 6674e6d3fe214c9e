// The word hash written once for any vector width. A kernel file supplies the
// vector operations (add, xor, rotate, load, store) and instantiates this with
// its own instruction-set flags. Each lane hashes one word: the 8 message bytes
// followed by 56 zero bytes, counter 8, last-block flag set, digest length 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blake2s.hpp"

namespace ostrel {
namespace word_hash {

// Hashes arrays of 64-bit words in groups of V::lanes, with one BLAKE2s compression covering a
// whole group. hash_words splits each word into halves, hash_block loads them as the two message
// vectors that hold data, and g mixes sixteen state vectors, fed by message_word. Lane k holds the
// same word from load to store and no value crosses lanes, so a word's result doesn't depend on
// its neighbours.
template <class V>
inline typename V::vec message_word(std::uint8_t index, const typename V::vec& m0,
                                    const typename V::vec& m1) {
    // Only the first two message words hold data; the rest of the block is zero.
    return index == 0 ? m0 : (index == 1 ? m1 : V::zero());
}

template <class V>
inline void g(typename V::vec& a, typename V::vec& b, typename V::vec& c, typename V::vec& d,
              const typename V::vec& x, const typename V::vec& y) {
    // Each step reads what the one before it wrote, so the order is fixed, as are the rotations
    // 16, 12, 8 and 7.
    a = V::add(V::add(a, b), x);
    d = V::template rotr<16>(V::bxor(d, a));
    c = V::add(c, d);
    b = V::template rotr<12>(V::bxor(b, c));
    a = V::add(V::add(a, b), y);
    d = V::template rotr<8>(V::bxor(d, a));
    c = V::add(c, d);
    b = V::template rotr<7>(V::bxor(b, c));
}

template <class V>
inline void hash_block(const std::uint32_t* lo, const std::uint32_t* hi, std::uint32_t* out_lo,
                       std::uint32_t* out_hi) {
    using vec = typename V::vec;
    const vec m0 = V::load(lo);
    const vec m1 = V::load(hi);
    const std::uint32_t h0 = blake2s_iv[0] ^ 0x01010008U;
    vec v[16];
    v[0] = V::set1(h0);
    for (int i = 1; i < 8; ++i) v[i] = V::set1(blake2s_iv[i]);
    for (int i = 0; i < 4; ++i) v[8 + i] = V::set1(blake2s_iv[i]);
    // The byte counter, 8, enters v[12]; its high half is zero, so v[13] stays plain. Inverting
    // v[14] marks the last block.
    v[12] = V::set1(8U ^ blake2s_iv[4]);
    v[13] = V::set1(blake2s_iv[5]);
    v[14] = V::set1(0xFFFFFFFFU ^ blake2s_iv[6]);
    v[15] = V::set1(blake2s_iv[7]);
#pragma GCC unroll 10
    for (int r = 0; r < BLAKE2S_ROUNDS; ++r) {
        // A row of sigma is a permutation of 0 to 15, so m0 and m1 each enter exactly once a
        // round.
        const std::uint8_t* s = blake2s_sigma[r];
        g<V>(v[0], v[4], v[8], v[12], message_word<V>(s[0], m0, m1), message_word<V>(s[1], m0, m1));
        g<V>(v[1], v[5], v[9], v[13], message_word<V>(s[2], m0, m1), message_word<V>(s[3], m0, m1));
        g<V>(v[2], v[6], v[10], v[14], message_word<V>(s[4], m0, m1), message_word<V>(s[5], m0, m1));
        g<V>(v[3], v[7], v[11], v[15], message_word<V>(s[6], m0, m1), message_word<V>(s[7], m0, m1));
        // The diagonal half: it reads what all four column calls above wrote, so it can't be moved
        // ahead of them.
        g<V>(v[0], v[5], v[10], v[15], message_word<V>(s[8], m0, m1), message_word<V>(s[9], m0, m1));
        g<V>(v[1], v[6], v[11], v[12], message_word<V>(s[10], m0, m1), message_word<V>(s[11], m0, m1));
        g<V>(v[2], v[7], v[8], v[13], message_word<V>(s[12], m0, m1), message_word<V>(s[13], m0, m1));
        g<V>(v[3], v[4], v[9], v[14], message_word<V>(s[14], m0, m1), message_word<V>(s[15], m0, m1));
    }
    V::store(out_lo, V::bxor(V::set1(h0), V::bxor(v[0], v[8])));
    V::store(out_hi, V::bxor(V::set1(blake2s_iv[1]), V::bxor(v[1], v[9])));
}

template <class V>
inline void hash_words(const std::uint64_t* input, std::uint64_t* output, std::size_t count) {
    constexpr std::size_t L = V::lanes;
    // 64-byte alignment satisfies the aligned loads and stores of both 32-byte and 64-byte
    // vectors.
    alignas(64) std::uint32_t lo[L];
    alignas(64) std::uint32_t hi[L];
    alignas(64) std::uint32_t out_lo[L];
    alignas(64) std::uint32_t out_hi[L];
    for (std::size_t i = 0; i < count; i += L) {
        // With count 19 and L 8, the third pass starts at i = 16 and has n = 3.
        const std::size_t n = count - i < L ? count - i : L;
        for (std::size_t k = 0; k < L; ++k) {
            // Lanes past n hash zero, so input is never read beyond count. The whole group is
            // copied before any output is written, which lets output be the same array as input.
            const std::uint64_t w = k < n ? input[i + k] : 0;
            lo[k] = static_cast<std::uint32_t>(w);
            hi[k] = static_cast<std::uint32_t>(w >> 32);
        }
        hash_block<V>(lo, hi, out_lo, out_hi);
        for (std::size_t k = 0; k < n; ++k)
            output[i + k] = static_cast<std::uint64_t>(out_lo[k]) |
                            (static_cast<std::uint64_t>(out_hi[k]) << 32);
    }
}

}  // namespace word_hash
}  // namespace ostrel
