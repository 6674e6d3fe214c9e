// The laws of the stream's bulk draws beyond the uniform, normal and exponential
// ones, each a value functor over a word source (next() -> uint64): built once a
// stretch from the law's parameters, it makes a value from one word and, when its
// algorithm asks for more, the next words of the source. Gamma by Marsaglia and
// Tsang ("A Simple Method for Generating Gamma Variables", 2000) on the ziggurat
// normal; beta by Johnk's method or two gammas; poisson and binomial of small mean
// by inversion through a guide table, above it by Hörmann's transformed rejection
// (PTRS: "The transformed rejection method for generating Poisson random
// variables", 1993; BTRD: "The generation of binomial random variates", 1993); wald
// by Michael, Schucany and Haas's transformation of a normal ("Generating random
// variates using transformations with multiple roots", 1976); von Mises by Best and
// Fisher's rejection ("Efficient simulation of the von Mises distribution", 1979); zipf
// by Devroye's rejection (Non-Uniform Random Variate Generation, 1986, X.6); the
// logarithmic series by Kemp's second accelerated generator ("Efficient generation of
// logarithmically distributed pseudo-random variables", 1981); the other laws as
// transforms of unit doubles, exponentials and normals.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "stream_draws.hpp"

namespace ostrel {
namespace detail {

// (0, 1) from a word's top 53 bits, the midpoints of NumPy's grid: never 0 or 1, so
// logs of it and of its complement stay finite.
inline double open_unit(std::uint64_t word) {
    return (static_cast<double>(static_cast<std::int64_t>(word >> 11)) + 0.5) * (1.0 / 9007199254740992.0);
}

// A count as int64, the largest one for what lies beyond (a huge mean, a tiny p).
inline std::int64_t to_count(double k) { return k < 9223372036854775807.0 ? static_cast<std::int64_t>(k) : INT64_MAX; }

// ln k! - ((k + 1/2) ln(k + 1) - (k + 1) + ln(2 pi) / 2): Stirling's series' tail,
// exact (from lgamma) below 16 and by four terms of the series above, where the
// first term left out is below 1e-14.
double stirling_tail(double k);

// ln(k!) for an integer k >= 0: from a table below 1024, by Stirling's series above.
double log_factorial(double k);

// Gamma(shape, 1) for shape > 0: Marsaglia and Tsang's rejection on the normal
// (d = s - 1/3, c = 1 / sqrt(9 d), d (1 + c x)^3 for x kept by the squeeze or the
// log test), on s = shape + 1 below shape 1 then boosted by U^(1/shape) = exp(-E /
// shape), E exponential; shape 1 is the exponential itself. Each try takes two words.
struct GammaLaw {
    explicit GammaLaw(double shape)
        : m_normal(normal_ziggurat()),
          m_exponential(exponential_ziggurat()),
          m_shape(shape),
          m_exponential_only(shape == 1.0),
          m_boost(shape < 1.0) {
        const double s = m_boost ? shape + 1.0 : shape;
        m_d = s - 1.0 / 3.0;
        m_c = 1.0 / std::sqrt(9.0 * m_d);
    }

    template <class Source>
    double operator()(std::uint64_t word, Source& source) const {
        if (m_exponential_only) return ziggurat_exponential(m_exponential, word, source);
        // The first try kept by the squeeze (nine in ten) in line; the rest out of it.
        const double x = ziggurat_normal(m_normal, word, source);
        const double v = 1.0 + m_c * x;
        const double u = unit_double(source.next());
        const double x2 = x * x;
        double value =
            __builtin_expect(v > 0.0 && u < 1.0 - 0.0331 * x2 * x2, 1) ? m_d * (v * v * v) : tries(x, v, u, source);
        if (m_boost) value *= std::exp(-ziggurat_exponential(m_exponential, source.next(), source) / m_shape);
        return value;
    }

private:
    // Marsaglia and Tsang's loop from a try (x, 1 + c x, u) the squeeze did not keep.
    template <class Source>
    [[gnu::noinline]] double tries(double x, double v, double u, Source& source) const {
        for (;;) {
            if (v > 0.0) {
                const double v3 = v * v * v, x2 = x * x;
                if (u < 1.0 - 0.0331 * x2 * x2 || std::log(u) < 0.5 * x2 + m_d * (1.0 - v3 + std::log(v3))) {
                    return m_d * v3;
                }
            }
            x = ziggurat_normal(m_normal, source.next(), source);
            v = 1.0 + m_c * x;
            u = unit_double(source.next());
        }
    }

