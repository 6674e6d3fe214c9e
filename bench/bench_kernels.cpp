// Nanoseconds per word of every word-hash kernel this CPU supports, the floor
// of this machine for the AVX-512 kernel, and the whole bulk fill (random_batch)
// with one and two threads; medians of several runs.
//
// The floor: the compression's unavoidable vector operations per word, counted
// by running the kernel template itself on a counting "vector" that records
// which operations the two output words depend on, times the time per
// operation of a loop of the same operation mix with no dependencies at all
// (so it runs at the vector ports' throughput, at this moment's clock).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <immintrin.h>

#include "ostrel/core/batch_fill.hpp"
#include "ostrel/core/ostrel_core.hpp"
#include "ostrel/hash/stream.hpp"
#include "ostrel/hash/word_hash.hpp"

// ---- counting the compression's operations ----

namespace ostrel {
namespace counting {

// A value of the dataflow graph: -1 for constants (and the message words),
// otherwise the index of the operation that made it.
struct Node {
    int id = -1;
};

struct Graph {
    struct Op {
        char kind;  // 'a'dd, 'x'or, 'r'otate
        int left, right;
    };
    std::vector<Op> ops;
    Node make(char kind, Node a, Node b = Node{}) {
        ops.push_back(Op{kind, a.id, b.id});
        return Node{static_cast<int>(ops.size()) - 1};
    }
};
Graph g_graph;

struct Ops {
    using vec = Node;
    static constexpr std::size_t LANES = 1;
    static constexpr int BLOCKS = 1;
    static vec set1(std::uint32_t) { return Node{}; }
    static vec add(vec a, vec b) { return g_graph.make('a', a, b); }
    static vec bxor(vec a, vec b) { return g_graph.make('x', a, b); }
    template <int N>
    static vec rotr(vec a) {
        return g_graph.make('r', a);
    }
    static void load_words(const std::uint64_t*, vec& lo, vec& hi) { lo = hi = Node{}; }
    static void store_words(std::uint64_t* p, vec, vec) { *p = 0; }
    static void store_units(double* p, vec, vec) { *p = 0.0; }
    static void inputs(std::uint64_t, std::uint64_t, std::uint64_t, vec& lo, vec& hi) { lo = hi = Node{}; }
};

}  // namespace counting
}  // namespace ostrel

#define OSTREL_KERNEL_NS counting
#include "ostrel/hash/kernels/word_hash_impl.hpp"

namespace {

struct Mix {
    std::size_t add = 0, bxor = 0, rot = 0;
    std::size_t total() const { return add + bxor + rot; }
};

// Operations the two output words of one compression depend on, by kind.
Mix unavoidable_ops() {
    using namespace ostrel::counting;
    g_graph.ops.clear();
    Blocks m0{Node{-2}}, m1{Node{-3}}, lo, hi;
    hash_blocks(m0, m1, lo, hi);
    std::vector<char> needed(g_graph.ops.size(), 0);
    std::vector<int> stack = {lo[0].id, hi[0].id};
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        if (id < 0 || needed[id]) continue;
        needed[id] = 1;
        stack.push_back(g_graph.ops[id].left);
        stack.push_back(g_graph.ops[id].right);
    }
    Mix mix;
    for (std::size_t i = 0; i < needed.size(); ++i) {
        if (!needed[i]) continue;
        const char k = g_graph.ops[i].kind;
        (k == 'a' ? mix.add : k == 'x' ? mix.bxor : mix.rot) += 1;
    }
    return mix;
}

template <class F>
double median_ns(F f, double per, int runs) {
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const auto stop = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::nano>(stop - start).count() / per);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Nanoseconds per 512-bit operation of a dependency-free loop of adds, xors and
// rotations in equal parts (the kernel's mix is within a few percent of that,
// and rotations, which only one port runs, stay under half of it): 24
// independent accumulators, so only the ports' throughput limits it.
constexpr int ACC = 24;
constexpr std::size_t STEPS = 1 << 15;

