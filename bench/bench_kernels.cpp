// Nanoseconds per word of every word-hash kernel this CPU supports, the floor
// of this machine for the AVX-512 kernel, and the whole bulk fill (random_batch)
// with one and two threads; then every stream kernel, the AES kernels beside their
// floor and OpenSSL's AES-256-CTR; then the clock each kernel leaves behind it, and
// what its call costs counting the slower code after it (`ostrel_bench_kernels
// --clock` runs that part alone); last the stream's bulk draw of each of NumPy's laws
// at 10^6 values on one thread, and the laws' vector logarithm on each of its kernels
// beside libm's. Medians of several runs.
//
// The floor: the compression's unavoidable vector operations per word, counted
// by running the kernel template itself on a counting "vector" that records
// which operations the two output words depend on, times the time per
// operation of a loop of the same operation mix with no dependencies at all
// (so it runs at the vector ports' throughput, at this moment's clock).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <immintrin.h>

#ifdef OSTREL_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

#include "ostrel/base/add_chain.hpp"
#include "ostrel/base/cpu.hpp"
#include "ostrel/core/batch_fill.hpp"
#include "ostrel/core/ostrel_core.hpp"
#include "ostrel/hash/word_hash.hpp"
#include "ostrel/stream/law_math.hpp"
#include "ostrel/stream/stream.hpp"
#include "ostrel/stream/stream_draws.hpp"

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

// ---- the stream ----

volatile int g_sink;  // what the loops below made, so that they are not optimised away

// Nanoseconds per AES round instruction at the CPU's throughput: a loop of independent
// rounds at the kernel's width, at this moment's clock. Eight chains in named
// variables (an array would be kept on the stack), each a round's latency long, keep
// the AES units busy.
constexpr std::size_t AES_STEPS = 1 << 18;  // a few milliseconds: the clock settles

template <class Round>
double ns_per_round(Round round) {
    return median_ns(round, static_cast<double>(AES_STEPS) * 8, 9);
}

#define OSTREL_AES_LOOP(vec, set1, enc, to_int)                                                           \
    vec a0 = set1(0), a1 = set1(1), a2 = set1(2), a3 = set1(3), a4 = set1(4), a5 = set1(5), a6 = set1(6), \
        a7 = set1(7);                                                                                     \
    const vec key = set1(0x5A5A5A5A);                                                                     \
    for (std::size_t s = 0; s < AES_STEPS; ++s) {                                                         \
        a0 = enc(a0, key), a1 = enc(a1, key), a2 = enc(a2, key), a3 = enc(a3, key);                       \
        a4 = enc(a4, key), a5 = enc(a5, key), a6 = enc(a6, key), a7 = enc(a7, key);                       \
    }                                                                                                     \
    g_sink = to_int(a0 ^ a1 ^ a2 ^ a3 ^ a4 ^ a5 ^ a6 ^ a7)

__attribute__((target("aes"))) void aes128_loop() {
    OSTREL_AES_LOOP(__m128i, _mm_set1_epi32, _mm_aesenc_si128, _mm_cvtsi128_si32);
}

__attribute__((target("vaes,avx2"))) void aes256_loop() {
    OSTREL_AES_LOOP(__m256i, _mm256_set1_epi32, _mm256_aesenc_epi128, _mm256_cvtsi256_si32);
}

__attribute__((target("vaes,avx512f"))) void aes512_loop() {
    OSTREL_AES_LOOP(__m512i, _mm512_set1_epi32, _mm512_aesenc_epi128, _mm512_cvtsi512_si32);
}
#undef OSTREL_AES_LOOP

// The floor of an AES kernel: its 14 round instructions a 16-byte block (two words),
// over the blocks one instruction takes, at the loop's throughput; 0 when none.
double aes_floor(const std::string& name) {
    if (name == "aes_ni") return 7.0 * ns_per_round(aes128_loop);
    if (name == "aes_vaes256") return 3.5 * ns_per_round(aes256_loop);
    if (name == "aes_vaes512") return 1.75 * ns_per_round(aes512_loop);
    return 0.0;
}

#ifdef OSTREL_BENCH_OPENSSL
// OpenSSL's AES-256-CTR (EVP) making the same keystream into `out`: it encrypts, so
// the output is first zeroed and then encrypted in place.
double openssl_ns(const std::uint8_t* key, std::uint64_t* out, std::size_t n, int runs) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::uint8_t iv[16] = {};
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, iv);
    const double ns = median_ns(
        [&] {
            std::memset(out, 0, 8 * n);
            int len = 0;
            auto* bytes = reinterpret_cast<unsigned char*>(out);
            EVP_EncryptUpdate(ctx, bytes, &len, bytes, static_cast<int>(8 * n));
        },
        static_cast<double>(n), runs);
    EVP_CIPHER_CTX_free(ctx);
    return ns;
}
#endif

