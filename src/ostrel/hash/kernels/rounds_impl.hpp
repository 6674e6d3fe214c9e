// What the kernel templates share, written once for any vector width: BLAKE2s's
// mixing step G (in scalar form for the parts of round 0 that are folded into
// constants or made once per call, and on BLOCKS independent vector states at
// once), and the rounds built on it. Included by word_hash_impl.hpp and
// ../../stream/kernels/blake2s_impl.hpp, each of which stands on it alone; once per kernel file, in
// that kernel's namespace ostrel::OSTREL_KERNEL_NS, after its struct Ops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "../blake2s_constants.hpp"

#ifndef OSTREL_KERNEL_INLINE
// The whole compression must become one straight run of vector code in
// registers: a helper left out of line keeps the state in memory.
#define OSTREL_KERNEL_INLINE inline __attribute__((always_inline))
#endif

namespace ostrel {
namespace OSTREL_KERNEL_NS {

using vec = Ops::vec;
constexpr std::size_t GROUP = Ops::LANES * Ops::BLOCKS;  // blocks per step

// ---- G on one column or diagonal of 32-bit words ----

struct Quad {
    std::uint32_t a, b, c, d;
};

constexpr std::uint32_t rotr32(std::uint32_t w, unsigned c) { return (w >> c) | (w << (32 - c)); }

// G with message words x and y.
constexpr Quad g_scalar(Quad q, std::uint32_t x, std::uint32_t y) {
    q.a = q.a + q.b + x;
    q.d = rotr32(q.d ^ q.a, 16);
    q.c = q.c + q.d;
    q.b = rotr32(q.b ^ q.c, 12);
    q.a = q.a + q.b + y;
    q.d = rotr32(q.d ^ q.a, 8);
    q.c = q.c + q.d;
    q.b = rotr32(q.b ^ q.c, 7);
    return q;
}

// G where both message words are zero (round 0's steps that see only constants).
constexpr Quad g_without_message(Quad q) { return g_scalar(q, 0, 0); }

// ---- G and the rounds, on BLOCKS independent states at once ----
//
// Generic over where the message words come from: `msg.template add<X>(k, a)` adds
// message word X of block k to a, and does nothing for the words that are zero,
// so each kernel's zero words cost nothing.

template <int X, int Y, class Message>
OSTREL_KERNEL_INLINE void g(vec& a, vec& b, vec& c, vec& d, const Message& msg, int k) {
    a = Ops::add(a, b);
    msg.template add<X>(k, a);
    d = Ops::template rotr<16>(Ops::bxor(d, a));
    c = Ops::add(c, d);
    b = Ops::template rotr<12>(Ops::bxor(b, c));
    a = Ops::add(a, b);
    msg.template add<Y>(k, a);
    d = Ops::template rotr<8>(Ops::bxor(d, a));
    c = Ops::add(c, d);
    b = Ops::template rotr<7>(Ops::bxor(b, c));
}

using State = vec[Ops::BLOCKS][16];
using Blocks = vec[Ops::BLOCKS];

#define OSTREL_G(X, Y, A, B, C, D) \
    for (int k = 0; k < Ops::BLOCKS; ++k) g<X, Y>(v[k][A], v[k][B], v[k][C], v[k][D], msg, k)

template <int R, class Message>
OSTREL_KERNEL_INLINE void diagonal_step(State& v, const Message& msg) {
    constexpr const std::uint8_t* s = blake2s_sigma[R];
    OSTREL_G(s[8], s[9], 0, 5, 10, 15);
    OSTREL_G(s[10], s[11], 1, 6, 11, 12);
    OSTREL_G(s[12], s[13], 2, 7, 8, 13);
    OSTREL_G(s[14], s[15], 3, 4, 9, 14);
}

template <int R, class Message>
OSTREL_KERNEL_INLINE void round(State& v, const Message& msg) {
    constexpr const std::uint8_t* s = blake2s_sigma[R];
    OSTREL_G(s[0], s[1], 0, 4, 8, 12);
    OSTREL_G(s[2], s[3], 1, 5, 9, 13);
    OSTREL_G(s[4], s[5], 2, 6, 10, 14);
    OSTREL_G(s[6], s[7], 3, 7, 11, 15);
    diagonal_step<R>(v, msg);
}

// Rounds 1 .. 9; round 0 is each kernel's own (parts of it are constants).
template <class Message, int... R>
OSTREL_KERNEL_INLINE void later_rounds(State& v, const Message& msg, std::integer_sequence<int, R...>) {
    (round<R + 1>(v, msg), ...);
}

// Round 0's first column step, then its diagonal step: the rest of round 0 is
// folded into each kernel's starting state.
template <class Message>
OSTREL_KERNEL_INLINE void finish_round_0(State& v, const Message& msg) {
    static_assert(blake2s_sigma[0][0] == 0 && blake2s_sigma[0][1] == 1, "round 0 takes words 0 and 1 first");
    OSTREL_G(0, 1, 0, 4, 8, 12);
    diagonal_step<0>(v, msg);
}

#undef OSTREL_G

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