    const Ziggurat& m_normal;
    const Ziggurat& m_exponential;
    double m_shape, m_d = 0.0, m_c = 0.0;
    bool m_exponential_only, m_boost;
};

// Beta(a, b) for a, b > 0. Both at most 1: Johnk's method, X = U^(1/a) and Y = V^(1/b)
// kept when X + Y <= 1, the value X / (X + Y), in logs when both underflow. Otherwise
// X / (X + Y) of X ~ Gamma(a) and Y ~ Gamma(b).
struct BetaLaw {
    BetaLaw(double a, double b)
        : m_exponential(exponential_ziggurat()), m_a(a), m_b(b), m_johnk(a <= 1.0 && b <= 1.0), m_x(a), m_y(b) {}

    template <class Source>
    double operator()(std::uint64_t word, Source& source) const {
        if (!m_johnk) {
            const double x = m_x(word, source);
            const double y = m_y(source.next(), source);
            return x / (x + y);
        }
        for (;;) {
            const double log_x = -ziggurat_exponential(m_exponential, word, source) / m_a;
            const double log_y = -ziggurat_exponential(m_exponential, source.next(), source) / m_b;
            const double x = std::exp(log_x), y = std::exp(log_y);
            if (x + y <= 1.0) {
                if (x + y > 0.0) return x / (x + y);
                const double top = log_x > log_y ? log_x : log_y;
                return std::exp(log_x - top - std::log(std::exp(log_x - top) + std::exp(log_y - top)));
            }
            word = source.next();
        }
    }

private:
    const Ziggurat& m_exponential;
    double m_a, m_b;
    bool m_johnk;
    GammaLaw m_x, m_y;
};

// Poisson(lam) of a mean that changes with every value (negative binomial's, the
// noncentral chi-square's): below SMALL_MEAN, the inversion walked up from exp(-lam)
// (one word, where multiplying uniforms takes lam + 1), PTRS above.
template <class Source>
double poisson_of_mean(double lam, std::uint64_t word, Source& source);

// Noncentral chi-square(df, nonc) for df > 0 and nonc >= 0: for df > 1, a chi-square of
// df - 1 degrees plus the square of a normal of mean sqrt(nonc); at most 1, a chi-square
// of df + 2 K degrees, K poisson of mean nonc / 2; nonc 0 is the chi-square of df.
struct NoncentralChisquareLaw {
    NoncentralChisquareLaw(double df, double nonc)
        : m_normal(normal_ziggurat()),
          m_half_df(0.5 * df),
          m_half_nonc(0.5 * nonc),
          m_root(std::sqrt(nonc)),
          m_central(nonc == 0.0),
          m_split(df > 1.0),
          m_gamma(m_central || !m_split ? 0.5 * df : 0.5 * (df - 1.0)) {}

    template <class Source>
    double operator()(std::uint64_t word, Source& source) const {
        if (m_central) return 2.0 * m_gamma(word, source);
        if (m_split) {
            const double x = ziggurat_normal(m_normal, word, source) + m_root;
            return 2.0 * m_gamma(source.next(), source) + x * x;
        }
        const double k = poisson_of_mean(m_half_nonc, word, source);
        return 2.0 * GammaLaw(m_half_df + k)(source.next(), source);
    }

private:
    const Ziggurat& m_normal;
    double m_half_df, m_half_nonc, m_root;
    bool m_central, m_split;
    GammaLaw m_gamma;
};

// Wald (the inverse Gaussian of mean m and shape l) for m, l > 0 finite: of y = Z^2,
// Z normal, the roots of l (x - m)^2 = m^2 y x are m q and m / q, q = 1 / (1 + t +
// sqrt(t (t + 2))) with t = m y / (2 l); the smaller is kept with probability 1 / (1 + q).
// Written without the difference of nearly equal terms of the textbook form (which loses
// every digit of the smaller root when m y >> l): for t >= 1 in r = 1 / t = d / y, d =
// 2 l / m, the smaller root being (2 l / y) / (1 + r + sqrt(1 + 2 r)). d is kept above 0,
// so that an m / l past the doubles does not make y = 0 give 0 / 0.
struct WaldLaw {
    WaldLaw(double mean, double scale)
        : m_normal(normal_ziggurat()),
          m_mean(mean),
          m_twice_scale(2.0 * scale),
          m_d(std::max(2.0 * scale / mean, DBL_TRUE_MIN)) {}