// Each stream kernel this CPU runs, in ns/word: a 32 KiB fill (in the first-level
// cache) repeated, and a fill of 2^20 words (8 MiB, through memory); an AES kernel
// beside its floor and OpenSSL's AES-256-CTR (where the bench was built with it).
void stream_kernels(std::vector<std::uint64_t>& words) {
    constexpr std::size_t SMALL = 4096, REPEAT = 256;
    const std::size_t large = words.size();
    std::size_t count = 0;
    const ostrel::StreamKernel* streams = ostrel::stream_kernels(&count);
    const auto* key_bytes = reinterpret_cast<const std::uint8_t*>(words.data());
    std::printf("%-24s %10s %10s %10s\n", "stream kernel", "L1 ns/word", "ns/word", "floor");
    for (std::size_t k = 0; k < count; ++k) {
        const ostrel::StreamKernel& s = streams[k];
        if (!s.supported()) {
            std::printf("stream %-17s %10s\n", s.name, "unsupported");
            continue;
        }
        const ostrel::StreamKey key = ostrel::stream_key(s, key_bytes);
        const std::size_t per = s.primitive->block_words;
        const double small = median_ns(
            [&] {
                for (std::size_t r = 0; r < REPEAT; ++r)
                    s.blocks(key.schedule, 7, r * SMALL, words.data(), SMALL / per);
            },
            static_cast<double>(SMALL * REPEAT), 9);
        const double big = median_ns([&] { s.blocks(key.schedule, 7, 0, words.data(), large / per); }, large, 9);
        const double floor = aes_floor(s.name);
        if (floor > 0.0) {
            std::printf("stream %-17s %10.3f %10.3f %10.3f\n", s.name, small, big, floor);
        } else {
            std::printf("stream %-17s %10.3f %10.3f %10s\n", s.name, small, big, "-");
        }
    }
#ifdef OSTREL_BENCH_OPENSSL
    const double small = openssl_ns(key_bytes, words.data(), SMALL, 9);
    const double big = openssl_ns(key_bytes, words.data(), large, 9);
    std::printf("stream %-17s %10.3f %10.3f %10s\n", "openssl_evp", small, big, "-");
#endif
}

// ---- the stream's laws ----

// ns/value of draw_fresh_stream for 10^6 values of each law on one thread, at common
// parameters and at one in each other regime of the law's algorithm.
void stream_laws() {
    using Law = ostrel::StreamDraw::Law;
    using Element = ostrel::StreamDraw::Element;
    struct Row {
        const char* name;
        Law law;
        double a, b, c;
        std::int64_t trials;
        Element element;
    };
    const Row rows[] = {
        {"gamma(2)", Law::gamma, 2, 1, 0, 0, Element::f64},
        {"gamma(0.5)", Law::gamma, 0.5, 1, 0, 0, Element::f64},
        {"standard_gamma(2) f32", Law::gamma, 2, 1, 0, 0, Element::f32},
        {"beta(2,3)", Law::beta, 2, 3, 0, 0, Element::f64},
        {"beta(0.5,0.5)", Law::beta, 0.5, 0.5, 0, 0, Element::f64},
        {"chisquare(3)", Law::chisquare, 3, 1, 0, 0, Element::f64},
        {"standard_t(5)", Law::standard_t, 5, 1, 0, 0, Element::f64},
        {"f(3,7)", Law::f, 3, 7, 0, 0, Element::f64},
        {"poisson(4)", Law::poisson, 4, 1, 0, 0, Element::u64},
        {"poisson(100)", Law::poisson, 100, 1, 0, 0, Element::u64},
        {"binomial(10,0.3)", Law::binomial, 0.3, 1, 0, 10, Element::u64},
        {"binomial(1000,0.3)", Law::binomial, 0.3, 1, 0, 1000, Element::u64},
        {"lognormal(0,1)", Law::lognormal, 0, 1, 0, 0, Element::f64},
        {"geometric(0.3)", Law::geometric, 0.3, 1, 0, 0, Element::u64},
        {"negative_binomial(5,0.5)", Law::negative_binomial, 5, 0.5, 0, 0, Element::u64},
        {"logistic(0,1)", Law::logistic, 0, 1, 0, 0, Element::f64},
        {"laplace(0,1)", Law::laplace, 0, 1, 0, 0, Element::f64},
        {"gumbel(0,1)", Law::gumbel, 0, 1, 0, 0, Element::f64},
        {"weibull(1.5)", Law::weibull, 1.5, 1, 0, 0, Element::f64},
        {"pareto(3)", Law::pareto, 3, 1, 0, 0, Element::f64},
        {"power(2)", Law::power, 2, 1, 0, 0, Element::f64},
        {"rayleigh(1)", Law::rayleigh, 0, 1, 0, 0, Element::f64},
        {"standard_cauchy", Law::standard_cauchy, 0, 1, 0, 0, Element::f64},
        {"triangular(0,0.3,1)", Law::triangular, 0, 0.3, 1, 0, Element::f64},
    };
    constexpr std::size_t n = 1000000;
    std::vector<std::uint64_t> out(n);  // room for n values of any element
    ostrel::set_threads(1);
    std::printf("%-24s %10s\n", "stream law, 10^6 values", "ns/value");
    for (const Row& r : rows) {
        ostrel::StreamDraw draw;
        draw.law = r.law;
        draw.element = r.element;
        draw.a = r.a;
        draw.b = r.b;
        draw.c = r.c;
        draw.trials = r.trials;
        const double ns =
            median_ns([&] { ostrel::draw_fresh_stream(draw, out.data(), n, false); }, static_cast<double>(n), 7);
        std::printf("%-24s %10.2f\n", r.name, ns);
    }
}

