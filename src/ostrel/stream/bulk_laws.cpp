// The table of bulk laws (see bulk_laws.hpp).
#include "bulk_laws.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel {

namespace {

using Element = StreamDraw::Element;
using Law = StreamDraw::Law;
using Role = BulkRole;
using C = BulkConstraint;

// Describes NumPy's distribution methods as data and judges their arguments. A row of LAWS ties a
// method name to its parameters, checks, result dtypes, StreamDraw law and a setter that copies
// parameter values into the draw. find_bulk_law picks the row; for each check, bulk_refusal then
// gives the error text for a bad value, and bulk_gives_back tells whether a valid one is left to
// NumPy's own method. Checks and setters address values by position, so reordering a parameter
// list means changing the check indexes and the setter's subscripts with it.
constexpr BulkDtype FLOATS[] = {{"float64", 'f', 8, Element::f64}, {"float32", 'f', 4, Element::f32}};
constexpr BulkDtype FLOAT64[] = {{"float64", 'f', 8, Element::f64}};
// Signed and unsigned types of one width share an unsigned element: int8 and uint8 both fill as
// u8, as does bool. The kind letter tells them apart.
constexpr BulkDtype INTEGERS[] = {
    {"int64", 'i', 8, Element::u64},  {"int32", 'i', 4, Element::u32},  {"int16", 'i', 2, Element::u16},
    {"int8", 'i', 1, Element::u8},    {"uint64", 'u', 8, Element::u64}, {"uint32", 'u', 4, Element::u32},
    {"uint16", 'u', 2, Element::u16}, {"uint8", 'u', 1, Element::u8},   {"bool", 'b', 1, Element::u8},
};

// The parameters of NumPy's methods, in its order.
constexpr BulkParameter SIZE{"size", Role::size};
constexpr BulkParameter DTYPE{"dtype", Role::dtype};
constexpr BulkParameter OUT{"out", Role::out};

constexpr BulkParameter STANDARD[] = {SIZE, DTYPE, OUT};
// The third member is the default, so uniform() with no arguments covers 0 to 1.
constexpr BulkParameter UNIFORM[] = {{"low", Role::real, 0.0}, {"high", Role::real, 1.0}, SIZE};
constexpr BulkParameter NORMAL[] = {{"loc", Role::real, 0.0}, {"scale", Role::real, 1.0}, SIZE};
// Here the default is the text "zig", and the 0.0 and false before it just fill the earlier
// members. method stands ahead of out, as in NumPy's signature, so positional calls bind alike.
constexpr BulkParameter STANDARD_EXPONENTIAL[] = {SIZE, DTYPE, {"method", Role::option, 0.0, false, "zig"}, OUT};
constexpr BulkParameter EXPONENTIAL[] = {{"scale", Role::real, 1.0}, SIZE};
// Only low is marked required: NumPy reads integers(10) as the range from 0 up to 10, with the
// single bound as the upper end.
constexpr BulkParameter INTEGER_BOUNDS[] = {
    {"low", Role::integer, 0.0, true}, {"high", Role::integer}, SIZE, DTYPE, {"endpoint", Role::flag}};
constexpr BulkParameter LENGTH[] = {{"length", Role::length, 0.0, true}};

// For the laws that count. Their parameter lists have no dtype, so int64 is the one result type.
constexpr BulkDtype INT64[] = {{"int64", 'i', 8, Element::u64}};

// NumPy's laws drawn by stream_laws.hpp: a required real, a real with a default.
constexpr BulkParameter required(const char* name) { return {name, Role::real, 0.0, true}; }
// Leaves the required member out, so it stays false and the caller may omit the argument.
constexpr BulkParameter real(const char* name, double value) { return {name, Role::real, value}; }

constexpr BulkParameter STANDARD_GAMMA[] = {required("shape"), SIZE, DTYPE, OUT};
constexpr BulkParameter GAMMA[] = {required("shape"), real("scale", 1.0), SIZE};
constexpr BulkParameter BETA[] = {required("a"), required("b"), SIZE};
constexpr BulkParameter DF[] = {required("df"), SIZE};
constexpr BulkParameter F[] = {required("dfnum"), required("dfden"), SIZE};
constexpr BulkParameter POISSON[] = {real("lam", 1.0), SIZE};
constexpr BulkParameter LOGNORMAL[] = {real("mean", 0.0), real("sigma", 1.0), SIZE};
constexpr BulkParameter P[] = {required("p"), SIZE};
constexpr BulkParameter LOC_SCALE[] = {real("loc", 0.0), real("scale", 1.0), SIZE};
// Shared by weibull, pareto, power and zipf, whose limits differ: weibull accepts 0, pareto and
// power need more than 0, and zipf more than 1.
constexpr BulkParameter A[] = {required("a"), SIZE};
constexpr BulkParameter SCALE[] = {real("scale", 1.0), SIZE};
constexpr BulkParameter SIZE_ONLY[] = {SIZE};

// A check holds its kind, the index of its subject, the index of a second value or -1 for none,
// and the name used in the message. The two kinds here do different jobs: shape = -1 is refused by
// non_negative, while NaN passes it and is then handed to NumPy by plain.
constexpr BulkCheck SHAPE_CHECKS[] = {{C::non_negative, 0, -1, "shape"}, {C::plain, 0, -1, "shape"}};
constexpr BulkCheck GAMMA_CHECKS[] = {{C::non_negative, 0, -1, "shape"},
                                      {C::non_negative, 1, -1, "scale"},
                                      {C::plain, 0, -1, "shape"},
                                      {C::plain, 1, -1, "scale"}};
constexpr BulkCheck BETA_CHECKS[] = {
    {C::positive, 0, -1, "a"}, {C::positive, 1, -1, "b"}, {C::plain, 0, -1, "a"}, {C::plain, 1, -1, "b"}};
// Unlike a gamma shape, 0 degrees of freedom is refused.
constexpr BulkCheck DF_CHECKS[] = {{C::positive, 0, -1, "df"}, {C::plain, 0, -1, "df"}};
constexpr BulkCheck F_CHECKS[] = {{C::positive, 0, -1, "dfnum"},
                                  {C::positive, 1, -1, "dfden"},
                                  {C::plain, 0, -1, "dfnum"},
                                  {C::plain, 1, -1, "dfden"}};
// Two limits apply in turn: lam = 1e12 is valid for the first check, but lies past the second's
// 1e10 and goes to NumPy. A lam above POISSON_LAM_MAX is an error.
constexpr BulkCheck POISSON_CHECKS[] = {{C::poisson, 0, -1, "lam"}, {C::moderate, 0, -1, "lam"}};
constexpr BulkCheck LOGNORMAL_CHECKS[] = {
    {C::non_negative, 1, -1, "sigma"}, {C::plain, 0, -1, "mean"}, {C::plain, 1, -1, "sigma"}};
// Needs no plain check: the bounds already shut out NaN and infinity.
constexpr BulkCheck GEOMETRIC_CHECKS[] = {{C::bounded_gt_0_1, 0, -1, "p"}};
constexpr BulkCheck LOC_SCALE_CHECKS[] = {
    {C::non_negative, 1, -1, "scale"}, {C::plain, 0, -1, "loc"}, {C::plain, 1, -1, "scale"}};
constexpr BulkCheck A_NON_NEGATIVE[] = {{C::non_negative, 0, -1, "a"}, {C::plain, 0, -1, "a"}};
constexpr BulkCheck A_POSITIVE[] = {{C::positive, 0, -1, "a"}, {C::plain, 0, -1, "a"}};
// n is value 0 and p value 1, hence the index 1 in p's check and the p[1] in the row's setter,
// which stores p and leaves n out.
constexpr BulkParameter BINOMIAL[] = {{"n", Role::integer, 0.0, true}, required("p"), SIZE};
// n is a real here, unlike binomial's integer n, since NumPy accepts fractional values for this
// law.
constexpr BulkParameter NEGATIVE_BINOMIAL[] = {required("n"), required("p"), SIZE};
constexpr BulkParameter TRIANGULAR[] = {required("left"), required("mode"), required("right"), SIZE};
constexpr BulkParameter NONCENTRAL_CHISQUARE[] = {required("df"), required("nonc"), SIZE};
// The checks below refer to these as 0, 1 and 2; where a check involves the sample as well as both
// colours, its index 2 goes in the extra last member.
constexpr BulkParameter HYPERGEOMETRIC[] = {{"ngood", Role::integer, 0.0, true},
                                            {"nbad", Role::integer, 0.0, true},
                                            {"nsample", Role::integer, 0.0, true},
                                            SIZE};
// NumPy's order: the bound of both colours, the sample against the population, then each sign.
constexpr BulkCheck HYPERGEOMETRIC_CHECKS[] = {
    {C::both_below_1e9, 0, 1, "both ngood and nbad must be less than 1000000000"},
    {C::exceeds_sum, 0, 1, "ngood + nbad < nsample", 2},
    {C::non_negative, 0, -1, "ngood"},
    {C::non_negative, 1, -1, "nbad"},
    {C::non_negative, 2, -1, "nsample"},
    {C::moderate_sample, 0, 1, "nsample", 2}};
constexpr BulkParameter NONCENTRAL_F[] = {required("dfnum"), required("dfden"), required("nonc"), SIZE};
// Large noncentralities (the poisson mixture's means) go to NumPy, as poisson's do.
constexpr BulkCheck NONCENTRAL_CHISQUARE_CHECKS[] = {{C::positive, 0, -1, "df"},
                                                     {C::non_negative, 1, -1, "nonc"},
                                                     {C::plain, 0, -1, "df"},
                                                     {C::plain, 1, -1, "nonc"},
                                                     {C::moderate, 1, -1, "nonc"}};
constexpr BulkCheck NONCENTRAL_F_CHECKS[] = {{C::positive, 0, -1, "dfnum"},    {C::positive, 1, -1, "dfden"},
                                             {C::non_negative, 2, -1, "nonc"}, {C::plain, 0, -1, "dfnum"},
                                             {C::plain, 1, -1, "dfden"},       {C::plain, 2, -1, "nonc"},
                                             {C::moderate, 2, -1, "nonc"}};
// NumPy checks p, then n.
constexpr BulkCheck BINOMIAL_CHECKS[] = {
    {C::bounded_0_1, 1, -1, "p"}, {C::non_negative, 0, -1, "n"}, {C::moderate, 0, -1, "n"}};
// The bounds stand ahead of moderate_mean because that one divides by p: p = 0 should meet its
// refusal first.
constexpr BulkCheck NEGATIVE_BINOMIAL_CHECKS[] = {
    {C::positive_not_nan, 0, -1, "n"}, {C::bounded_gt_0_1, 1, -1, "p"}, {C::moderate_mean, 0, 1, "n"}};
// Infinite or NaN ends go to NumPy, which compares them as it does.
constexpr BulkCheck TRIANGULAR_CHECKS[] = {{C::plain, 0, -1, "left"},          {C::plain, 1, -1, "mode"},
                                           {C::plain, 2, -1, "right"},         {C::greater, 0, 1, "left > mode"},
                                           {C::greater, 1, 2, "mode > right"}, {C::equal, 0, 2, "left == right"}};
constexpr BulkParameter WALD[] = {required("mean"), required("scale"), SIZE};
// NumPy's method answers where its arithmetic decides the values (a mean / scale past
// 1e10; every value 0 past about 1e20), and for NaN and infinite parameters.
constexpr BulkCheck WALD_CHECKS[] = {{C::positive, 0, -1, "mean"},
                                     {C::positive, 1, -1, "scale"},
                                     {C::plain, 0, -1, "mean"},
                                     {C::plain, 1, -1, "scale"},
                                     {C::moderate_ratio, 0, 1, "mean"}};
constexpr BulkParameter VONMISES[] = {required("mu"), required("kappa"), SIZE};
constexpr BulkCheck VONMISES_CHECKS[] = {
    {C::non_negative, 1, -1, "kappa"}, {C::plain, 0, -1, "mu"}, {C::plain, 1, -1, "kappa"}};
// gt_1 refuses NaN but lets infinity through, which plain then hands to NumPy.
constexpr BulkCheck ZIPF_CHECKS[] = {{C::gt_1, 0, -1, "a"}, {C::plain, 0, -1, "a"}};
// The mirror of geometric's range: here p may be 0 but not 1.
constexpr BulkCheck LOGSERIES_CHECKS[] = {{C::bounded_lt_0_1, 0, -1, "p"}};
constexpr BulkCheck SCALE_CHECKS[] = {{C::non_negative, 0, -1, "scale"}, {C::plain, 0, -1, "scale"}};

void set_a(const double* p, StreamDraw& d) { d.a = p[0]; }
void set_a_b(const double* p, StreamDraw& d) {
    d.a = p[0];
    d.b = p[1];
}
// Reads three values, so it suits only rows with at least three numeric parameters, such as
// triangular.
void set_a_b_c(const double* p, StreamDraw& d) {
    set_a_b(p, d);
    d.c = p[2];
}

// Subject 1 and other 0 make the checked value high - low. Finite comes first: -1e308 and 1e308
// are each finite, but their difference overflows to infinity. Equal bounds give 0 and pass.
constexpr BulkCheck UNIFORM_CHECKS[] = {{C::finite, 1, 0, "high - low"}, {C::non_negative, 1, 0, "high - low"}};
// With no plain check in the row, a NaN scale is neither refused nor handed back.
constexpr BulkCheck NORMAL_CHECKS[] = {{C::non_negative, 1, -1, "scale"}};
constexpr BulkCheck EXPONENTIAL_CHECKS[] = {{C::non_negative, 0, -1, "scale"}};

// The integers and bytes rows have a null setter, so a caller must look at the form before calling
// it. Names must stay unique, since the lookup stops at the first match.
constexpr BulkLaw LAWS[] = {
    {"random", BulkForm::law, STANDARD, {}, FLOATS, Law::unit, [](const double*, StreamDraw&) {}},
    {"uniform", BulkForm::law, UNIFORM, UNIFORM_CHECKS, FLOAT64, Law::uniform,
     [](const double* p, StreamDraw& d) {
         // The draw takes a start and a width, not two ends: uniform(2, 5) stores 2 and 3.
         d.a = p[0];
         d.b = p[1] - p[0];
     }},
    {"standard_normal", BulkForm::law, STANDARD, {}, FLOATS, Law::normal, [](const double*, StreamDraw&) {}},
    {"normal", BulkForm::law, NORMAL, NORMAL_CHECKS, FLOAT64, Law::normal,
     [](const double* p, StreamDraw& d) {
         // standard_normal uses the same law, so clearing this flag is what marks the draw as
         // having its own loc and scale.
         d.standard = false;
         d.a = p[0];
         d.b = p[1];
     }},
    {"standard_exponential",
     BulkForm::law,
     STANDARD_EXPONENTIAL,
     {},
     FLOATS,
     Law::exponential,
     [](const double*, StreamDraw&) {}},
    {"exponential", BulkForm::law, EXPONENTIAL, EXPONENTIAL_CHECKS, FLOAT64, Law::exponential,
     [](const double* p, StreamDraw& d) {
         d.standard = false;
         // The scale goes in b, as it does for normal, although it is this method's first
         // parameter.
         d.b = p[0];
     }},
    {"integers", BulkForm::integers, INTEGER_BOUNDS, {}, INTEGERS, Law::bounded, nullptr},
    {"bytes", BulkForm::bytes, LENGTH, {}, {}, Law::unit, nullptr},
    {"standard_gamma", BulkForm::law, STANDARD_GAMMA, SHAPE_CHECKS, FLOATS, Law::gamma,
     [](const double* p, StreamDraw& d) {
         d.a = p[0];
         // Shares Law::gamma with the gamma row, so the scale has to be set to 1 explicitly.
         d.b = 1.0;
     },
     true},
    {"gamma", BulkForm::law, GAMMA, GAMMA_CHECKS, FLOAT64, Law::gamma, set_a_b},
    {"beta", BulkForm::law, BETA, BETA_CHECKS, FLOAT64, Law::beta, set_a_b},
    {"chisquare", BulkForm::law, DF, DF_CHECKS, FLOAT64, Law::chisquare, set_a},
    {"standard_t", BulkForm::law, DF, DF_CHECKS, FLOAT64, Law::standard_t, set_a},
    {"f", BulkForm::law, F, F_CHECKS, FLOAT64, Law::f, set_a_b},
    {"poisson", BulkForm::law, POISSON, POISSON_CHECKS, INT64, Law::poisson, set_a},
    {"lognormal", BulkForm::law, LOGNORMAL, LOGNORMAL_CHECKS, FLOAT64, Law::lognormal, set_a_b},
    {"geometric", BulkForm::law, P, GEOMETRIC_CHECKS, INT64, Law::geometric, set_a},
    {"logistic", BulkForm::law, LOC_SCALE, LOC_SCALE_CHECKS, FLOAT64, Law::logistic, set_a_b},
    {"laplace", BulkForm::law, LOC_SCALE, LOC_SCALE_CHECKS, FLOAT64, Law::laplace, set_a_b},
    {"gumbel", BulkForm::law, LOC_SCALE, LOC_SCALE_CHECKS, FLOAT64, Law::gumbel, set_a_b},
    {"weibull", BulkForm::law, A, A_NON_NEGATIVE, FLOAT64, Law::weibull, set_a},
    {"pareto", BulkForm::law, A, A_POSITIVE, FLOAT64, Law::pareto, set_a},
    {"power", BulkForm::law, A, A_POSITIVE, FLOAT64, Law::power, set_a},
    {"rayleigh", BulkForm::law, SCALE, SCALE_CHECKS, FLOAT64, Law::rayleigh,
     [](const double* p, StreamDraw& d) { d.b = p[0]; }},
    {"standard_cauchy", BulkForm::law, SIZE_ONLY, {}, FLOAT64, Law::standard_cauchy, [](const double*, StreamDraw&) {}},
    {"binomial", BulkForm::law, BINOMIAL, BINOMIAL_CHECKS, INT64, Law::binomial,
     [](const double* p, StreamDraw& d) { d.a = p[1]; }},
    {"negative_binomial", BulkForm::law, NEGATIVE_BINOMIAL, NEGATIVE_BINOMIAL_CHECKS, INT64, Law::negative_binomial,
     set_a_b},
    {"triangular", BulkForm::law, TRIANGULAR, TRIANGULAR_CHECKS, FLOAT64, Law::triangular, set_a_b_c},
    {"noncentral_chisquare", BulkForm::law, NONCENTRAL_CHISQUARE, NONCENTRAL_CHISQUARE_CHECKS, FLOAT64,
     Law::noncentral_chisquare, set_a_b},
    {"noncentral_f", BulkForm::law, NONCENTRAL_F, NONCENTRAL_F_CHECKS, FLOAT64, Law::noncentral_f, set_a_b_c},
    {"wald", BulkForm::law, WALD, WALD_CHECKS, FLOAT64, Law::wald, set_a_b},
    {"vonmises", BulkForm::law, VONMISES, VONMISES_CHECKS, FLOAT64, Law::vonmises, set_a_b},
    {"zipf", BulkForm::law, A, ZIPF_CHECKS, INT64, Law::zipf, set_a},
    {"logseries", BulkForm::law, P, LOGSERIES_CHECKS, INT64, Law::logseries, set_a},
    {"hypergeometric", BulkForm::law, HYPERGEOMETRIC, HYPERGEOMETRIC_CHECKS, INT64, Law::hypergeometric, set_a_b_c},
};

// Checked during the build, so a row that is too long cannot compile. Size, dtype and the like
// count as well: integers, the longest list, has five entries.
static_assert(
    [] {
        for (const BulkLaw& row : LAWS)
            if (row.parameters.size > MAX_BULK_PARAMETERS) return false;
        return true;
    }(),
    "a row's parameters fit MAX_BULK_PARAMETERS");

// NumPy's POISSON_LAM_MAX: the largest int64 less ten of its square roots.
const double POISSON_LAM_MAX = 9223372036854775807.0 - std::sqrt(9223372036854775807.0) * 10.0;

}  // namespace

