// Free distribution functions and the bulk fills built on them.
#include "distributions.hpp"

#include <cmath>
#include <stdexcept>

#include "../base/interrupt.hpp"

namespace ostrel {
namespace distributions {

double normal(OstrelCore& rng, double mu, double sigma) {
    if (sigma <= 0) throw std::invalid_argument("sigma must be > 0");
    const double u1 = rng.random();
    const double u2 = rng.random();
    return mu + sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(detail::TWO_PI * u2);
}

namespace {
// The free functions' way of drawing a law: normals without a spare, rounding
// by adding one half and truncating, and their own message set (chi_square has
// no check of its own: gamma's serves).
struct FreeSource {
    OstrelCore& rng;
    double uniform() { return rng.random(); }
    double normal(double mu, double sigma) { return distributions::normal(rng, mu, sigma); }
    static double round_count(double x) { return std::trunc(x + 0.5); }
    static constexpr laws::Messages messages{"lambda must be > 0", "lambda must be <= 1e9", nullptr,
                                             "degrees of freedom must be > 0", "degrees of freedom must be > 0"};
};
}  // namespace

#define OSTREL_DEFINE_FREE_LAW(result, name, params, args, module_kws, free_kws) \
    result name(OstrelCore& rng, OSTREL_UNPAREN params) {                        \
        FreeSource source{rng};                                                  \
        return laws::name(source, OSTREL_UNPAREN args);                          \
    }
OSTREL_LAWS(OSTREL_DEFINE_FREE_LAW)
#undef OSTREL_DEFINE_FREE_LAW

void fill_normal_without_spare(OstrelCore& rng, double* out, std::size_t n, double mu, double sigma) {
    fill_polled(out, n, [&] { return normal(rng, mu, sigma); });
}

void fill_uniform(OstrelCore& rng, double* out, std::size_t n, double low, double high) {
    fill_polled(out, n, [&] { return uniform(rng, low, high); });
}

void fill_offset_span(OstrelCore& rng, std::int64_t* out, std::size_t n, std::int64_t low, std::uint64_t span) {
    fill_polled(out, n, [&] { return offset_draw(low, span, rng.random()); });
}

}  // namespace distributions
}  // namespace ostrel
