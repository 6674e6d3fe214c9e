// The laws ostrel.Generator fills in bulk, one row each: the NumPy method it answers,
// that method's parameters in NumPy's order with their defaults, the checks NumPy makes
// of them (the constraint kinds of NumPy's cont(), with its messages), the dtypes it
// fills, and how its parameters become a StreamDraw. Plain data: the bridges read a call
// by its row, and export the rows for the stubs, the documentation, the bench and the tests.
#pragma once

#include <cstddef>
#include <string>

#include "stream_draws.hpp"

namespace ostrel {

// A view of a constant array, so that a row lists its parameters inline.
template <class T>
struct BulkItems {
    const T* data = nullptr;
    std::size_t size = 0;
    constexpr BulkItems() = default;
    template <std::size_t N>
    constexpr BulkItems(const T (&items)[N]) : data(items), size(N) {}  // NOLINT(google-explicit-constructor)
    constexpr const T* begin() const { return data; }
    constexpr const T* end() const { return data + size; }
    constexpr const T& operator[](std::size_t i) const { return data[i]; }
};

// What a parameter of NumPy's method is to a bulk call. A call is drawn in bulk when
// every parameter it gives has the form its role reads; anything else is NumPy's.
enum class BulkRole {
    real,     // a real scalar: a Python float or int, a NumPy real scalar (no bool)
    integer,  // an integer scalar: a Python int or a NumPy integer (no bool)
    size,     // the shape: an int, a NumPy integer, or a tuple or list of them
    dtype,    // one of the row's dtypes, by anything np.dtype reads; default its first
    out,      // an ndarray to fill, of the call's dtype, contiguous, writable
    option,   // a str that must be its default (standard_exponential's method="zig")
    flag,     // a bool (integers' endpoint), default False
    length,   // a count of bytes (bytes' length)
};

// The constraints NumPy's cont() checks of a scalar parameter, named as NumPy names
// them (CONS_NON_NEGATIVE, ...), and `finite`, uniform's check of its range.
enum class BulkConstraint {
    none,              // anything, NaN included
    non_negative,      // "x < 0" for a value with its sign bit set (-0.0 too), NaN passes
    positive,          // "x <= 0", NaN passes
    bounded_0_1,       // "x < 0, x > 1 or x is NaN"
    bounded_gt_0_1,    // "x <= 0, x > 1 or x contains NaNs"
    bounded_lt_0_1,    // "x < 0, x >= 1 or x is NaN"
    gt_1,              // "x <= 1 or x is NaN"
    poisson,           // "x < 0 or x is NaN", "x value too large" past NumPy's POISSON_LAM_MAX
    finite,            // OverflowError "x range exceeds valid bounds" for an infinity or NaN
    positive_not_nan,  // "x must not be NaN", "x <= 0" (CONS_POSITIVE_NOT_NAN)
    // Checks of one parameter against another (other), with the name as the message.
    greater,  // refused when subject > other (triangular's "left > mode")
    equal,    // refused when subject == other (triangular's "left == right")
    // Checks of three values: subject, other and third.
    both_below_1e9,  // refused unless subject and other are both below 1e9 (hypergeometric's
                     // "both ngood and nbad must be less than 1000000000")
    exceeds_sum,     // refused when third > subject + other ("ngood + nbad < nsample")
    // Not NumPy's: values the law's draw leaves to NumPy's method, which then answers as
    // it does (a rejection method needs finite parameters to end).
    plain,            // NaN or an infinity
    moderate,         // NaN, or above 1e10 (poisson's means, beyond those its method is tested at)
    moderate_mean,    // negative_binomial's largest poisson mean, (1 - p) / p (n + 10 sqrt(n)) of
                      // n = subject and p = other, NaN or above 1e10 (NumPy refuses it past
                      // POISSON_LAM_MAX)
    moderate_ratio,   // subject / other NaN or above 1e10 (wald's mean / scale, past which
                      // NumPy's arithmetic loses the digits of its values, and then makes them 0)
    moderate_sample,  // hypergeometric's smaller side of its sample, min(third, subject + other
                      // - third), above HYPERGEOMETRIC_MAX_SAMPLE (its table stays small)
};

// The largest smaller side of a hypergeometric sample (the sample or the rest of the
// population) drawn by the stream: its table of values is then at most this long.
constexpr double HYPERGEOMETRIC_MAX_SAMPLE = 1000.0;

// How a row's call becomes values: a law with real parameters drawn as a StreamDraw;
// NumPy's integers (low, high or [0, low), endpoint, the dtype's bounds); the stream's bytes.
enum class BulkForm { law, integers, bytes };

struct BulkParameter {
    const char* name;
    BulkRole role;
    double default_real = 0.0;           // real: the default
    bool required = false;               // NumPy's method has no default for it
    const char* default_text = nullptr;  // option: the value a bulk call needs
};

// One check of a parameter (or of one parameter less another: uniform's high - low),
// in the order NumPy makes them, under the name NumPy's message gives it.
struct BulkCheck {
    BulkConstraint constraint;
    int subject;
    // -1: none. The kinds of one value check subject less other (uniform's high - low);
    // greater, equal, moderate_mean and moderate_ratio compare or combine the two.
    int other;
    const char* name;
    int third = -1;  // the checks of three values: the third
};

// A dtype a row fills: NumPy's kind ('f', 'i', 'u', 'b') and item size, and the element
// the stream draw writes (the bits of a signed type are its unsigned twin's; a bool is
// a byte holding 0 or 1).
struct BulkDtype {
    const char* name;
    char kind;
    unsigned itemsize;
    StreamDraw::Element element;
};

struct BulkLaw {
    const char* name;  // NumPy's method, and the law's name in counts and exports
    BulkForm form;
    BulkItems<BulkParameter> parameters;
    BulkItems<BulkCheck> checks;
    BulkItems<BulkDtype> dtypes;  // the first is the default; empty for bytes
    StreamDraw::Law law;
    // law: the call's parameters (by position; a real's value, an integer's as a
    // double, 0 for other roles) into the draw's fields. An integer parameter of a law
    // (binomial's n) is also the draw's trials, which the bridges set.
    void (*set)(const double* values, StreamDraw& draw);
    // out: NumPy takes only a C-contiguous array (else Fortran order too).
    bool out_c_order = false;
};

// Parameters a row has at most.
constexpr std::size_t MAX_BULK_PARAMETERS = 8;

// The rows, in the order the bridges count and export them.
BulkItems<BulkLaw> bulk_laws();

// The row of NumPy's method `name`, or null.
const BulkLaw* find_bulk_law(const char* name);

// NumPy's refusal by `check` of a call's parameter values (by position): empty when
// they pass; else the message, with `overflow` telling OverflowError from ValueError.
std::string bulk_refusal(const BulkCheck& check, const double* values, bool* overflow);

// Whether `check` leaves a call of these values to NumPy's method (plain, moderate,
// moderate_mean, moderate_ratio, moderate_sample).
bool bulk_gives_back(const BulkCheck& check, const double* values);

// The names of the roles and constraints, as the bridges export them.
const char* bulk_role_name(BulkRole role);
const char* bulk_constraint_name(BulkConstraint constraint);

}  // namespace ostrel
