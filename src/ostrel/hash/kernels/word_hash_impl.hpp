// The word hash written once for any vector width, and the batch fill built on
// it. Each lane hashes one 64-bit word: BLAKE2s of the word's 8 bytes followed
// by 56 zero bytes (counter 8, last block, digest length 8), keeping the first
// 8 bytes of the digest.
//
// A kernel file defines OSTREL_KERNEL_NS and, in namespace ostrel::OSTREL_KERNEL_NS,
// a struct Ops, then includes this file (a stream kernel includes
// ../../stream/kernels/blake2s_impl.hpp on the same Ops instead; no include guard
// reaches across files: every kernel gets its own copy, compiled with its own
// flags, in its own namespace, so no copy can be linked into portable code by
// accident). The rounds come from rounds_impl.hpp. Ops gives:
//   vec, LANES (32-bit lanes), BLOCKS (independent blocks interleaved per step),
//   set1, add, bxor, rotr<N>,
//   load_words(p, lo, hi) / store_words(p, lo, hi): LANES words <-> their halves,
//   store_units(p, lo, hi): the words as unit doubles (word_to_unit), or else
//   UNITS_IN_PORTABLE_CODE: the words are made first and converted by units_of_words_in_place,
//   inputs(entropy, timestamp, index, lo, hi): the batch inputs of LANES
//   consecutive indices, ((e ^ i*GOLDEN) * GOLDEN) ^ (t ^ i*BATCH_TIME_MIX),
//   store_blocks(p, out): for the stream, the LANES blocks whose output word i is
//   in out[i], as 32 bytes a block from p, lane l's block at block_of_lane(l)
//   (the order its stores take most cheaply; the stream gives lane l that block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "../../base/constants.hpp"
#include "../blake2s_constants.hpp"
#include "../word_hash.hpp"
#include "rounds_impl.hpp"

