// AES-256 in counter mode (see ../stream.hpp) written once for any vector width:
// the key schedule on AES-NI, and the keystream of IN_FLIGHT vectors of independent
// counter blocks at a time, each round of each vector issued before the next round
// of the first, so that the AES units' latency hides behind the others' work.
//
// Included by each AES stream kernel file in its namespace ostrel::OSTREL_KERNEL_NS,
// after its struct Ops, which gives:
//   vec, BLOCKS (counter blocks a vector holds), IN_FLIGHT (vectors at a time),
//   broadcast(k): a round key in every 128-bit lane, enc / enc_last / bxor / add64,
//   counters(tau, j): the vector of blocks j .. j + BLOCKS - 1 as native 64-bit
//   integers, [tau, j + lane] in each lane, and step(n): [0, n] in each lane,
//   big_endian(v): those integers as counter blocks, BE64(tau) || BE64(j),
//   store(p, v): the vector's 16 * BLOCKS bytes at p;
// it defines the kernel's entry points (declared in ../stream_kernels.hpp) but for
// supported().
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../stream.hpp"
#include "unit_impl.hpp"

namespace ostrel {
namespace OSTREL_KERNEL_NS {

using vec = Ops::vec;

namespace aes {

constexpr int ROUNDS = 14;
constexpr std::size_t GROUP_BLOCKS = Ops::BLOCKS * Ops::IN_FLIGHT;
constexpr std::size_t GROUP_WORDS = 2 * GROUP_BLOCKS;

// One step of the AES-256 key expansion (FIPS-197, 5.2): the previous key of the same
// parity with its words chained by XOR, and `assist`'s chosen word of SubWord(RotWord)
// ^ Rcon (even keys, lane 3) or of SubWord (odd keys, lane 2) broadcast over it.
template <int LANE>
inline __m128i expand(__m128i previous, __m128i assist) {
    __m128i t = _mm_slli_si128(previous, 4);
    previous = _mm_xor_si128(previous, t);
    t = _mm_slli_si128(t, 4);
    previous = _mm_xor_si128(previous, t);
    t = _mm_slli_si128(t, 4);
    previous = _mm_xor_si128(previous, t);
    return _mm_xor_si128(previous, _mm_shuffle_epi32(assist, LANE * 0x55));
}

// The 15 round keys, 16 bytes each, from the 32-byte key.
inline void expand_key(const std::uint8_t* key, std::uint8_t* schedule) {
    __m128i k[ROUNDS + 1];
    k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    k[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16));
#define OSTREL_AES_EXPAND(i, rcon)                                         \
    k[i] = expand<3>(k[i - 2], _mm_aeskeygenassist_si128(k[i - 1], rcon)); \
    k[i + 1] = expand<2>(k[i - 1], _mm_aeskeygenassist_si128(k[i], 0))
    OSTREL_AES_EXPAND(2, 0x01);
    OSTREL_AES_EXPAND(4, 0x02);
    OSTREL_AES_EXPAND(6, 0x04);
    OSTREL_AES_EXPAND(8, 0x08);
    OSTREL_AES_EXPAND(10, 0x10);
    OSTREL_AES_EXPAND(12, 0x20);
    k[14] = expand<3>(k[12], _mm_aeskeygenassist_si128(k[13], 0x40));
#undef OSTREL_AES_EXPAND
    for (int r = 0; r <= ROUNDS; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(schedule + 16 * r), k[r]);
    secure_wipe(k, sizeof k);
}

// The round keys, each broadcast over a vector, on the stack for the call: wiped by
// the caller's burn of the stack, and here when the call ends.
struct RoundKeys {
    vec k[ROUNDS + 1];
    explicit RoundKeys(const std::uint8_t* schedule) {
        for (int r = 0; r <= ROUNDS; ++r)
            k[r] = Ops::broadcast(_mm_loadu_si128(reinterpret_cast<const __m128i*>(schedule + 16 * r)));
    }
    ~RoundKeys() { secure_wipe(k, sizeof k); }
    RoundKeys(const RoundKeys&) = delete;
    RoundKeys& operator=(const RoundKeys&) = delete;
};

// Blocks first .. first + count - 1, a group at a time: store(at, x, n) takes the first
// n words of the group whose first word is word `at` of the fill.
template <class Store>
inline void fill_groups(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first, std::size_t count,
                        Store store) {
    const RoundKeys keys(schedule);
    vec counter[Ops::IN_FLIGHT];
    for (int i = 0; i < Ops::IN_FLIGHT; ++i) counter[i] = Ops::counters(tau, first + i * Ops::BLOCKS);
    const vec step = Ops::step(GROUP_BLOCKS);
    for (std::size_t done = 0; done < count; done += GROUP_BLOCKS) {
        vec x[Ops::IN_FLIGHT];
        for (int i = 0; i < Ops::IN_FLIGHT; ++i) {
            x[i] = Ops::bxor(Ops::big_endian(counter[i]), keys.k[0]);
            counter[i] = Ops::add64(counter[i], step);
        }
        for (int r = 1; r < ROUNDS; ++r)
            for (int i = 0; i < Ops::IN_FLIGHT; ++i) x[i] = Ops::enc(x[i], keys.k[r]);
        for (int i = 0; i < Ops::IN_FLIGHT; ++i) x[i] = Ops::enc_last(x[i], keys.k[ROUNDS]);
        store(2 * done, x, 2 * (count - done < GROUP_BLOCKS ? count - done : GROUP_BLOCKS));
    }
}

// The group's words: its vectors in block order.
inline void store_group(const vec (&x)[Ops::IN_FLIGHT], std::uint64_t* words) {
    for (int i = 0; i < Ops::IN_FLIGHT; ++i)
        Ops::store(reinterpret_cast<std::uint8_t*>(words + 2 * i * Ops::BLOCKS), x[i]);
}

}  // namespace aes

unsigned vector_bits() { return 8 * sizeof(Ops::vec); }

void schedule(const std::uint8_t* key, std::uint8_t* schedule) { aes::expand_key(key, schedule); }

// 2 * count words into `words`.
void blocks(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first, std::uint64_t* words,
            std::size_t count) {
    aes::fill_groups(schedule, tau, first, count,
                     [words](std::size_t at, const vec(&x)[Ops::IN_FLIGHT], std::size_t n) {
                         if (n == aes::GROUP_WORDS) {
                             aes::store_group(x, words + at);
                             return;
                         }
                         std::uint64_t tail[aes::GROUP_WORDS];
                         aes::store_group(x, tail);
                         std::memcpy(words + at, tail, n * sizeof *words);
                         secure_wipe(tail, sizeof tail);  // words never handed out
                     });
}

// The same words as NumPy's unit doubles, converted while they are in the first-level cache.
void units(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first, double* units, std::size_t count) {
    aes::fill_groups(schedule, tau, first, count,
                     [units](std::size_t at, const vec(&x)[Ops::IN_FLIGHT], std::size_t n) {
                         std::uint64_t words[aes::GROUP_WORDS];
                         aes::store_group(x, words);
                         for (std::size_t j = 0; j < n; ++j) units[at + j] = unit_of(words[j]);
                         if (n < aes::GROUP_WORDS)
                             secure_wipe(words, sizeof words);  // words never handed out, as blocks'
                     });
}

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
