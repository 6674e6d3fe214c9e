// The portable kernel's Ops (see word_hash_impl.hpp for what a kernel's Ops gives).
#pragma once

#include <cstddef>
#include <cstdint>

#include "../../base/constants.hpp"

namespace ostrel {
namespace OSTREL_KERNEL_NS {

struct Ops {
    using vec = std::uint32_t;
    static constexpr std::size_t LANES = 1;
    static constexpr int BLOCKS = 2;  // two independent words per step keep the ALUs busy

    static vec set1(std::uint32_t x) { return x; }
    static vec add(vec a, vec b) { return a + b; }
    static vec bxor(vec a, vec b) { return a ^ b; }
    template <int N>
    static vec rotr(vec a) {
        return (a >> N) | (a << (32 - N));
    }
    static void load_words(const std::uint64_t* p, vec& lo, vec& hi) {
        lo = static_cast<std::uint32_t>(*p);
        hi = static_cast<std::uint32_t>(*p >> 32);
    }
    static void store_words(std::uint64_t* p, vec lo, vec hi) { *p = lo | (static_cast<std::uint64_t>(hi) << 32); }
    // One stream block: its eight output words, four 64-bit words.
    static constexpr std::size_t block_of_lane(std::size_t lane) { return lane; }  // lanes in block order
    static void store_blocks(std::uint64_t* p, const vec* out) {
        for (int w = 0; w < 4; ++w) store_words(p + w, out[2 * w], out[2 * w + 1]);
    }
    static void store_units(double* p, vec lo, vec hi) {
        // hi * 2^32 is exact, the sum rounds once, the scaling is exact: word_to_unit.
        *p = (static_cast<double>(hi) * 4294967296.0 + static_cast<double>(lo)) * 0x1p-64;
    }
    static void inputs(std::uint64_t e, std::uint64_t t, std::uint64_t i, vec& lo, vec& hi) {
        const std::uint64_t x = ((e ^ (i * GOLDEN_PRIME)) * GOLDEN_PRIME) ^ (t ^ (i * BATCH_TIME_MIX));
        load_words(&x, lo, hi);
    }
};

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
