// The vector logarithm of law_math.hpp, in the namespace ostrel::OSTREL_KERNEL_NS of
// the file that includes it, with that file's flags, on OSTREL_LAW_LANES doubles a
// vector (GCC's vector extensions: the same source for SSE2 and AVX2).
//
// fdlibm's method: x = 2^k m with m in [sqrt(1/2), sqrt(2)), f = m - 1,
// s = f / (2 + f), ln(1 + f) = f - f^2 / 2 + s (f^2 / 2 + R(s^2)) with its minimax
// polynomial R, and k ln 2 in two parts; under an ulp.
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
    // k as a double: added to the bits of 1.5 * 2^52 and the same taken off again.
    constexpr double MAGIC = 6755399441055744.0;
    const Doubles kd = same_bits<Doubles>(Words(k + 0x4338000000000000u)) - MAGIC;
    const Doubles f = m - 1.0;
    const Doubles s = f / (2.0 + f);
    const Doubles z = s * s, w = z * z;
    const Doubles t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const Doubles t2 =
        z * (6.666666666666735130e-01 +
             w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const Doubles hfsq = 0.5 * f * f;
    return kd * 6.93147180369123816490e-01 - ((hfsq - (s * (hfsq + (t1 + t2)) + kd * 1.90821492927058770002e-10)) - f);
}

template <law_math::LogOf OF>
void log_affine_of(double* x, std::size_t n, double loc, double scale) {
    std::size_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        Doubles v;
        std::memcpy(&v, x + i, sizeof v);
        if constexpr (OF == law_math::LogOf::odds) v = v / (1.0 - v);
        const Ints normal = (v >= DBL_MIN) & (v <= DBL_MAX);
        Doubles r = loc + scale * ln(v);
        bool all_normal = true;
        for (std::size_t j = 0; j < LANES; ++j) all_normal &= normal[j] != 0;
        if (__builtin_expect(!all_normal, 0)) {
            for (std::size_t j = 0; j < LANES; ++j) {
                if (normal[j] == 0) r[j] = loc + scale * std::log(v[j]);
            }
        }
        std::memcpy(x + i, &r, sizeof r);
    }
    for (; i < n; ++i) {
        const double v = OF == law_math::LogOf::odds ? x[i] / (1.0 - x[i]) : x[i];
        Doubles one{};
        one[0] = v;
        x[i] = v >= DBL_MIN && v <= DBL_MAX ? loc + scale * ln(one)[0] : loc + scale * std::log(v);
    }
}

}  // namespace

void log_affine(double* x, std::size_t n, law_math::LogOf of, double loc, double scale) {
    if (of == law_math::LogOf::odds) return log_affine_of<law_math::LogOf::odds>(x, n, loc, scale);
    log_affine_of<law_math::LogOf::value>(x, n, loc, scale);
}

}  // namespace OSTREL_KERNEL_NS
}  // namespace ostrel
