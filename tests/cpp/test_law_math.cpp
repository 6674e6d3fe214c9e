// The laws' vector logarithm and exponential against libm's, on each kernel this CPU
// runs: within an ulp at the edges of their reductions (powers of two, sqrt(2), 1
// itself, the ends of the normal doubles; odd multiples of ln(2) / 2, 0 and the
// limits of exp), libm's own answer for what lies outside them, the odds and minus-one
// forms, the affine steps and runs of every length against the vector width.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ostrel/stream/law_math.hpp"

using namespace ostrel::law_math;

namespace {

std::int64_t ordered(double x) {
    std::int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

// Steps between two doubles of the same sign, counting across powers of two.
std::int64_t ulps(double a, double b) {
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

class LawMath : public ::testing::TestWithParam<Kernel> {
protected:
    void SetUp() override {
        if (!runs(GetParam())) GTEST_SKIP() << "this CPU does not run the kernel";
    }
    std::vector<double> logs(std::vector<double> x, LogOf of = LogOf::value, double loc = 0.0, double scale = 1.0) {
        log_affine(GetParam(), x.data(), x.size(), of, loc, scale);
        return x;
    }
};

TEST_P(LawMath, WithinAnUlpOfLibmAtTheEdgesOfItsReduction) {
    std::vector<double> x;
    for (int e = -1022; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        for (double m : {1.0, M_SQRT2 / 2, M_SQRT2, 1.5, 1.9999999999999998})
            for (double nudge : {-1.0, 0.0, 1.0}) {
                const double v = std::nextafter(p * m, nudge < 0 ? 0.0 : nudge > 0 ? HUGE_VAL : p * m);
                if (v >= DBL_MIN && v <= DBL_MAX) x.push_back(v);
            }
    }
    for (double v : {DBL_MIN, DBL_MAX, 1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 1.0 + 1e-9, 1.0 - 1e-9})
        x.push_back(v);
    std::mt19937_64 words(7);
    std::uniform_real_distribution<double> exponent(-1022.0, 1023.0);
    for (int i = 0; i < 200000; ++i) x.push_back(std::exp2(exponent(words)));
    const std::vector<double> y = logs(x);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_LE(ulps(y[i], std::log(x[i])), 1) << "ln " << x[i];
    EXPECT_EQ(logs({1.0, 1.0, 1.0, 1.0})[3], 0.0);
}

TEST_P(LawMath, LibmAnswersOutsideTheNormalDoubles) {
    const double inf = HUGE_VAL, nan = std::nan("");
    const std::vector<double> x = {0.0, -0.0, 4.9e-324, DBL_MIN / 3, inf, -1.0, nan, -inf, 2.0};
    const std::vector<double> y = logs(x);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double want = std::log(x[i]);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(y[i])) << x[i];
        } else {
            EXPECT_EQ(y[i], want) << x[i];
        }
    }
}

TEST_P(LawMath, OddsAndTheAffineStepOverRunsOfEveryLength) {
    for (std::size_t n = 0; n <= 9; ++n) {
        std::vector<double> u(n);
        for (std::size_t i = 0; i < n; ++i) u[i] = (static_cast<double>(i) + 0.5) / 9.5;
        const std::vector<double> odds = logs(u, LogOf::odds, 1.5, -2.0);
        const std::vector<double> plain = logs(u, LogOf::value, -3.0, 0.5);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(odds[i], 1.5 - 2.0 * std::log(u[i] / (1.0 - u[i])), 1e-14) << n << " " << i;
            EXPECT_NEAR(plain[i], -3.0 + 0.5 * std::log(u[i]), 1e-14) << n << " " << i;
        }
    }
    // The ends of the open units the logistic law takes: 2^-54 and 1 - 2^-54.
    const double low = std::ldexp(1.0, -54), high = 1.0 - low;
    const std::vector<double> ends = logs({low, high, 0.5, low}, LogOf::odds);
    EXPECT_LE(ulps(ends[0], std::log(low / (1.0 - low))), 1);
    EXPECT_LE(ulps(ends[1], std::log(high / (1.0 - high))), 1);
    EXPECT_EQ(ends[2], 0.0);
}