    template <class Source>
    double operator()(std::uint64_t word, Source& source) const {
        const double z = ziggurat_normal(m_normal, word, source);
        const double y = z * z;
        const double u = unit_double(source.next());
        if (y < m_d) {
            const double t = y / m_d;
            const double s = 1.0 + t + std::sqrt(t * (t + 2.0));  // 1 / q
            return u * (s + 1.0) <= s ? m_mean / s : m_mean * s;
        }
        const double r = m_d / y;
        const double s = 1.0 + r + std::sqrt(1.0 + 2.0 * r);  // r / q
        return u * (s + r) <= s ? m_twice_scale / (y * s) : m_mean * (s / r);
    }

private:
    const Ziggurat& m_normal;
    double m_mean, m_twice_scale, m_d;
};

// Von Mises(mu, kappa) for kappa >= 0 and mu finite, in NumPy's three regimes. Below
// kappa 1e-8, uniform on [-pi, pi) (mu makes no difference there). Up to 1e6, Best and
// Fisher's rejection from their wrapped Cauchy hat: the angle 2 atan(g t), t = tan(pi U /
// 2) with a random sign (drawn as the ratio y / x of two normals, cheaper than a tangent)
// and g = (1 - rho) / (1 + rho), kept when c (2 - c) >= V or ln(c / V) + 1 - c >= 0, for
// c = kappa (s - cos(angle)) = kappa (s - 1) (1 + t^2) / (1 + (g t)^2) and s = (1 + rho^2)
// / (2 rho). rho and 1 - rho are written without the cancellation of their textbook forms,
// and c and the angle without acos, so small and large kappas keep their digits. mu is
// added, and a sum outside [-pi, pi] wrapped into it as NumPy wraps it (by fmod). Above
// 1e6, NumPy's wrapped normal: mu + sqrt(1 / kappa) Z, moved by 2 pi once if outside
// [-pi, pi] (a mu beyond 3 pi stays outside, as NumPy leaves it).
struct VonMisesLaw {
    VonMisesLaw(double mu, double kappa)
        : m_normal(normal_ziggurat()),
          m_mu(mu),
          m_regime(kappa < 1e-8   ? Regime::uniform
                   : kappa <= 1e6 ? Regime::rejection
                                  : Regime::normal),
          m_sd(std::sqrt(1.0 / kappa)) {
        if (m_regime != Regime::rejection) return;
        // tau = 1 + sqrt(1 + 4 kappa^2), rho = (tau - sqrt(2 tau)) / (2 kappa) = 2 kappa /
        // (tau + sqrt(2 tau)), and tau - 2 kappa = 1 + 1 / (sqrt(1 + 4 kappa^2) + 2 kappa).
        const double root = std::sqrt(1.0 + 4.0 * kappa * kappa);
        const double tau = 1.0 + root, sum = tau + std::sqrt(2.0 * tau);
        const double rho = 2.0 * kappa / sum;
        const double one_less = (1.0 + 1.0 / (root + 2.0 * kappa) + std::sqrt(2.0 * tau)) / sum;
        m_g = one_less / (1.0 + rho);
        m_c = kappa * one_less * one_less / (2.0 * rho);  // kappa (s - 1)
    }