__attribute__((target("avx512f"))) void op_mix_loop() {
    __m512i acc[ACC];
    for (int k = 0; k < ACC; ++k) acc[k] = _mm512_set1_epi32(k);
    const __m512i c = _mm512_set1_epi32(static_cast<int>(0x9E3779B9U));
    for (std::size_t s = 0; s < STEPS; ++s) {
#pragma GCC unroll 24
        for (int k = 0; k < ACC; ++k) {
            acc[k] = _mm512_add_epi32(acc[k], c);
            acc[k] = _mm512_xor_si512(acc[k], c);
            acc[k] = _mm512_maskz_ror_epi32(static_cast<__mmask16>(0xFFFF), acc[k], 7);
        }
    }
    __m512i sum = acc[0];
    for (int k = 1; k < ACC; ++k) sum = _mm512_xor_si512(sum, acc[k]);
    alignas(64) static volatile std::uint32_t sink[16];
    _mm512_store_si512(const_cast<std::uint32_t*>(sink), sum);
}

double ns_per_op_avx512() { return median_ns(op_mix_loop, static_cast<double>(STEPS * ACC * 3), 3); }

}  // namespace

int main() {
    constexpr std::size_t N = 1 << 20;
    std::vector<std::uint64_t> words(N);
    for (std::size_t i = 0; i < N; ++i) words[i] = i * 0x9E3779B97F4A7C15ULL;
    std::size_t count = 0;
    const ostrel::HashKernel* kernels = ostrel::hash_kernels(&count);
    std::printf("%-24s %10s\n", "kernel", "ns/word");
    double avx512_ns = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        if (!kernels[k].supported()) {
            std::printf("%-24s %10s\n", kernels[k].name, "unsupported");
            continue;
        }
        const double ns = median_ns([&] { kernels[k].hash(words.data(), words.data(), N); }, N, 9);
        if (std::string(kernels[k].name) == "avx512") avx512_ns = ns;
        std::printf("%-24s %10.2f\n", kernels[k].name, ns);
    }
    const Mix mix = unavoidable_ops();
    std::printf("unavoidable vector ops per compression: %zu (%zu add, %zu xor, %zu rotate)\n", mix.total(), mix.add,
                mix.bxor, mix.rot);
    for (std::size_t k = 0; k < count && avx512_ns > 0.0; ++k) {
        if (std::string(kernels[k].name) != "avx512") continue;
        // Kernel and floor measured in turn, so that both see the same clock; the
        // ratio is the median of the pairs.
        std::vector<double> kernel_ns, floor_ns, ratio;
        for (int r = 0; r < 15; ++r) {
            kernel_ns.push_back(median_ns([&] { kernels[k].hash(words.data(), words.data(), N); }, N, 1));
            floor_ns.push_back(ns_per_op_avx512() * static_cast<double>(mix.total()) / 16.0);
            ratio.push_back(kernel_ns.back() / floor_ns.back());
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("%-24s %10.2f   (dependency-free loop of the same op mix: %zu ops per 16 words)\n", "avx512 floor",
                    median(floor_ns), mix.total());
        std::printf("%-24s %10.2fx  (median of 15 pairs; kernel %.2f ns/word in them)\n", "avx512 kernel / floor",
                    median(ratio), median(kernel_ns));
    }
    {
        // The whole fill of random_batch(10^6) against the active kernel alone, in turn.
        ostrel::OstrelCore rng;
        const std::size_t n = 1000000;
        std::vector<double> out(n);
        std::vector<double> ratio;
        for (int r = 0; r < 15; ++r) {
            const double fill = median_ns([&] { rng.random_batch(out.data(), n); }, static_cast<double>(n), 1);
            const double kernel =
                median_ns([&] { ostrel::hash_words(words.data(), words.data(), n); }, static_cast<double>(n), 1);
            ratio.push_back(fill / kernel);
        }
        std::sort(ratio.begin(), ratio.end());
        std::printf("%-24s %10.2fx  (median of 15 pairs)\n", "random_batch(10^6)/kernel", ratio[ratio.size() / 2]);
    }
    {
        // The keyed stream: each kernel in ns/word, then the AVX-512 BLAKE2s stream
        // against the AVX-512 word hash in turn.
        std::size_t stream_count = 0;
        const ostrel::StreamKernel* streams = ostrel::stream_kernels(&stream_count);
        const auto* key_bytes = reinterpret_cast<const std::uint8_t*>(words.data());
        std::printf("%-24s %10s\n", "stream kernel", "ns/word");
        const ostrel::StreamKernel* blake2s_avx512 = nullptr;
        for (std::size_t k = 0; k < stream_count; ++k) {
            const ostrel::StreamKernel& s = streams[k];
            if (!s.supported()) {
                std::printf("stream %-17s %10s\n", s.name, "unsupported");
                continue;
            }
            if (std::string(s.name) == "blake2s_avx512") blake2s_avx512 = &s;
            const ostrel::StreamKey key = ostrel::stream_key(s, key_bytes);
            const std::size_t blocks = N / s.primitive->block_words;
            const double ns = median_ns([&] { s.blocks(key.schedule, 7, 0, words.data(), blocks); }, N, 9);
            std::printf("stream %-17s %10.2f\n", s.name, ns);
        }
        if (blake2s_avx512 != nullptr) {
            // A stream compression's vector ops: 80 G steps of 12, the 40 additions of
            // message words 0-3 over ten rounds, less round 0's three columns done once
            // per fill (3 G steps and tau's 2 additions), plus 16 XORs for the output:
            // for 64 words, against the word hash's 934 for 16.
            constexpr double STREAM_OPS = 80 * 12 + 40 - (3 * 12 + 2) + 16;
            const ostrel::StreamKey key = ostrel::stream_key(*blake2s_avx512, key_bytes);
            const ostrel::HashKernel* avx512 = nullptr;
            for (std::size_t k = 0; k < count; ++k)
                if (std::string(kernels[k].name) == "avx512") avx512 = &kernels[k];
            std::vector<double> ratio, floor_ratio;
            for (int r = 0; r < 15; ++r) {
                const double stream =
                    median_ns([&] { blake2s_avx512->blocks(key.schedule, 7, 0, words.data(), N / 4); }, N, 3);
                const double hash = median_ns([&] { avx512->hash(words.data(), words.data(), N); }, N, 3);
                ratio.push_back(stream / hash);
                floor_ratio.push_back(stream / (ns_per_op_avx512() * STREAM_OPS / 64.0));
            }
            std::sort(ratio.begin(), ratio.end());
            std::sort(floor_ratio.begin(), floor_ratio.end());
            std::printf("%-24s %10.2fx  (median of 15 pairs; four words per compression against one; ops: %.2fx)\n",
                        "avx512 stream / word hash", ratio[ratio.size() / 2], STREAM_OPS / 4 / 934);
            std::printf("%-24s %10.2fx  (median of 15 pairs; %.0f ops per 64 words at the ports' throughput)\n",
                        "avx512 stream / floor", floor_ratio[floor_ratio.size() / 2], STREAM_OPS);
        }
    }
    ostrel::OstrelCore rng;
    for (const std::size_t threads : {1, 2}) {
        ostrel::set_threads(threads);
        for (const std::size_t n : {std::size_t{1000000}, std::size_t{10000000}}) {
            std::vector<double> out(n);
            const double ns = median_ns([&] { rng.random_batch(out.data(), n); }, static_cast<double>(n), 7);
            std::printf("random_batch(%zu), %zu thread%s %6.2f ns/value   (kernel in use: %s)\n", n, threads,
                        threads == 1 ? ": " : "s:", ns, ostrel::active_hash_kernel().name);
        }
    }
    return 0;
}
