// Random orderings of n positions drawn through the generator, for Python lists,
// index vectors and mini-batches alike: the caller says how to swap two positions.
#pragma once

#include <cstddef>
#include <vector>

#include "../base/interrupt.hpp"
#include "ostrel_core.hpp"

namespace ostrel {

// An index in [0, n) for n >= 1 (a draw of exactly 1.0 gives n - 1).
inline std::size_t draw_index(OstrelCore& rng, std::size_t n) { return scale_to_index(rng.random(), n); }

// Fisher-Yates over all n positions, from the last down: position i swaps with
// one drawn from [0, i]. One draw per position but the first.
template <class Swap>
void shuffle_positions(OstrelCore& rng, std::size_t n, Swap swap) {
    InterruptPoll poll;
    for (std::size_t i = n; i-- > 1;) {
        swap(i, draw_index(rng, i + 1));
        poll.step();
    }
}

// The first k steps of Fisher-Yates from the front: position i swaps with one
// drawn from [i, n). Needs k <= n; one draw per step.
template <class Swap>
void shuffle_prefix(OstrelCore& rng, std::size_t n, std::size_t k, Swap swap) {
    InterruptPoll poll;
    for (std::size_t i = 0; i < k; ++i) {
        swap(i, i + draw_index(rng, n - i));
        poll.step();
    }
}

// k distinct indices of [0, n) (k <= n), in the order shuffle_prefix draws them.
inline std::vector<std::size_t> sample_indices(OstrelCore& rng, std::size_t n, std::size_t k) {
    std::vector<std::size_t> indices(n);
    for (std::size_t i = 0; i < n; ++i) indices[i] = i;
    shuffle_prefix(rng, n, k, [&](std::size_t i, std::size_t j) { std::swap(indices[i], indices[j]); });
    indices.resize(k);
    return indices;
}

}  // namespace ostrel