    template <class Source>
    double operator()(std::uint64_t word, Source& source) const {
        if (m_regime == Regime::uniform) return M_PI * (2.0 * unit_double(word) - 1.0);
        if (m_regime == Regime::normal) {
            double result = m_mu + m_sd * ziggurat_normal(m_normal, word, source);
            if (result < -M_PI) result += 2.0 * M_PI;
            if (result > M_PI) result -= 2.0 * M_PI;
            return result;
        }
        for (;;) {
            const double y = ziggurat_normal(m_normal, word, source);
            const double x = ziggurat_normal(m_normal, source.next(), source);
            const double gy = m_g * y;
            const double c = m_c * (x * x + y * y) / (x * x + gy * gy);
            const double v = unit_double(source.next());
            if (c * (2.0 - c) >= v || std::log(c / v) + 1.0 - c >= 0.0) {
                const double result = 2.0 * std::atan(gy / x) + m_mu;
                if (std::fabs(result) <= M_PI) return result;
                // NumPy's fmod(|result| + pi, 2 pi) - pi, which is exact, as a difference below 4 pi.
                const double turns = std::fabs(result) + M_PI;
                const double wrapped = (turns < 4.0 * M_PI ? turns - 2.0 * M_PI : std::fmod(turns, 2.0 * M_PI)) - M_PI;
                return result < 0.0 ? -wrapped : wrapped;
            }
            word = source.next();
        }
    }

private:
    enum class Regime { uniform, rejection, normal };
    const Ziggurat& m_normal;
    double m_mu;
    Regime m_regime;
    double m_sd, m_g = 0.0, m_c = 0.0;
};

// Zipf(a) for a > 1 finite, of the values below 2^63 (NumPy draws again past them):
// Devroye's rejection. X = floor(exp(E / (a - 1))) for E exponential (U^(-1 / (a - 1))),
// kept when V X (T - 1) / (b - 1) <= T / b, b = 2^(a - 1) and T = (1 + 1 / X)^(a - 1),
// here as V X (1 - 1 / T) <= 1 - 1 / b, with 1 / T = exp(-(a - 1) log1p(1 / X)) and both
// sides by expm1, which neither overflow for a large a nor cancel for an a near 1. X = 1
// (E < (a - 1) ln 2) is always kept, and V (a - 1) <= 1 - 1 / b keeps any X (X (1 - 1 /
// T) <= a - 1), both without a logarithm. Only E below (a - 1) 63 ln 2 gives X < 2^63:
// for an a near 1 (below 1 + 6 / 63, where E would pass it one time in 64 or more) E is
// drawn below that bound by inverting its truncated law, else by the ziggurat and drawn
// again past it.
struct ZipfLaw {
    explicit ZipfLaw(double a)
        : m_exponential(exponential_ziggurat()),
          m_am1(a - 1.0),
          m_inverse(1.0 / m_am1),
          m_one(m_am1 * M_LN2),
          m_accept(-std::expm1(-m_one)),
          m_squeeze(m_accept / m_am1),
          m_last(m_am1 * 63.0 * M_LN2),
          m_truncated(m_last < std::log(64.0)),
          m_mass(-std::expm1(-m_last)) {}

    template <class Source>
    std::int64_t operator()(std::uint64_t word, Source& source) const {
        for (;;) {
            double e;
            if (m_truncated) {
                // E = -log1p(-m W), m = 1 - exp(-last): the exponential below last.
                const double w = m_mass * unit_double(word);
                if (w < m_accept) return 1;
                e = -std::log1p(-w);
            } else {
                e = ziggurat_exponential(m_exponential, word, source);
                if (e < m_one) return 1;
            }
            const double x = std::floor(std::exp(e * m_inverse));
            if (e < m_last && x < 9223372036854775808.0) {
                const double v = unit_double(source.next());
                if (v <= m_squeeze || v * x * -std::expm1(-m_am1 * std::log1p(1.0 / x)) <= m_accept) {
                    return static_cast<std::int64_t>(x);
                }
            }
            word = source.next();
        }
    }

private:
    const Ziggurat& m_exponential;
    double m_am1, m_inverse, m_one, m_accept, m_squeeze, m_last;
    bool m_truncated;
    double m_mass;
};

// The logarithmic series of p for 0 <= p < 1: Kemp's LK. With V uniform, 1 when V >= p;
// else, for q = 1 - (1 - p)^U of a second uniform U, 1 when V >= q, 2 when V > q^2, and
// floor(1 + ln V / ln q) below. Where q is above 1/2, q = 1 - (1 - p)^U and ln q is log1p
// of -(1 - p)^U, so that a p near 1 keeps the digits of an ln q near 0; below, q by expm1.
// V is an open unit (never 0, whose log would be infinite).
struct LogseriesLaw {
    explicit LogseriesLaw(double p) : m_p(p), m_log_complement(std::log1p(-p)) {}

    template <class Source>
    std::int64_t operator()(std::uint64_t word, Source& source) const {
        const double v = open_unit(word);
        if (v >= m_p) return 1;
        const double h = m_log_complement * unit_double(source.next());  // ln((1 - p)^U)
        const bool high = h < -M_LN2;                                    // q above 1/2
        const double e = high ? std::exp(h) : 0.0;
        const double q = high ? 1.0 - e : -std::expm1(h);
        if (v >= q) return 1;
        if (v > q * q) return 2;
        const double log_q = high ? std::log1p(-e) : std::log(q);
        return to_count(std::floor(1.0 + std::log(v) / log_q));
    }

private:
    double m_p, m_log_complement;
};

// A table of a discrete law's distribution function from 0 to where it stops growing
// in doubles (or to `last`), inverted through a guide table (Chen and Asau's indexed
// search): a word's top 6 bits name the first value whose cdf can pass its unit
// double, and a short search goes on from there. The rare unit double at or past the
// table's last sum (rounding left it below 1) is drawn again.
class InversionTable {
public:
    static constexpr int VALUES = 160;  // past the saturation of every mean below SMALL_MEAN
    static constexpr int GUIDE_BITS = 6;