// exp(add + mul x) or expm1, against libm's, over x.
std::int64_t worst_exp_ulps(Kernel kernel, const std::vector<double>& x, ExpOf of, double add = 0.0, double mul = 1.0) {
    std::vector<double> y = x;
    exp_affine(kernel, y.data(), y.size(), of, add, mul);
    std::int64_t worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double arg = add + mul * x[i];
        const double want = of == ExpOf::minus_one ? std::expm1(arg) : std::exp(arg);
        const std::int64_t d = std::isnan(want) ? (std::isnan(y[i]) ? 0 : 1 << 30) : ulps(y[i], want);
        if (d > worst) worst = d;
        EXPECT_LE(d, 1) << (of == ExpOf::minus_one ? "expm1 " : "exp ") << arg << ": " << y[i] << " for " << want;
        if (d > 1) break;
    }
    return worst;
}

TEST_P(LawMath, ExponentialsWithinAnUlpOfLibm) {
    std::vector<double> x;
    for (int j = -2050; j <= 2050; ++j) {
        const double y = j * (M_LN2 / 2);  // where the reduction's rounding turns
        for (double v : {std::nextafter(y, -HUGE_VAL), y, std::nextafter(y, HUGE_VAL)}) x.push_back(v);
    }
    for (double v : {0.0,    -0.0,  1e-300, -1e-300, 4.9e-324, 1e-9, -1e-9, 0.5,      1.0,       707.9,       708.0,
                     -708.0, 709.7, 709.8,  -745.0,  -746.0,   1e4,  -1e4,  HUGE_VAL, -HUGE_VAL, std::nan("")})
        x.push_back(v);
    std::mt19937_64 words(11);
    std::uniform_real_distribution<double> wide(-720.0, 720.0), narrow(-2.0, 2.0);
    std::uniform_real_distribution<double> exponent(-60.0, 3.0);
    for (int i = 0; i < 100000; ++i) {
        x.push_back(wide(words));
        x.push_back(narrow(words));
        x.push_back((i % 2 ? 1 : -1) * std::exp2(exponent(words)));
    }
    EXPECT_LE(worst_exp_ulps(GetParam(), x, ExpOf::plain), 1);
    EXPECT_LE(worst_exp_ulps(GetParam(), x, ExpOf::minus_one), 1);
    // The affine step first, as Pareto (E / a), power (-E / a) and lognormal (a + b Z) take it.
    EXPECT_LE(worst_exp_ulps(GetParam(), x, ExpOf::minus_one, 0.0, 1.0 / 3.0), 1);
    // (mul a power of two: add + mul x rounds once with a fused multiply-add or without.)
    EXPECT_LE(worst_exp_ulps(GetParam(), x, ExpOf::plain, 0.5, -0.5), 1);
    for (std::size_t n = 0; n <= 9; ++n) {
        std::vector<double> v(n, 1.0);
        exp_affine(GetParam(), v.data(), n, ExpOf::minus_one, 0.0, 0.0);
        for (double e : v) EXPECT_EQ(e, 0.0) << n;  // expm1(0) is 0 exactly, in the vectors and the tail
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LawMath,
                         ::testing::Values(Kernel::avx2, Kernel::fma128, Kernel::portable, Kernel::libm),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                             return std::string(info.param == Kernel::avx2       ? "avx2"
                                                : info.param == Kernel::fma128   ? "fma128"
                                                : info.param == Kernel::portable ? "portable"
                                                                                 : "libm");
                         });

TEST(LawMathChoice, Avx2WhereItRunsAnd128BitWhereWideVectorsSlowWhatFollows) {
    struct Case {
        bool avx2, slows;
        Kernel want;
    };
    for (const Case& c : {Case{true, false, Kernel::avx2}, Case{true, true, Kernel::fma128},
                          Case{false, false, Kernel::portable}, Case{false, true, Kernel::portable}})
        EXPECT_EQ(kernel_for(c.avx2, c.slows), c.want) << c.avx2 << " " << c.slows;
}

TEST(LawMathChoice, VectorKernelsWhereTheCpuHasAvx2AndFma) {
    EXPECT_TRUE(runs(Kernel::portable));
    EXPECT_TRUE(runs(Kernel::libm));
#if defined(__x86_64__)
    const bool avx2_fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    EXPECT_EQ(runs(Kernel::avx2), avx2_fma);
    EXPECT_EQ(runs(Kernel::fma128), avx2_fma);
#else
    EXPECT_FALSE(runs(Kernel::avx2));
    EXPECT_FALSE(runs(Kernel::fma128));
#endif
}

}  // namespace
