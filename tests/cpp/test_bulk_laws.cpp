// The table of bulk laws: NumPy's messages for each constraint kind, and rows that the
// bridges can read (parameters in range, a draw for each law, dtypes their draws fill).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ostrel/stream/bulk_laws.hpp"

namespace ostrel {
namespace {

using C = BulkConstraint;

struct Refusal {
    C constraint;
    double value;
    const char* message;  // NumPy's, for the parameter "x"; "" when the value passes
    bool overflow;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// NumPy 2's texts, as its methods raise them (the Python tests compare them side by side):
// gamma(-1) "shape < 0", wald(0, 1) "mean <= 0", binomial(5, 1.5) "p < 0, p > 1 or p is
// NaN", geometric(0) "p <= 0, p > 1 or p contains NaNs", logseries(1) "p < 0, p >= 1 or p
// is NaN", zipf(1) "a <= 1 or a is NaN", poisson(-1) "lam < 0 or lam is NaN", poisson(1e300)
// "lam value too large", uniform(0, inf) OverflowError "high - low range exceeds valid bounds".
const Refusal REFUSALS[] = {
    {C::none, NaN, "", false},
    {C::none, -INF, "", false},
    {C::non_negative, -1.0, "x < 0", false},
    {C::non_negative, -0.0, "x < 0", false},  // by the sign bit, as NumPy's signbit
    {C::non_negative, 0.0, "", false},
    {C::non_negative, NaN, "", false},
    {C::non_negative, -NaN, "", false},
    {C::non_negative, INF, "", false},
    {C::positive, 0.0, "x <= 0", false},
    {C::positive, -0.0, "x <= 0", false},
    {C::positive, NaN, "", false},
    {C::positive, 1e-300, "", false},
    {C::bounded_0_1, -1e-300, "x < 0, x > 1 or x is NaN", false},
    {C::bounded_0_1, NaN, "x < 0, x > 1 or x is NaN", false},
    {C::bounded_0_1, 1.0, "", false},
    {C::bounded_0_1, 0.0, "", false},
    {C::bounded_gt_0_1, 0.0, "x <= 0, x > 1 or x contains NaNs", false},
    {C::bounded_gt_0_1, 1.0, "", false},
    {C::bounded_gt_0_1, NaN, "x <= 0, x > 1 or x contains NaNs", false},
    {C::bounded_lt_0_1, 1.0, "x < 0, x >= 1 or x is NaN", false},
    {C::bounded_lt_0_1, 0.0, "", false},
    {C::gt_1, 1.0, "x <= 1 or x is NaN", false},
    {C::gt_1, NaN, "x <= 1 or x is NaN", false},
    {C::gt_1, 1.0000000000000002, "", false},
    {C::poisson, -1.0, "x < 0 or x is NaN", false},
    {C::poisson, NaN, "x < 0 or x is NaN", false},
    {C::poisson, 9.223372006484771e18, "", false},  // NumPy's POISSON_LAM_MAX itself
    {C::poisson, 9.223372006484772e18, "x value too large", false},
    {C::finite, INF, "x range exceeds valid bounds", true},
    {C::finite, NaN, "x range exceeds valid bounds", true},
    {C::finite, -1e308, "", false},
    {C::positive_not_nan, NaN, "x must not be NaN", false},  // negative_binomial(nan, 0.5)
    {C::positive_not_nan, 0.0, "x <= 0", false},
    {C::positive_not_nan, INF, "", false},
    {C::plain, INF, "", false},  // given back, not refused
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, AreNumpysMessages) {
    const Refusal& r = GetParam();
    bool overflow = !r.overflow;
    const double values[] = {r.value};
    EXPECT_EQ(bulk_refusal({r.constraint, 0, -1, "x"}, values, &overflow), r.message)
        << bulk_constraint_name(r.constraint) << " " << r.value;
    EXPECT_EQ(overflow, r.overflow);
}

INSTANTIATE_TEST_SUITE_P(BulkLaws, Refusals, ::testing::ValuesIn(REFUSALS));

// Checks of two values: the difference (uniform's), the comparisons (triangular's
// "left > mode", NumPy's message being the check's name), and the values given back
// to NumPy's method.
struct PairCheck {
    C constraint;
    double x, y;
    const char* refusal;
    bool given_back;
};

const PairCheck PAIRS[] = {
    {C::non_negative, 1.0, 2.0, "x < 0", false},  // 1 - 2
    {C::non_negative, 2.0, 2.0, "", false},
    {C::finite, 1e308, -1e308, "x range exceeds valid bounds", false},
    {C::greater, 1.0, 0.5, "x", false},
    {C::greater, 0.5, 0.5, "", false},
    {C::greater, NaN, 0.5, "", false},
    {C::equal, 0.5, 0.5, "x", false},
    {C::equal, -0.0, 0.0, "x", false},
    {C::equal, 0.5, 1.0, "", false},
    {C::plain, INF, INF, "", true},  // inf - inf is NaN
    {C::plain, 1.0, 1.0, "", false},
    // negative_binomial's largest mean (1 - p) / p (n + 10 sqrt(n)), of n and p.
    {C::moderate_mean, 1.0, 0.5, "", false},
    {C::moderate_mean, 1e10, 0.5, "", true},
    {C::moderate_mean, 10.0, 1e-12, "", true},
    {C::moderate_mean, INF, 0.5, "", true},
    {C::moderate_mean, 1e300, 1.0, "", false},  // p 1: every value is 0
    // wald's mean / scale.
    {C::moderate_ratio, 1e10, 1.0, "", false},
    {C::moderate_ratio, 2e10, 1.0, "", true},
    {C::moderate_ratio, 0.5, 1e-300, "", true},
    {C::moderate_ratio, 1e300, 1e-300, "", true},  // past the doubles
    {C::moderate_ratio, 1e-300, 1e300, "", false},
};

class PairChecks : public ::testing::TestWithParam<PairCheck> {};

TEST_P(PairChecks, CompareOrCombineTheirTwoValues) {
    const PairCheck& c = GetParam();
    const double values[] = {c.x, c.y};
    const bool pair = c.constraint == C::greater || c.constraint == C::equal || c.constraint == C::moderate_mean ||
                      c.constraint == C::moderate_ratio;
    const BulkCheck check{c.constraint, 0, 1, "x"};
    bool overflow = false;
    EXPECT_EQ(bulk_refusal(check, values, &overflow), c.refusal) << bulk_constraint_name(c.constraint);
    EXPECT_EQ(bulk_gives_back(check, values), c.given_back) << bulk_constraint_name(c.constraint);
    if (!pair) {  // one value: the first less the second
        const double difference[] = {c.x - c.y};
        EXPECT_EQ(bulk_refusal({c.constraint, 0, -1, "x"}, difference, &overflow), c.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(BulkLaws, PairChecks, ::testing::ValuesIn(PAIRS));

// Checks of three values (hypergeometric's ngood, nbad, nsample): NumPy's refusals by
// their names, and the samples whose smaller side the stream leaves to NumPy.
struct TripleCheck {
    C constraint;
    double good, bad, sample;
    bool refused, given_back;
};

const TripleCheck TRIPLES[] = {
    {C::both_below_1e9, 999999999.0, 999999999.0, 5.0, false, false},
    {C::both_below_1e9, 1e9, 1.0, 5.0, true, false},
    {C::both_below_1e9, 1.0, 1e9, 5.0, true, false},
    {C::exceeds_sum, 10.0, 5.0, 15.0, false, false},
    {C::exceeds_sum, 10.0, 5.0, 16.0, true, false},
    {C::exceeds_sum, -1.0, -1.0, -1.0, true, false},  // NumPy's first word on (-1, -1, -1)
    {C::moderate_sample, 5000.0, 5000.0, 1000.0, false, false},
    {C::moderate_sample, 5000.0, 5000.0, 1001.0, false, true},
    {C::moderate_sample, 5000.0, 5000.0, 9000.0, false, false},  // the rest, 1000, is the side
    {C::moderate_sample, 5000.0, 5000.0, 8999.0, false, true},
};

class TripleChecks : public ::testing::TestWithParam<TripleCheck> {};

TEST_P(TripleChecks, CompareTheSampleWithBothColours) {
    const TripleCheck& c = GetParam();
    const double values[] = {c.good, c.bad, c.sample};
    const BulkCheck check{c.constraint, 0, 1, "refused", 2};
    bool overflow = true;
    EXPECT_EQ(bulk_refusal(check, values, &overflow), c.refused ? "refused" : "") << bulk_constraint_name(c.constraint);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(bulk_gives_back(check, values), c.given_back) << bulk_constraint_name(c.constraint);
}

INSTANTIATE_TEST_SUITE_P(BulkLaws, TripleChecks, ::testing::ValuesIn(TRIPLES));

// Calls of rows, their checks made in order as the bridges make them (a value given back
// before it is refused), against what NumPy 2's methods do with the same parameters: its
// message, "numpy" for a call given back to its method, "" for a call drawn.
struct RowCall {
    const char* law;
    double values[2];
    const char* outcome;
};

const RowCall ROW_CALLS[] = {
    {"wald", {0.0, 1.0}, "mean <= 0"},
    {"wald", {-INF, 1.0}, "mean <= 0"},
    {"wald", {1.0, -0.0}, "scale <= 0"},
    {"wald", {NaN, 0.0}, "scale <= 0"},  // NumPy checks every parameter first
    {"wald", {NaN, 1.0}, "numpy"},
    {"wald", {1.0, INF}, "numpy"},
    {"wald", {1e300, 0.5}, "numpy"},  // each of NumPy's values is 0
    {"wald", {0.5, 1e-300}, "numpy"},
    {"wald", {1e10, 1.0}, ""},
    {"wald", {0.5, 1e300}, ""},
    {"vonmises", {0.0, -0.0}, "kappa < 0"},
    {"vonmises", {NaN, -1.0}, "kappa < 0"},
    {"vonmises", {0.0, -INF}, "kappa < 0"},
    {"vonmises", {NaN, -NaN}, "numpy"},
    {"vonmises", {INF, 1.0}, "numpy"},
    {"vonmises", {0.0, INF}, "numpy"},
    {"vonmises", {1e300, 1.0}, ""},  // wrapped as NumPy wraps it
    {"vonmises", {0.0, 0.0}, ""},
    {"zipf", {1.0}, "a <= 1 or a is NaN"},
    {"zipf", {NaN}, "a <= 1 or a is NaN"},
    {"zipf", {-INF}, "a <= 1 or a is NaN"},
    {"zipf", {INF}, "numpy"},
    {"zipf", {1.0 + 0x1p-52}, ""},
    {"zipf", {1e300}, ""},
    {"logseries", {1.0}, "p < 0, p >= 1 or p is NaN"},
    {"logseries", {NaN}, "p < 0, p >= 1 or p is NaN"},
    {"logseries", {-1e-300}, "p < 0, p >= 1 or p is NaN"},
    {"logseries", {INF}, "p < 0, p >= 1 or p is NaN"},
    {"logseries", {-0.0}, ""},  // every value 1, as p 0 gives
    {"logseries", {1.0 - 0x1p-53}, ""},
};

std::string outcome(const RowCall& call) {
    for (const BulkCheck& c : find_bulk_law(call.law)->checks) {
        if (bulk_gives_back(c, call.values)) return "numpy";
        bool overflow = false;
        const std::string refusal = bulk_refusal(c, call.values, &overflow);
        EXPECT_FALSE(overflow);
        if (!refusal.empty()) return refusal;
    }
    return "";
}

class RowCalls : public ::testing::TestWithParam<RowCall> {};

TEST_P(RowCalls, AreRefusedOrGivenBackAsNumpyAnswersThem) {
    const RowCall& c = GetParam();
    EXPECT_EQ(outcome(c), c.outcome) << c.law << " " << c.values[0] << " " << c.values[1];
}

INSTANTIATE_TEST_SUITE_P(BulkLaws, RowCalls, ::testing::ValuesIn(ROW_CALLS));

TEST(BulkLaws, EveryRowIsReadable) {
    for (const BulkLaw& row : bulk_laws()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(find_bulk_law(row.name), &row);
        EXPECT_LE(row.parameters.size, MAX_BULK_PARAMETERS);
        int counts = 0, sizes = 0, dtypes = 0;
        for (const BulkParameter& p : row.parameters) {
            counts += p.role == BulkRole::size || p.role == BulkRole::length;
            sizes += p.role == BulkRole::size;
            dtypes += p.role == BulkRole::dtype;
            if (p.role == BulkRole::option) {
                EXPECT_NE(p.default_text, nullptr) << p.name;
            }
        }
        EXPECT_EQ(counts, 1) << "one parameter says how many values";
        EXPECT_LE(dtypes, 1);
        for (const BulkCheck& c : row.checks) {
            ASSERT_GE(c.subject, 0);
            ASSERT_LT(static_cast<std::size_t>(c.subject), row.parameters.size);
            const BulkRole subject = row.parameters[static_cast<std::size_t>(c.subject)].role;
            EXPECT_TRUE(subject == BulkRole::real || (subject == BulkRole::integer && row.form == BulkForm::law))
                << c.name;
            const bool triple = c.constraint == C::both_below_1e9 || c.constraint == C::exceeds_sum ||
                                c.constraint == C::moderate_sample;
            const bool pair = c.constraint == C::greater || c.constraint == C::equal ||
                              c.constraint == C::moderate_mean || c.constraint == C::moderate_ratio ||
                              c.constraint == C::both_below_1e9;
            EXPECT_TRUE(c.other >= 0 || !pair) << c.name << ": a comparison needs the other parameter";
            EXPECT_TRUE(c.third >= 0 || !triple || c.constraint == C::both_below_1e9) << c.name << ": and the third";
            for (const int other : {c.other, c.third}) {
                if (other < 0) continue;
                ASSERT_LT(static_cast<std::size_t>(other), row.parameters.size);
                EXPECT_EQ(row.parameters[static_cast<std::size_t>(other)].role, subject) << c.name;
            }
        }
        switch (row.form) {
            case BulkForm::law:
                EXPECT_NE(row.set, nullptr);
                EXPECT_EQ(sizes, 1);
                EXPECT_NE(row.law, StreamDraw::Law::bounded);
                break;
            case BulkForm::integers:
                EXPECT_EQ(row.law, StreamDraw::Law::bounded);
                ASSERT_GE(row.parameters.size, 2u);
                EXPECT_EQ(row.parameters[0].role, BulkRole::integer);
                EXPECT_EQ(row.parameters[1].role, BulkRole::integer);
                break;
            case BulkForm::bytes:
                EXPECT_EQ(row.dtypes.size, 0u);
                continue;
        }
        ASSERT_GT(row.dtypes.size, 0u);
        // The counts (NumPy's int64 laws) and the bounded integers write integers.
        const bool counts_or_bounded = row.law == StreamDraw::Law::bounded || row.law == StreamDraw::Law::poisson ||
                                       row.law == StreamDraw::Law::geometric || row.law == StreamDraw::Law::binomial ||
                                       row.law == StreamDraw::Law::negative_binomial ||
                                       row.law == StreamDraw::Law::hypergeometric || row.law == StreamDraw::Law::zipf ||
                                       row.law == StreamDraw::Law::logseries;
        for (const BulkDtype& d : row.dtypes) {
            // The element a draw writes has the dtype's width; floats for continuous laws.
            const bool floating = d.element == StreamDraw::Element::f64 || d.element == StreamDraw::Element::f32;
            EXPECT_EQ(floating, d.kind == 'f') << d.name;
            EXPECT_EQ(floating, !counts_or_bounded) << d.name;
            const unsigned widths[] = {8, 4, 8, 4, 2, 1};  // f64, f32, u64, u32, u16, u8
            EXPECT_EQ(widths[static_cast<int>(d.element)], d.itemsize) << d.name;
        }
    }
}

TEST(BulkLaws, ParametersSetTheirDrawsFields) {
    const double values[] = {-3.0, 5.5, 0.0};
    StreamDraw uniform;
    find_bulk_law("uniform")->set(values, uniform);
    EXPECT_EQ(uniform.a, -3.0);
    EXPECT_EQ(uniform.b, 8.5);  // high - low
    StreamDraw normal;
    find_bulk_law("normal")->set(values, normal);
    EXPECT_FALSE(normal.standard);
    EXPECT_EQ(normal.a, -3.0);
    EXPECT_EQ(normal.b, 5.5);
    StreamDraw exponential;
    find_bulk_law("exponential")->set(values, exponential);
    EXPECT_FALSE(exponential.standard);
    EXPECT_EQ(exponential.b, -3.0);
    for (const char* standard : {"random", "standard_normal", "standard_exponential"}) {
        StreamDraw d;
        find_bulk_law(standard)->set(values, d);
        EXPECT_TRUE(d.standard) << standard;
    }
    const double binomial[] = {40.0, 0.25, 0.0};
    StreamDraw counts;
    find_bulk_law("binomial")->set(binomial, counts);
    EXPECT_EQ(counts.a, 0.25);  // p; n is the draw's trials, which the bridges set
    const double ends[] = {-1.0, 0.5, 2.0};
    StreamDraw triangular;
    find_bulk_law("triangular")->set(ends, triangular);
    EXPECT_EQ(triangular.a, -1.0);
    EXPECT_EQ(triangular.b, 0.5);
    EXPECT_EQ(triangular.c, 2.0);
    EXPECT_EQ(find_bulk_law("no such law"), nullptr);
}

}  // namespace
}  // namespace ostrel