    // pmf(0) = p0 and pmf(k + 1) = pmf(k) * ratio(k), for values 0 .. last.
    template <class Ratio>
    InversionTable(double p0, Ratio ratio, double last) {
        double p = p0;
        m_cdf[0] = p0;
        int k = 0;
        while (k + 1 <= last) {
            p *= ratio(static_cast<double>(k));
            const double sum = m_cdf[k] + p;
            if (sum == m_cdf[k]) break;  // the tail is below the doubles' resolution
            if (k + 1 == VALUES) throw std::logic_error("an inversion table's law reaches past its values");
            m_cdf[++k] = sum;
        }
        m_size = k + 1;
        m_cdf[m_size] = 2.0;  // past every unit double: the search stops there
        for (int j = 0, at = 0; j < (1 << GUIDE_BITS); ++j) {
            while (m_cdf[at] <= std::ldexp(j, -GUIDE_BITS)) ++at;
            m_guide[j] = static_cast<std::uint8_t>(at);
        }
    }

    template <class Source>
    std::int64_t operator()(std::uint64_t word, Source& source) const {
        for (;;) {
            const double u = unit_double(word);
            int k = m_guide[word >> (64 - GUIDE_BITS)];
            while (m_cdf[k] <= u) ++k;
            if (__builtin_expect(k < m_size, 1)) return k;
            word = source.next();
        }
    }

private:
    double m_cdf[VALUES + 1];
    std::uint8_t m_guide[1 << GUIDE_BITS];
    int m_size;
};

// The same inversion without a table, for a few values (a table costs about as much as
// a walk for each of a dozen): a walk up the distribution function from 0, to where it
// stops growing in doubles (or to `last`), a unit double past its end drawn again.
template <class Ratio, class Source>
std::int64_t walk_inversion(double p0, Ratio ratio, double last, std::uint64_t word, Source& source) {
    for (;;) {
        const double u = unit_double(word);
        double p = p0, sum = p0, k = 0.0;
        while (u >= sum && k + 1.0 <= last) {
            p *= ratio(k);
            const double next = sum + p;
            if (next == sum) break;
            sum = next;
            k += 1.0;
        }
        if (u < sum) return static_cast<std::int64_t>(k);
        word = source.next();
    }
}

// Values below which a table of the inversion does not pay for itself.
constexpr std::size_t TABLE_MIN_VALUES = 16;

// The mean below which poisson and binomial invert a table, and from which the
// transformed rejections (which need a mean of 10 at least) take over.
constexpr double SMALL_MEAN = 10.0;

// Poisson(lam) for lam >= SMALL_MEAN: PTRS, a transformed rejection from two unit
// doubles per try, U in [-1/2, 1/2) and V in [0, 1).
struct PtrsLaw {
    explicit PtrsLaw(double lam)
        : m_lam(lam),
          m_log_lam(std::log(lam)),
          m_b(0.931 + 2.53 * std::sqrt(lam)),
          m_a(-0.059 + 0.02483 * m_b),
          m_inv_alpha(1.1239 + 1.1328 / (m_b - 3.4)),
          m_vr(0.9277 - 3.6224 / (m_b - 2.0)) {}

    template <class Source>
    double operator()(std::uint64_t word, Source& source) const {
        // The immediate acceptance (about 7 tries in 10 at lam 100, more above) in line.
        const double u = unit_double(word) - 0.5;
        const double v = unit_double(source.next());
        const double us = 0.5 - std::fabs(u);
        const double k = std::floor((2.0 * m_a / us + m_b) * u + m_lam + 0.43);
        if (__builtin_expect(us >= 0.07 && v <= m_vr, 1)) return k;
        return tries(u, v, source);
    }

private:
    // PTRS from a try (u, v) it did not keep at once: the test of the hat against the
    // exact pmf, then new tries.
    template <class Source>
    [[gnu::noinline]] double tries(double u, double v, Source& source) const {
        for (;;) {
            const double us = 0.5 - std::fabs(u);
            const double k = std::floor((2.0 * m_a / us + m_b) * u + m_lam + 0.43);
            if (us >= 0.07 && v <= m_vr) return k;
            if (k >= 0.0 && (us >= 0.013 || v <= us) &&
                std::log(v * m_inv_alpha / (m_a / (us * us) + m_b)) <= -m_lam + k * m_log_lam - log_factorial(k)) {
                return k;
            }
            u = unit_double(source.next()) - 0.5;
            v = unit_double(source.next());
        }
    }

