// Nanoseconds per word of every word-hash kernel this CPU supports, and of the
// whole bulk fill (random_batch), median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "ostrel/core/ostrel_core.hpp"
#include "ostrel/hash/word_hash.hpp"

namespace {
template <class F>
double median_ns_per_word(F f, std::size_t words, int runs) {
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const auto stop = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(words));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}
}  // namespace

int main() {
    constexpr std::size_t N = 1 << 20;
    std::vector<std::uint64_t> words(N);
    for (std::size_t i = 0; i < N; ++i) words[i] = i * 0x9E3779B97F4A7C15ULL;
    std::size_t count = 0;
    const ostrel::WordHashKernel* kernels = ostrel::word_hash_kernels(&count);
    std::printf("%-10s %12s\n", "kernel", "ns/word");
    for (std::size_t k = 0; k < count; ++k) {
        if (!kernels[k].supported()) {
            std::printf("%-10s %12s\n", kernels[k].name, "unsupported");
            continue;
        }
        const double ns = median_ns_per_word([&] { kernels[k].hash(words.data(), words.data(), N); }, N, 7);
        std::printf("%-10s %12.2f\n", kernels[k].name, ns);
    }
    ostrel::OstrelCore rng;
    std::vector<double> out(N);
    const double ns = median_ns_per_word([&] { rng.random_batch(out.data(), N); }, N, 7);
    std::printf("%-10s %12.2f   (kernel in use: %s)\n", "batch", ns, ostrel::active_word_hash_kernel().name);
    return 0;
}