// ---- the laws' vector logarithm ----

// ns/value of law_math's logarithm of odds (the logistic law's step) on each of its
// kernels this CPU runs (libm's log a value among them), over 1024 units in the
// first-level cache.
void law_logs() {
    using ostrel::law_math::Kernel;
    constexpr std::size_t n = 1024;
    std::vector<double> units(n), x(n);
    for (std::size_t i = 0; i < n; ++i) units[i] = (static_cast<double>(i) + 0.5) / n;
    constexpr int REPEATS = 2000;
    std::printf("%-24s %10s\n", "law log of odds", "ns/value");
    for (const auto& [kernel, name] : {std::pair{Kernel::libm, "libm"}, std::pair{Kernel::avx2, "avx2"},
                                       std::pair{Kernel::fma128, "fma128"}, std::pair{Kernel::portable, "portable"}}) {
        if (!ostrel::law_math::runs(kernel)) {
            std::printf("law_log %-16s %10s\n", name, "unsupported");
            continue;
        }
        const double ns = median_ns(
            [&] {
                for (int r = 0; r < REPEATS; ++r) {
                    std::copy(units.begin(), units.end(), x.begin());
                    ostrel::law_math::log_affine(kernel, x.data(), n, ostrel::law_math::LogOf::odds, 0.0, 1.0);
                    asm volatile("" : : "r"(x.data()) : "memory");
                }
            },
            static_cast<double>(n) * REPEATS, 9);
        std::printf("law_log %-16s %10.2f\n", name, ns);
    }
}

// ---- the clock after a call ----

// Each kernel at the sizes it serves (the word hash: a 1024-word cache refill and a
// 10^6 fill; the stream: a 16384-word buffer refill and a 10^6 fill), in interleaved
// rounds with "no call" as the baseline: the call's time, the clock of a short chain
// of adds right after it, and the extra time that a fixed stretch of scalar work
// (FOLLOW adds, some milliseconds: longer than the licence of a 512-bit instruction
// lasts) takes after it over the same work after no call. The call and that extra
// time, summed, are what the call costs the program that makes it. Between two
// contenders the core runs scalar work until its clock is back.
constexpr std::uint64_t PROBE = 1 << 16, FOLLOW = 1 << 23, SETTLE = 1 << 24;
constexpr int CLOCK_ROUNDS = 61;