    double m_lam, m_log_lam, m_b, m_a, m_inv_alpha, m_vr;
};

template <class Source>
double poisson_of_mean(double lam, std::uint64_t word, Source& source) {
    if (lam >= SMALL_MEAN) return PtrsLaw(lam)(word, source);
    const auto ratio = [lam](double k) { return lam / (k + 1.0); };
    return static_cast<double>(walk_inversion(std::exp(-lam), ratio, HUGE_VAL, word, source));
}

// Binomial(n, p) for p <= 1/2 and n p >= SMALL_MEAN: BTRD, a transformed rejection
// with a region of immediate acceptance, the density's ratio to the mode's by
// recursion near the mode, a normal squeeze and Stirling's series beyond.
struct BtrdLaw {
    BtrdLaw(double n, double p) : BtrdLaw(n, p, p / (1.0 - p)) {}
    // With p's odds r = p / (1 - p) made once by the caller.
    BtrdLaw(double n, double p, double r) {
        const double npq = n * p * (1.0 - p), root = std::sqrt(npq);
        m_b = 1.15 + 2.53 * root;
        const double inverse_b = 1.0 / m_b;
        m_a = -0.0873 + 0.0248 * m_b + 0.01 * p;
        m_c = n * p + 0.5;
        m_vr = 0.92 - 4.2 * inverse_b;
        m_urvr = 0.86 * m_vr;
        m_n = n;
        m_m = std::floor((n + 1.0) * p);
        m_r = r;
        m_nr = (n + 1.0) * r;
        m_npq = npq;
        m_alpha = (2.83 + 5.1 * inverse_b) * root;
        m_nm = n - m_m + 1.0;
    }

    template <class Source>
    double operator()(std::uint64_t word, Source& source) const {
        // The immediate acceptance (a quarter of the tries at n p q = 5, seven in ten at
        // n p q = 200, and up to eight in ten above) in line.
        const double v = unit_double(word);
        if (__builtin_expect(v <= m_urvr, 1)) {
            const double u = v / m_vr - 0.43;
            return std::floor((2.0 * m_a / (0.5 - std::fabs(u)) + m_b) * u + m_c);
        }
        return tries(v, source);
    }

    // The squeeze of the log of pmf(k) / pmf(m) at k - m = +-km: t(km) -+ rho(km).
    double squeeze_center(double km) const { return -km * km / (2.0 * m_npq); }
    double squeeze_radius(double km) const {
        return (km / m_npq) * (((km / 3.0 + 0.625) * km + 1.0 / 6.0) / m_npq + 0.5);
    }
    double mode() const { return m_m; }

private:
    // BTRD from a first unit double v past the immediate acceptance.
    template <class Source>
    [[gnu::noinline]] double tries(double v, Source& source) const {
        for (;;) {
            if (v <= m_urvr) {
                const double u = v / m_vr - 0.43;
                return std::floor((2.0 * m_a / (0.5 - std::fabs(u)) + m_b) * u + m_c);
            }
            double u;
            if (v >= m_vr) {
                u = unit_double(source.next()) - 0.5;
            } else {
                u = v / m_vr - 0.93;
                u = std::copysign(0.5, u) - u;
                v = unit_double(source.next()) * m_vr;
            }
            const double k = kept(u, v);
            if (k >= 0.0) return k;
            v = unit_double(source.next());
        }
    }

