// The keyed BLAKE2s stream (see ../stream.hpp) written once for any vector width.
// Each lane compresses one block: the message is the block index j (words 0 and 1)
// and the clock reading tau (words 2 and 3), then zeros; the state starts from the
// key's schedule (the state after the key block), with counter 80 (the key block and
// 16 message bytes) and the last-block flag; all eight output words are kept, four
// 64-bit words a block.
//
// Included by each BLAKE2s stream kernel file (blake2s_*.cpp, beside it) in
// its namespace ostrel::OSTREL_KERNEL_NS, after its struct Ops (see
// ../../hash/kernels/word_hash_impl.hpp), on the rounds of rounds_impl.hpp; it defines the kernel's
// entry points (declared in ../stream_kernels.hpp) but for supported().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "../../hash/blake2s_constants.hpp"
#include "../../hash/kernels/rounds_impl.hpp"
#include "../stream.hpp"
#include "unit_impl.hpp"

namespace ostrel {
namespace OSTREL_KERNEL_NS {
namespace stream {

constexpr std::uint32_t STREAM_COUNTER = 64 + 16;  // the key block, then 16 message bytes

// A block's message: words 0 and 1 the block index (per block), words 2 and 3
// the clock reading (the same for every block), the rest zero.
struct StreamMessage {
    const Blocks& index_lo;
    const Blocks& index_hi;
    vec tau_lo, tau_hi;
    template <int X>
    OSTREL_KERNEL_INLINE void add(int k, vec& a) const {
        if constexpr (X == 0) a = Ops::add(a, index_lo[k]);
        if constexpr (X == 1) a = Ops::add(a, index_hi[k]);
        if constexpr (X == 2) a = Ops::add(a, tau_lo);
        if constexpr (X == 3) a = Ops::add(a, tau_hi);
    }
};

// The working state before round 0's first column step, with the other three
// column steps of round 0 done: they see the key state, constants and tau only,
// so they are made once per call, in scalar code.
struct Start {
    std::uint32_t v[16];
};

inline Start start_of(const std::uint32_t* key, std::uint64_t tau) {
    Start s;
    for (int i = 0; i < 8; ++i) s.v[i] = key[i];
    for (int i = 0; i < 8; ++i) s.v[8 + i] = blake2s_iv[i];
    s.v[12] ^= STREAM_COUNTER;
    s.v[14] ^= 0xFFFFFFFFU;  // the last block
    static_assert(blake2s_sigma[0][2] == 2 && blake2s_sigma[0][3] == 3, "round 0's second column takes tau");
    const Quad q = g_scalar({s.v[1], s.v[5], s.v[9], s.v[13]}, static_cast<std::uint32_t>(tau),
                            static_cast<std::uint32_t>(tau >> 32));
    s.v[1] = q.a, s.v[5] = q.b, s.v[9] = q.c, s.v[13] = q.d;
    for (int c = 2; c < 4; ++c) {
        const Quad r = g_without_message({s.v[c], s.v[4 + c], s.v[8 + c], s.v[12 + c]});
        s.v[c] = r.a, s.v[4 + c] = r.b, s.v[8 + c] = r.c, s.v[12 + c] = r.d;
    }
    return s;
}

// BLOCKS x LANES consecutive blocks from index `first`: their eight output words,
// out[k][i] for the k-th group of LANES lanes.
OSTREL_KERNEL_INLINE void compress_group(const Start& start, const std::uint32_t* key, std::uint64_t tau,
                                         std::uint64_t first, const Blocks& offsets, vec (&out)[Ops::BLOCKS][8]) {
    State v;
    Blocks index_lo, index_hi;
    const auto first_lo = static_cast<std::uint32_t>(first);
    if (first_lo <= 0xFFFFFFFFu - GROUP) {
        // The group's indices share their high half: the low halves are first's plus each lane's offset.
        for (int k = 0; k < Ops::BLOCKS; ++k) {
            index_lo[k] = Ops::add(Ops::set1(first_lo), offsets[k]);
            index_hi[k] = Ops::set1(static_cast<std::uint32_t>(first >> 32));
        }
    } else {
        std::uint64_t index[Ops::LANES];
        for (int k = 0; k < Ops::BLOCKS; ++k) {
            for (std::size_t l = 0; l < Ops::LANES; ++l) index[l] = first + k * Ops::LANES + Ops::block_of_lane(l);
            Ops::load_words(index, index_lo[k], index_hi[k]);
        }
    }
    for (int k = 0; k < Ops::BLOCKS; ++k)
        for (int i = 0; i < 16; ++i) v[k][i] = Ops::set1(start.v[i]);
    const StreamMessage msg{index_lo, index_hi, Ops::set1(static_cast<std::uint32_t>(tau)),
                            Ops::set1(static_cast<std::uint32_t>(tau >> 32))};
    finish_round_0(v, msg);
    later_rounds(v, msg, std::make_integer_sequence<int, BLAKE2S_ROUNDS - 1>{});
    for (int k = 0; k < Ops::BLOCKS; ++k)
        for (int i = 0; i < 8; ++i) out[k][i] = Ops::bxor(Ops::set1(key[i]), Ops::bxor(v[k][i], v[k][i + 8]));
}

// Words of one group, block by block: four words a block, in increasing block index.
OSTREL_KERNEL_INLINE void store_group(const vec (&out)[Ops::BLOCKS][8], std::uint64_t* words) {
    for (int k = 0; k < Ops::BLOCKS; ++k) Ops::store_blocks(words + k * Ops::LANES * 4, out[k]);
}

}  // namespace stream

namespace stream {

// Blocks first .. first + count - 1 under the key's schedule (the state after the key
// block, 8 words) and the clock reading tau, a group at a time: store(at, out, n) takes
// the first n words of the group whose first word is word `at` of the fill.
template <class Store>
OSTREL_KERNEL_INLINE void fill_groups(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first,
                                      std::size_t count, Store store) {
    std::uint32_t key[8];
    std::memcpy(key, schedule, sizeof key);
    Start start = start_of(key, tau);
    Blocks offsets, unused;  // lane l of vector k: its block, k * LANES + block_of_lane(l)
    std::uint64_t lanes[Ops::LANES];
    for (int k = 0; k < Ops::BLOCKS; ++k) {
        for (std::size_t l = 0; l < Ops::LANES; ++l) lanes[l] = k * Ops::LANES + Ops::block_of_lane(l);
        Ops::load_words(lanes, offsets[k], unused[k]);
    }
    vec out[Ops::BLOCKS][8];
    for (std::size_t i = 0; i < count; i += GROUP) {
        compress_group(start, key, tau, first + i, offsets, out);
        store(4 * i, out, 4 * (count - i < GROUP ? count - i : GROUP));
    }
    secure_wipe(&start, sizeof start);  // derived from the key
    secure_wipe(key, sizeof key);
}

}  // namespace stream

unsigned vector_bits() { return 8 * sizeof(Ops::vec); }

void schedule(const std::uint8_t* key, std::uint8_t* schedule) { blake2s_stream_schedule(key, schedule); }

// 4 * count words into `words`.
void blocks(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first, std::uint64_t* words,
            std::size_t count) {
    stream::fill_groups(schedule, tau, first, count,
                        [words](std::size_t at, const vec(&out)[Ops::BLOCKS][8], std::size_t n) {
                            if (n == 4 * GROUP) {
                                stream::store_group(out, words + at);
                                return;
                            }
                            std::uint64_t tail[4 * GROUP];
                            stream::store_group(out, tail);
                            for (std::size_t j = 0; j < n; ++j) words[at + j] = tail[j];
                            secure_wipe(tail, sizeof tail);
                        });
}

// The same words as NumPy's unit doubles, converted while they are in registers and
// the first-level cache.
void units(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first, double* units, std::size_t count) {
    stream::fill_groups(schedule, tau, first, count,
                        [units](std::size_t at, const vec(&out)[Ops::BLOCKS][8], std::size_t n) {
                            std::uint64_t words[4 * GROUP];
                            stream::store_group(out, words);
                            for (std::size_t j = 0; j < n; ++j) units[at + j] = unit_of(words[j]);
                            if (n < 4 * GROUP)
                                secure_wipe(words, sizeof words);  // words never handed out, as stream_fill's
                        });
}

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