BulkItems<BulkLaw> bulk_laws() { return LAWS; }

// An exact, case-sensitive search that returns null for an unknown name. The name must be a valid
// C string; the returned pointer refers to the static table, so it stays valid and must not be
// freed.
const BulkLaw* find_bulk_law(const char* name) {
    for (const BulkLaw& row : LAWS)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

namespace {

// The value a one-value kind checks: the subject, or the subject less the other.
double checked_value(const BulkCheck& c, const double* values) {
    // For uniform(2, 5), subject 1 and other 0 give 5 - 2 = 3; an other of -1 gives the subject
    // alone.
    return c.other < 0 ? values[c.subject] : values[c.subject] - values[c.other];
}

}  // namespace

// An empty string means that this check refuses nothing. overflow is written on every call, so it
// must not be null; only the finite kind can set it, which lets the caller tell a range overflow
// from other bad values.
std::string bulk_refusal(const BulkCheck& check, const double* values, bool* overflow) {
    *overflow = false;
    const std::string x = check.name;
    // Computed for every kind, but those that compare separate parameters ignore it and read
    // values directly.
    const double v = checked_value(check, values);
    switch (check.constraint) {
        case C::none:
            return {};
        case C::non_negative:
            // Testing the sign bit refuses -0.0 as well, which v < 0 would let through. NaN is
            // excluded first because its sign bit carries no meaning.
            return !std::isnan(v) && std::signbit(v) ? x + " < 0" : std::string();
        case C::positive:
            // NaN passes, as its comparison is false; the rows that use this kind also have a
            // plain check to catch it.
            return v <= 0.0 ? x + " <= 0" : std::string();
        case C::bounded_0_1:
            // The negated range test is deliberate in form: NaN fails both comparisons and is
            // refused, whereas v < 0 || v > 1 would accept it. The next three kinds work the same
            // way.
            return !(v >= 0.0 && v <= 1.0) ? x + " < 0, " + x + " > 1 or " + x + " is NaN" : std::string();
        case C::bounded_gt_0_1:
            return !(v > 0.0 && v <= 1.0) ? x + " <= 0, " + x + " > 1 or " + x + " contains NaNs" : std::string();
        case C::bounded_lt_0_1:
            return !(v >= 0.0 && v < 1.0) ? x + " < 0, " + x + " >= 1 or " + x + " is NaN" : std::string();
        case C::gt_1:
            return !(v > 1.0) ? x + " <= 1 or " + x + " is NaN" : std::string();
        case C::poisson:
            // Catches NaN along with the negatives, so the size test after it sees a number;
            // infinity is then reported as too large.
            if (!(v >= 0.0)) return x + " < 0 or " + x + " is NaN";
            return v > POISSON_LAM_MAX ? x + " value too large" : std::string();
        case C::finite:
            *overflow = !std::isfinite(v);
            // NaN counts as an overflow here too, since it is not finite.
            return *overflow ? x + " range exceeds valid bounds" : std::string();
        case C::positive_not_nan:
            // NaN gets its own message, as the comparison below would let it pass. Infinity passes
            // both tests and is left to moderate_mean.
            if (std::isnan(v)) return x + " must not be NaN";
            return v <= 0.0 ? x + " <= 0" : std::string();
        case C::greater:
            // The check's name is already the whole message, such as "left > mode", so nothing is
            // added to it.
            return values[check.subject] > values[check.other] ? x : std::string();
        case C::equal:
            return values[check.subject] == values[check.other] ? x : std::string();
        case C::both_below_1e9:
            // One colour at or above the limit is enough to refuse; exactly 1e9 is already too
            // many.
            return !(values[check.subject] < 1e9 && values[check.other] < 1e9) ? x : std::string();
        case C::exceeds_sum:
            // Taking the whole population is allowed: with 5 good and 3 bad, a sample of 8 passes
            // and 9 is refused.
            return values[check.third] > values[check.subject] + values[check.other] ? x : std::string();
        // These kinds mark valid values that NumPy should handle, so they produce no error here;
        // bulk_gives_back answers for them.
        case C::plain:
        case C::moderate:
        case C::moderate_mean:
        case C::moderate_ratio:
        case C::moderate_sample:
            return {};
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new kind is missing above.
    return {};
}

// True sends the call to NumPy's own method. The limits are written as !(x <= limit), so that a
// NaN is handed over as well, and a value exactly at the limit is kept.
bool bulk_gives_back(const BulkCheck& check, const double* values) {
    switch (check.constraint) {
        case C::plain:
            return !std::isfinite(checked_value(check, values));
        case C::moderate:
            return !(checked_value(check, values) <= 1e10);
        case C::moderate_mean: {
            const double n = values[check.subject], p = values[check.other];
            // Estimates a high Poisson mean for the mixture: the square root of n is the standard
            // deviation of a gamma variable of shape n, and ten of them are added as margin. n =
            // 100 and p = 0.5 give 1 * (100 + 100) = 200, which is kept; p = 1e-9 gives about
            // 2e11, which is handed over.
            return !((1.0 - p) / p * (n + 10.0 * std::sqrt(n)) <= 1e10);
        }
        case C::moderate_ratio:
            // A mean of 1e6 with a scale of 1e-5 has the ratio 1e11 and is handed over.
            return !(values[check.subject] / values[check.other] <= 1e10);
        case C::moderate_sample: {
            // Choosing the sample or choosing what stays behind is the same problem, so the
            // smaller of the two counts: 60 good, 40 bad and a sample of 90 leave 10, and 10 is
            // compared. exceeds_sum stands earlier in the row, which keeps rest from being
            // negative.
            const double sample = values[check.third], rest = values[check.subject] + values[check.other] - sample;
            return !(std::min(sample, rest) <= HYPERGEOMETRIC_MAX_SAMPLE);
        }
        // The refusing kinds end here. A new kind meant for NumPy needs its own case above, or it
        // will silently count as drawable.
        default:
            return false;
    }
}

// Returns string literals, so the caller has nothing to free; a value outside the enumeration
// gives "?".
const char* bulk_role_name(BulkRole role) {
    switch (role) {
        case Role::real:
            return "real";
        case Role::integer:
            return "integer";
        case Role::size:
            return "size";
        case Role::dtype:
            return "dtype";
        case Role::out:
            return "out";
        case Role::option:
            return "option";
        case Role::flag:
            return "flag";
        case Role::length:
            return "length";
    }
    return "?";
}

// The texts repeat the enumerator spellings, so a new or renamed kind must be changed here as well
// as in the two functions that judge values.
const char* bulk_constraint_name(BulkConstraint constraint) {
    switch (constraint) {
        case C::none:
            return "none";
        case C::non_negative:
            return "non_negative";
        case C::positive:
            return "positive";
        case C::bounded_0_1:
            return "bounded_0_1";
        case C::bounded_gt_0_1:
            return "bounded_gt_0_1";
        case C::bounded_lt_0_1:
            return "bounded_lt_0_1";
        case C::gt_1:
            return "gt_1";
        case C::poisson:
            return "poisson";
        case C::finite:
            return "finite";
        case C::positive_not_nan:
            return "positive_not_nan";
        case C::greater:
            return "greater";
        case C::equal:
            return "equal";
        case C::plain:
            return "plain";
        case C::moderate:
            return "moderate";
        case C::moderate_mean:
            return "moderate_mean";
        case C::moderate_ratio:
            return "moderate_ratio";
        case C::both_below_1e9:
            return "both_below_1e9";
        case C::exceeds_sum:
            return "exceeds_sum";
        case C::moderate_sample:
            return "moderate_sample";
    }
    return "?";
}

}  // namespace ostrel