    // The value of the point (u, v) of the hat's rectangle when it is kept, else -1.
    double kept(double u, double v) const {
        const double us = 0.5 - std::fabs(u);
        const double k = std::floor((2.0 * m_a / us + m_b) * u + m_c);
        if (k < 0.0 || k > m_n) return -1.0;
        v *= m_alpha / (m_a / (us * us) + m_b);
        const double km = std::fabs(k - m_m);
        if (km <= 15.0) {
            double f = 1.0;
            if (m_m < k) {
                for (double i = m_m + 1.0; i <= k; i += 1.0) f *= m_nr / i - m_r;
            } else {
                for (double i = k + 1.0; i <= m_m; i += 1.0) v *= m_nr / i - m_r;
            }
            return v <= f ? k : -1.0;
        }
        v = std::log(v);
        const double t = squeeze_center(km), rho = squeeze_radius(km);
        if (v < t - rho) return k;
        if (v > t + rho) return -1.0;
        // Past the squeeze (seldom): the mode's own term is made here, not with the
        // constants, which a multinomial component makes for most counts of trials it meets.
        const double h =
            (m_m + 0.5) * std::log((m_m + 1.0) / (m_r * m_nm)) + stirling_tail(m_m) + stirling_tail(m_n - m_m);
        const double nk = m_n - k + 1.0;
        const double log_ratio = h + (m_n + 1.0) * std::log(m_nm / nk) + (k + 0.5) * std::log(nk * m_r / (k + 1.0)) -
                                 stirling_tail(k) - stirling_tail(m_n - k);
        return v <= log_ratio ? k : -1.0;
    }

    // The immediate acceptance's constants first: with a slot's count of trials before
    // them, one cache line (VaryingBinomial).
    double m_urvr, m_vr, m_a, m_b, m_c;
    double m_n, m_m, m_r, m_nr, m_npq, m_alpha, m_nm;
};

// Binomial(trials, p) for a fixed p and trials that change from value to value (a
// component of multinomial vectors): for the smaller of p and 1 - p, the walk of the
// inversion below a mean of SMALL_MEAN, else BTRD, mirrored back for p > 1/2. With
// `max_trials` at least 0, the walk's first probability for each count of trials up to
// it is kept once made; BTRD's constants are kept in `btrd_slots` slots (a power of two,
// or 0 for none), a count of trials to the slot of its low bits: the counts of a
// component cluster within a few deviations of their mean, so they seldom meet.
class VaryingBinomial {
public:
    VaryingBinomial(double p, std::int64_t max_trials, std::size_t btrd_slots)
        : m_mirror(p > 0.5),
          m_q(m_mirror ? 1.0 - p : p),
          m_log_1mq(std::log1p(-m_q)),
          m_odds(m_q / (1.0 - m_q)),
          m_slots(btrd_slots) {
        // Only the counts the walk can take: those below a mean of SMALL_MEAN.
        if (max_trials >= 0) {
            const double counts = static_cast<double>(max_trials) + 1.0;
            const double walks = m_q > 0.0 ? std::min(counts, std::ceil(SMALL_MEAN / m_q)) : counts;
            m_p0.assign(static_cast<std::size_t>(walks), -1.0);
        }
    }

    template <class Source>
    std::int64_t operator()(std::int64_t trials, std::uint64_t word, Source& source) {
        if (trials <= 0 || m_q <= 0.0) return m_mirror ? trials : 0;
        const double nd = static_cast<double>(trials);
        const auto at = static_cast<std::size_t>(trials);
        std::int64_t k = 0;
        if (nd * m_q < SMALL_MEAN) {
            const bool kept = at < m_p0.size();
            double p0 = kept ? m_p0[at] : -1.0;
            if (p0 < 0.0) p0 = std::exp(nd * m_log_1mq);
            if (kept) m_p0[at] = p0;
            const double odds = m_odds;
            const auto ratio = [nd, odds](double i) { return (nd - i) / (i + 1.0) * odds; };
            k = walk_inversion(p0, ratio, nd, word, source);
        } else if (m_slots > 0) {
            if (m_btrd.empty()) m_btrd.resize(m_slots);  // at the first count of trials that needs it
            BtrdSlot& slot = m_btrd[at & (m_slots - 1)];
            if (slot.trials != trials) {
                slot.law.emplace(nd, m_q, m_odds);
                slot.trials = trials;
            }
            k = static_cast<std::int64_t>((*slot.law)(word, source));
        } else {
            k = static_cast<std::int64_t>(BtrdLaw(nd, m_q, m_odds)(word, source));
        }
        return m_mirror ? trials - k : k;
    }

private:
    bool m_mirror;
    double m_q, m_log_1mq, m_odds;
    std::size_t m_slots;
    std::vector<double> m_p0;  // by trials, -1 until made
    struct alignas(64) BtrdSlot {
        std::int64_t trials = -1;  // the count the setup is for, -1 for none
        std::optional<BtrdLaw> law;
    };
    std::vector<BtrdSlot> m_btrd;  // by the low bits of trials
};

// Hypergeometric(good, bad, sample): the count of good items in a sample drawn without
// replacement. Drawn for the smaller colour g and the smaller side m of the sample (the
// sample or the rest of the population), then mirrored back; m is at most
// HYPERGEOMETRIC_MAX_SAMPLE (larger samples are NumPy's), so the values 0 .. min(g, m)
// are few. Where the call's values times the side come to at most URN_MAX_DRAWS, the
// urn itself: m draws, each good with the share of good items left (a unit double
// below it), cheaper than a table for so few. Else an inversion table of
// the whole law, its pmf built outward from the mode by the ratio of neighbours (no
// factorials, whose logarithms lose digits at large populations) and then normalised.
class HypergeometricLaw {
public:
    static constexpr double URN_MAX_DRAWS = 64.0;

