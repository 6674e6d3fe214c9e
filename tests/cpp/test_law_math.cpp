// The laws' vector logarithm against libm's, on each kernel this CPU runs: within an
// ulp at the edges of its reduction (powers of two, sqrt(2), 1 itself, the ends of
// the normal doubles), libm's own answer for what lies outside them, the odds form,
// the affine step and runs of every length against the vector width.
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

class LawLog : public ::testing::TestWithParam<Kernel> {
protected:
    void SetUp() override {
        if (!runs(GetParam())) GTEST_SKIP() << "this CPU does not run the kernel";
    }
    std::vector<double> logs(std::vector<double> x, LogOf of = LogOf::value, double loc = 0.0, double scale = 1.0) {
        log_affine(GetParam(), x.data(), x.size(), of, loc, scale);
        return x;
    }
};

TEST_P(LawLog, WithinAnUlpOfLibmAtTheEdgesOfItsReduction) {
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

TEST_P(LawLog, LibmAnswersOutsideTheNormalDoubles) {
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

TEST_P(LawLog, OddsAndTheAffineStepOverRunsOfEveryLength) {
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

INSTANTIATE_TEST_SUITE_P(Kernels, LawLog, ::testing::Values(Kernel::avx2, Kernel::portable),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                             return std::string(info.param == Kernel::avx2 ? "avx2" : "portable");
                         });

TEST(LawLogChoice, Avx2WhereTheCpuHasAvx2AndFma) {
    EXPECT_TRUE(runs(Kernel::portable));
#if defined(__x86_64__)
    EXPECT_EQ(runs(Kernel::avx2), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
#else
    EXPECT_FALSE(runs(Kernel::avx2));
#endif
}

}  // namespace
