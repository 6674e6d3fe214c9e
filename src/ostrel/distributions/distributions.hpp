// Free distribution functions: each validates its parameters, then draws one
// value (dirichlet: one vector) from a caller's generator. The rest of the library
// draws through these; `normal` uses two uniforms per value and keeps no spare.
// The laws are the generator's, drawn with those spare-less normals and with
// messages of their own ("lambda must be > 0", "degrees of freedom must be > 0").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../core/draw_algorithms.hpp"
#include "../core/ostrel_core.hpp"

namespace ostrel {
namespace distributions {

double normal(OstrelCore& rng, double mu, double sigma);

inline double uniform(OstrelCore& rng, double low, double high) { return detail::scale_unit(low, high, rng.random()); }

#define OSTREL_DECLARE_FREE_LAW(result, name, params, args, module_kws, free_kws) \
    result name(OstrelCore& rng, OSTREL_UNPAREN params);
OSTREL_LAWS(OSTREL_DECLARE_FREE_LAW)
#undef OSTREL_DECLARE_FREE_LAW

// Bulk fills, element by element in index order and interruptible, shared by
// the arrays, the machine-learning helpers and the adapters.
void fill_normal_without_spare(OstrelCore& rng, double* out, std::size_t n, double mu, double sigma);
void fill_uniform(OstrelCore& rng, double* out, std::size_t n, double low, double high);
// low plus an offset below `span` (an unsigned count, 0 standing for 2^64).
void fill_offset_span(OstrelCore& rng, std::int64_t* out, std::size_t n, std::int64_t low, std::uint64_t span);

}  // namespace distributions
}  // namespace ostrel
