// The vector logarithm and exponential of law_math.hpp, in the namespace
// ostrel::OSTREL_KERNEL_NS of the file that includes it, with that file's flags, on
// OSTREL_LAW_LANES doubles a vector (GCC's vector extensions: one source for SSE2 and AVX2).
//
// fdlibm's method: x = 2^k m with m in [sqrt(1/2), sqrt(2)), f = m - 1,
// s = f / (2 + f), ln(1 + f) = f - f^2 / 2 + s (f^2 / 2 + R(s^2)) with its minimax
// polynomial R, and k ln 2 in two parts; under an ulp.
//
// The exponential: y = k ln 2 + r with k the nearest integer to y / ln 2 (ln 2 in
// two parts, so r is exact), or k = 0 for |y| < ln 2; expm1(r) = r + r^2 q(r) by
// Taylor's series to r^18 (its remainder far below an ulp for |r| <= ln 2), then
// exp(y) = 2^k (1 + expm1(r)) and expm1(y) = 2^k expm1(r) + (2^k - 1), whose two
// terms cancel little once |k| >= 1 with |r| <= ln(2) / 2 (2^k - 1 is exact while k <= 53).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../law_math.hpp"

namespace ostrel {
namespace OSTREL_KERNEL_NS {
namespace {

constexpr std::size_t LANES = OSTREL_LAW_LANES;
typedef double Doubles __attribute__((vector_size(8 * LANES)));
typedef std::int64_t Ints __attribute__((vector_size(8 * LANES)));
typedef std::uint64_t Words __attribute__((vector_size(8 * LANES)));

constexpr double MAGIC = 6755399441055744.0;  // 1.5 * 2^52: x + MAGIC rounds x to an integer in the low bits
constexpr double LN2_HI = 6.93147180369123816490e-01, LN2_LO = 1.90821492927058770002e-10;

// The same bits as another vector type (a copy the compiler drops).
template <class To, class From>
inline __attribute__((always_inline)) To same_bits(const From& from) {
    static_assert(sizeof(To) == sizeof(From), "vectors of one size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

inline __attribute__((always_inline)) Doubles ln(Doubles x) {
    const Words bits = same_bits<Words>(x);
    // k: x's exponent, one more where the mantissa is above sqrt(2); a 12-bit field,
    // sign-extended by hand (a 64-bit arithmetic shift needs AVX-512).
    const Words field = (bits - 0x3FE6A09E667F3BCDu) >> 52;
    const Words k = (field ^ 0x800u) - 0x800u;
    const Doubles m = same_bits<Doubles>(Words(bits - (k << 52)));
    // k as a double: added to the bits of MAGIC and MAGIC taken off again.
    const Doubles kd = same_bits<Doubles>(Words(k + 0x4338000000000000u)) - MAGIC;
    const Doubles f = m - 1.0;
    const Doubles s = f / (2.0 + f);
    const Doubles z = s * s, w = z * z;
    const Doubles t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const Doubles t2 =
        z * (6.666666666666735130e-01 +
             w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const Doubles hfsq = 0.5 * f * f;
    return kd * LN2_HI - ((hfsq - (s * (hfsq + (t1 + t2)) + kd * LN2_LO)) - f);
}

// The largest |y| the exponential takes itself: 2^k and 2^k - 1 stay normal doubles.
constexpr double EXP_LIMIT = 708.0;

inline __attribute__((always_inline)) Doubles expm1_reduced(Doubles r) {
    constexpr double F3 = 1.0 / 6, F4 = F3 / 4, F5 = F4 / 5, F6 = F5 / 6, F7 = F6 / 7, F8 = F7 / 8, F9 = F8 / 9;
    constexpr double F10 = F9 / 10, F11 = F10 / 11, F12 = F11 / 12, F13 = F12 / 13, F14 = F13 / 14, F15 = F14 / 15;
    constexpr double F16 = F15 / 16, F17 = F16 / 17, F18 = F17 / 18;
    // q = 1/2 + r/3! + ... + r^16/18!: Horner's rule over the four largest terms (its
    // rounding keeps the ulp), on a tail from r^4 on made beside them by Estrin's scheme
    // (terms in pairs, the pairs in fours): eight multiply-adds deep where Horner's rule
    // alone is sixteen, on which the kernels waited (SSE2 most, without fused ones).
    const Doubles r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const Doubles tail = ((F6 + r * F7) + r2 * (F8 + r * F9)) + r4 * ((F10 + r * F11) + r2 * (F12 + r * F13)) +
                         r8 * ((F14 + r * F15) + r2 * (F16 + r * F17) + r4 * F18);
    const Doubles q = 0.5 + r * (F3 + r * (F4 + r * (F5 + r * tail)));
    return r + r2 * q;
}

template <law_math::ExpOf OF>
inline __attribute__((always_inline)) Doubles exp_of(Doubles y) {
    // k = 0 while |y| < ln 2: there 2^k expm1(r) + (2^k - 1) would cancel (k = 1, r < 0).
    const Ints near_zero = (y > -LN2_HI) & (y < LN2_HI);
    const Doubles shifted = near_zero ? Doubles{} + MAGIC : y * 1.4426950408889634074 + MAGIC;
    const Doubles kd = shifted - MAGIC;
    const Words k = same_bits<Words>(shifted) - 0x4338000000000000u;  // the integer, two's complement
    const Doubles r = (y - kd * LN2_HI) - kd * LN2_LO;
    const Doubles em = expm1_reduced(r);
    const Doubles two_k = same_bits<Doubles>(Words((k + 1023u) << 52));
    if constexpr (OF == law_math::ExpOf::minus_one) {
        return two_k * em + (two_k - 1.0);
    } else {
        return two_k * (1.0 + em);
    }
}

// x[i] = vector(y), y = prepare(x[i]), for i < n, a vector at a time (the tail
// padded with halves); lanes where fast(y) is false take libm(y) instead.
template <class Prepare, class Fast, class Vector, class Libm>
void in_place(double* x, std::size_t n, Prepare prepare, Fast fast, Vector vector, Libm libm) {
    for (std::size_t i = 0; i < n; i += LANES) {
        const std::size_t bytes = n - i < LANES ? (n - i) * sizeof(double) : sizeof(Doubles);
        Doubles v = Doubles{} + 0.5;
        if (bytes == sizeof v) {
            std::memcpy(&v, x + i, sizeof v);
        } else {
            std::memcpy(&v, x + i, bytes);
        }
        const Doubles y = prepare(v);
        const Ints ok = fast(y);
        Doubles r = vector(y);
        bool all_ok = true;
        for (std::size_t j = 0; j < LANES; ++j) all_ok &= ok[j] != 0;
        if (__builtin_expect(!all_ok, 0)) {
            for (std::size_t j = 0; j < LANES; ++j) {
                if (ok[j] == 0) r[j] = libm(y[j]);
            }
        }
        if (bytes == sizeof r) {
            std::memcpy(x + i, &r, sizeof r);
        } else {
            std::memcpy(x + i, &r, bytes);
        }
    }
}

template <law_math::LogOf OF>
void log_affine_of(double* x, std::size_t n, double loc, double scale) {
    in_place(
        x, n,
        [](Doubles v) {
            if constexpr (OF == law_math::LogOf::odds) return v / (1.0 - v);
            return v;
        },
        [](Doubles y) { return (y >= DBL_MIN) & (y <= DBL_MAX); }, [=](Doubles y) { return loc + scale * ln(y); },
        [=](double y) { return law_math::log_affine_one(y, law_math::LogOf::value, loc, scale); });
}

template <law_math::ExpOf OF>
void exp_affine_of(double* x, std::size_t n, double add, double mul) {
    in_place(
        x, n, [=](Doubles v) { return add + mul * v; }, [](Doubles y) { return (y >= -EXP_LIMIT) & (y <= EXP_LIMIT); },
        [](Doubles y) { return exp_of<OF>(y); }, [](double y) { return law_math::exp_affine_one(y, OF, 0.0, 1.0); });
}

}  // namespace

void exp_affine(double* x, std::size_t n, law_math::ExpOf of, double add, double mul) {
    if (of == law_math::ExpOf::minus_one) return exp_affine_of<law_math::ExpOf::minus_one>(x, n, add, mul);
    exp_affine_of<law_math::ExpOf::plain>(x, n, add, mul);
}

void log_affine(double* x, std::size_t n, law_math::LogOf of, double loc, double scale) {
    if (of == law_math::LogOf::odds) return log_affine_of<law_math::LogOf::odds>(x, n, loc, scale);
    log_affine_of<law_math::LogOf::value>(x, n, loc, scale);
}

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