    HypergeometricLaw(double good, double bad, double sample, std::size_t count)
        : m_total(good + bad),
          m_small(std::min(good, bad)),
          m_side(std::min(sample, good + bad - sample)),
          m_swap(good > bad),
          m_complement(sample > good + bad - sample),
          m_good(good),
          m_urn(m_side * static_cast<double>(count) <= URN_MAX_DRAWS) {
        if (m_urn || m_side == 0.0 || m_small == 0.0) return;
        const double top = std::min(m_small, m_side), rest = m_total - m_small;
        // pmf(k + 1) / pmf(k) = (g - k)(m - k) / ((k + 1)(T - g - m + k + 1)).
        const auto ratio = [&](double k) {
            return (m_small - k) * (m_side - k) / ((k + 1.0) * (rest - m_side + k + 1.0));
        };
        const double mode = std::floor((m_side + 1.0) * (m_small + 1.0) / (m_total + 2.0));
        m_cdf.assign(static_cast<std::size_t>(top) + 1, 0.0);
        const auto at = static_cast<std::size_t>(mode);
        m_cdf[at] = 1.0;
        for (std::size_t k = at; k + 1 < m_cdf.size(); ++k) m_cdf[k + 1] = m_cdf[k] * ratio(static_cast<double>(k));
        for (std::size_t k = at; k > 0; --k) m_cdf[k - 1] = m_cdf[k] / ratio(static_cast<double>(k - 1));
        double sum = 0.0;
        for (double& p : m_cdf) sum += p;
        double running = 0.0;
        for (double& p : m_cdf) p = (running += p / sum);
        m_cdf.back() = 2.0;  // past every unit double: the search ends at the last value
        // Chen and Asau's guide: guide[j] is the first value whose cdf passes j / slots.
        std::size_t slots = 1;
        while (slots < m_cdf.size()) slots <<= 1;
        m_guide_bits = 0;
        while ((std::size_t{1} << m_guide_bits) < slots) ++m_guide_bits;
        m_guide.resize(slots);
        for (std::size_t j = 0, k = 0; j < slots; ++j) {
            while (m_cdf[k] <= std::ldexp(static_cast<double>(j), -static_cast<int>(m_guide_bits))) ++k;
            m_guide[j] = static_cast<std::uint32_t>(k);
        }
    }

    template <class Source>
    std::int64_t operator()(std::uint64_t word, Source& source) const {
        double x = 0.0;  // good items of the smaller colour in the smaller side
        if (m_side == 0.0 || m_small == 0.0) {
        } else if (m_urn) {
            double left = m_small, total = m_total;
            for (double i = 0.0; i < m_side; i += 1.0) {
                if (i > 0.0) word = source.next();
                if (unit_double(word) * total < left) {
                    x += 1.0;
                    left -= 1.0;
                }
                total -= 1.0;
            }
        } else {
            const double u = unit_double(word);
            std::size_t k = m_guide_bits == 0 ? 0 : m_guide[word >> (64 - m_guide_bits)];
            while (m_cdf[k] <= u) ++k;
            x = static_cast<double>(k);
        }
        const double in_side = m_swap ? m_side - x : x;  // good items in the smaller side
        return static_cast<std::int64_t>(m_complement ? m_good - in_side : in_side);
    }

private:
    double m_total, m_small, m_side;
    bool m_swap, m_complement;
    double m_good;
    bool m_urn;
    std::vector<double> m_cdf;
    std::vector<std::uint32_t> m_guide;
    unsigned m_guide_bits = 0;
};

}  // namespace detail
}  // namespace ostrel