struct AfterCall {
    std::string name;
    std::function<void()> call;
    std::vector<double> call_ns{}, probe_ns{}, follow_ns{};
};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void clock_after_calls(std::vector<std::uint64_t>& words) {
    std::vector<double> units(1000000);
    std::vector<AfterCall> calls;
    calls.push_back({"no call", [] {}});
    std::size_t count = 0;
    const ostrel::HashKernel* hashes = ostrel::hash_kernels(&count);
    for (std::size_t k = 0; k < count; ++k) {
        if (!hashes[k].supported()) continue;
        const ostrel::HashKernel* h = &hashes[k];
        const std::string name = h->name;
        calls.push_back({name + " units 1024", [h, &units] { h->fill_units(7, 11, 0, units.data(), 1024); }});
        calls.push_back({name + " words 1024", [h, &words] { h->fill_words(7, 11, 0, words.data(), 1024); }});
        calls.push_back({name + " hash 1024", [h, &words] { h->hash(words.data(), words.data(), 1024); }});
        if (h->vector_bits() > 64)  // the portable kernel's 10^6 would take longer than the rest
            calls.push_back(
                {name + " units 10^6", [h, &units] { h->fill_units(7, 11, 0, units.data(), units.size()); }});
    }
    const ostrel::StreamKernel* streams = ostrel::stream_kernels(&count);
    std::vector<ostrel::StreamKey> keys;
    keys.reserve(count);
    const auto* key_bytes = reinterpret_cast<const std::uint8_t*>(words.data());
    for (std::size_t k = 0; k < count; ++k)  // a schedule made only where its kernel runs
        keys.push_back(streams[k].supported() ? ostrel::stream_key(streams[k], key_bytes) : ostrel::StreamKey{});
    for (std::size_t k = 0; k < count; ++k) {
        if (!streams[k].supported()) continue;
        const ostrel::StreamKey* key = &keys[k];
        const std::string name = std::string("stream ") + streams[k].name;
        const std::size_t per = streams[k].primitive->block_words;
        for (const std::size_t n : {std::size_t{16384}, std::size_t{1000000}}) {
            calls.push_back({name + (n == 16384 ? " words 16384" : " words 10^6"), [key, n, per, &words] {
                                 key->kernel->blocks(key->schedule, 7, 0, words.data(), n / per);
                             }});
        }
        calls.push_back({name + " units 10^6", [key, per, &units] {
                             key->kernel->units(key->schedule, 7, 0, units.data(), units.size() / per);
                         }});
    }
    std::vector<AfterCall*> order;
    for (AfterCall& c : calls) order.push_back(&c);
    std::mt19937 shuffle(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int r = 0; r < CLOCK_ROUNDS; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);  // no contender always follows the same one
        for (AfterCall* c : order) {
            ostrel::add_chain_ns(SETTLE);
            const auto start = std::chrono::steady_clock::now();
            c->call();
            const auto stop = std::chrono::steady_clock::now();
            c->call_ns.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
            c->probe_ns.push_back(static_cast<double>(ostrel::add_chain_ns(PROBE)));
            c->follow_ns.push_back(static_cast<double>(ostrel::add_chain_ns(FOLLOW)));
        }
    }
    const double follow_base = median_of(calls[0].follow_ns);
    // The clock right after no call, high: what a call's probe is told apart from. The
    // machine is shared (a neighbour's wide vectors can slow this core too), so a
    // probe counts as slow below 0.9 of that, and the share of slow probes is given
    // beside the mean clock.
    std::vector<double> base_ghz;
    for (double ns : calls[0].probe_ns) base_ghz.push_back(static_cast<double>(PROBE) / ns);
    std::sort(base_ghz.begin(), base_ghz.end());
    const double high = base_ghz[base_ghz.size() * 9 / 10];
    const ostrel::CpuModel cpu = ostrel::this_cpu();
    std::printf("the clock after a call: family %u model 0x%X%s; %d rounds, work after: %llu adds (%.2f ms)\n",
                cpu.family, cpu.model,
                ostrel::wide_vectors_slow_what_follows(cpu) ? ", 512-bit instructions slow what follows" : "",
                CLOCK_ROUNDS, static_cast<unsigned long long>(FOLLOW), follow_base / 1e6);
    std::printf("%-34s %10s %9s %6s %11s %10s\n", "call", "call us", "GHz after", "slow", "extra us", "sum us");
    for (const AfterCall& c : calls) {
        std::vector<double> extra;
        double ghz = 0.0;
        int slow = 0;
        for (std::size_t r = 0; r < c.follow_ns.size(); ++r) {
            extra.push_back(c.follow_ns[r] - calls[0].follow_ns[r]);
            const double g = static_cast<double>(PROBE) / c.probe_ns[r];
            ghz += g / static_cast<double>(c.follow_ns.size());
            slow += g < 0.9 * high;
        }
        const double call_us = median_of(c.call_ns) / 1e3, extra_us = median_of(extra) / 1e3;
        std::printf("after %-28s %10.2f %9.3f %5.0f%% %11.2f %10.2f\n", c.name.c_str(), call_us, ghz,
                    100.0 * slow / static_cast<double>(c.follow_ns.size()), extra_us, call_us + extra_us);
    }
    for (ostrel::StreamKey& k : keys) ostrel::secure_wipe(&k, sizeof k);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::size_t N = 1 << 20;
    std::vector<std::uint64_t> words(N);
    for (std::size_t i = 0; i < N; ++i) words[i] = i * 0x9E3779B97F4A7C15ULL;
    if (argc > 1 && std::string(argv[1]) == "--clock") {  // that section alone
        clock_after_calls(words);
        return 0;
    }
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
    stream_kernels(words);
    clock_after_calls(words);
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
    stream_laws();
    law_logs();
    return 0;
}