namespace ostrel {
namespace OSTREL_KERNEL_NS {

// ---- round 0, folded: three of its four column steps see only constants ----

constexpr std::uint32_t H0 = blake2s_iv[0] ^ 0x01010008U;  // digest length 8, no key, fanout and depth 1
constexpr std::uint32_t INIT[16] = {
    H0,
    blake2s_iv[1],
    blake2s_iv[2],
    blake2s_iv[3],
    blake2s_iv[4],
    blake2s_iv[5],
    blake2s_iv[6],
    blake2s_iv[7],
    blake2s_iv[0],
    blake2s_iv[1],
    blake2s_iv[2],
    blake2s_iv[3],
    8U ^ blake2s_iv[4],
    blake2s_iv[5],
    0xFFFFFFFFU ^ blake2s_iv[6],
    blake2s_iv[7],
};
constexpr Quad COLUMN[4] = {
    {INIT[0], INIT[4], INIT[8], INIT[12]},  // column 0 takes the message: not folded
    g_without_message({INIT[1], INIT[5], INIT[9], INIT[13]}),
    g_without_message({INIT[2], INIT[6], INIT[10], INIT[14]}),
    g_without_message({INIT[3], INIT[7], INIT[11], INIT[15]}),
};

// The word hash's message: only words 0 and 1 hold data (a word's halves).
struct WordMessage {
    const Blocks& m0;
    const Blocks& m1;
    template <int X>
    OSTREL_KERNEL_INLINE void add(int k, vec& a) const {
        if constexpr (X == 0) a = Ops::add(a, m0[k]);
        if constexpr (X == 1) a = Ops::add(a, m1[k]);
    }
};

// The digest's first two words for BLOCKS blocks of LANES words each (given as
// their low and high halves m0, m1). Only v0, v1, v8 and v9 of the last round
// are used, so the compiler drops the rest of it.
OSTREL_KERNEL_INLINE void hash_blocks(const Blocks& m0, const Blocks& m1, Blocks& lo, Blocks& hi) {
    State v;
    for (int k = 0; k < Ops::BLOCKS; ++k) {
        for (int c = 0; c < 4; ++c) {
            v[k][c] = Ops::set1(COLUMN[c].a);
            v[k][4 + c] = Ops::set1(COLUMN[c].b);
            v[k][8 + c] = Ops::set1(COLUMN[c].c);
            v[k][12 + c] = Ops::set1(COLUMN[c].d);
        }
    }
    const WordMessage msg{m0, m1};
    finish_round_0(v, msg);
    later_rounds(v, msg, std::make_integer_sequence<int, BLAKE2S_ROUNDS - 1>{});
    for (int k = 0; k < Ops::BLOCKS; ++k) {
        lo[k] = Ops::bxor(Ops::set1(H0), Ops::bxor(v[k][0], v[k][8]));
        hi[k] = Ops::bxor(Ops::set1(blake2s_iv[1]), Ops::bxor(v[k][1], v[k][9]));
    }
}

// ---- entry points (declared in word_hash_kernels.hpp) ----

unsigned vector_bits() { return 8 * sizeof(Ops::vec); }

// output[i] = blake2s_64(input[i]); input and output may be the same.
void hash_words(const std::uint64_t* input, std::uint64_t* output, std::size_t count) {
    Blocks m0, m1, lo, hi;
    std::size_t i = 0;
    for (; i + GROUP <= count; i += GROUP) {
        for (int k = 0; k < Ops::BLOCKS; ++k) Ops::load_words(input + i + k * Ops::LANES, m0[k], m1[k]);
        hash_blocks(m0, m1, lo, hi);
        for (int k = 0; k < Ops::BLOCKS; ++k) Ops::store_words(output + i + k * Ops::LANES, lo[k], hi[k]);
    }
    if (i == count) return;
    // Filled word by word: zeroing the array whole becomes 512-bit stores wherever
    // AVX-512 is enabled, whatever the kernel's width.
    std::uint64_t tail[GROUP];
    for (std::size_t j = 0; j < GROUP; ++j) tail[j] = i + j < count ? input[i + j] : 0;
    for (int k = 0; k < Ops::BLOCKS; ++k) Ops::load_words(tail + k * Ops::LANES, m0[k], m1[k]);
    hash_blocks(m0, m1, lo, hi);
    for (int k = 0; k < Ops::BLOCKS; ++k) Ops::store_words(tail + k * Ops::LANES, lo[k], hi[k]);
    for (std::size_t j = i; j < count; ++j) output[j] = tail[j - i];
}

// The words of batch indices first .. first + count - 1 from the batch's two
// readings, each group stored by store(at, lo, hi) (at: the group's first index).
template <class Store, class StoreTail>
OSTREL_KERNEL_INLINE void fill_with(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first,
                                    std::size_t count, Store store, StoreTail store_tail) {
    Blocks m0, m1, lo, hi;
    std::size_t i = 0;
    auto hash_group = [&](std::uint64_t index) {
        for (int k = 0; k < Ops::BLOCKS; ++k) Ops::inputs(entropy, timestamp, index + k * Ops::LANES, m0[k], m1[k]);
        hash_blocks(m0, m1, lo, hi);
    };
    for (; i + GROUP <= count; i += GROUP) {
        hash_group(first + i);
        for (int k = 0; k < Ops::BLOCKS; ++k) store(i + k * Ops::LANES, lo[k], hi[k]);
    }
    if (i == count) return;
    hash_group(first + i);  // the whole group, of which the tail keeps what it needs
    store_tail(i, lo, hi);
}

void fill_words(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, std::uint64_t* words,
                std::size_t count) {
    fill_with(
        entropy, timestamp, first, count, [&](std::size_t at, vec lo, vec hi) { Ops::store_words(words + at, lo, hi); },
        [&](std::size_t at, const Blocks& lo, const Blocks& hi) {
            std::uint64_t tail[GROUP];
            for (int k = 0; k < Ops::BLOCKS; ++k) Ops::store_words(tail + k * Ops::LANES, lo[k], hi[k]);
            for (std::size_t j = at; j < count; ++j) words[j] = tail[j - at];
        });
}

// Whether Ops makes the unit doubles itself (store_units) or leaves them to portable code.
template <class O, class = void>
struct ConvertsInKernel : std::true_type {};
template <class O>
struct ConvertsInKernel<O, std::void_t<decltype(O::UNITS_IN_PORTABLE_CODE)>> : std::false_type {};

template <class O>
OSTREL_KERNEL_INLINE void fill_units_with(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first,
                                          double* units, std::size_t count) {
    if constexpr (ConvertsInKernel<O>::value) {
        fill_with(
            entropy, timestamp, first, count,
            [&](std::size_t at, vec lo, vec hi) { O::store_units(units + at, lo, hi); },
            [&](std::size_t at, const Blocks& lo, const Blocks& hi) {
                double tail[GROUP];
                for (int k = 0; k < O::BLOCKS; ++k) O::store_units(tail + k * O::LANES, lo[k], hi[k]);
                for (std::size_t j = at; j < count; ++j) units[j] = tail[j - at];
            });
    } else {
        // All the words first, into the output itself, then converted there without a
        // floating-point instruction (units_of_words_in_place says why). The batch fill
        // comes INTERRUPT_STRIDE words (128 KiB) at a time at most: the second pass
        // reads from the cache.
        static_assert(sizeof(double) == sizeof(std::uint64_t), "a unit double in place of its word");
        fill_words(entropy, timestamp, first, reinterpret_cast<std::uint64_t*>(units), count);
        units_of_words_in_place(units, count);
    }
}

void fill_units(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, double* units, std::size_t count) {
    fill_units_with<Ops>(entropy, timestamp, first, units, count);
}

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
