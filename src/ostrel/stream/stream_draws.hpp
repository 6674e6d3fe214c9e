// Values of the keyed stream in bulk, for ostrel.Generator's array paths: NumPy's
// conversions (a double from the top 53 bits of a word, a float from the top 24
// bits of a 32-bit half), 256-layer ziggurats for normals and exponentials
// (Marsaglia and Tsang, "The Ziggurat Method for Generating Random Variables",
// 2000), Lemire's nearly divisionless bounded integers, narrow ones several to a
// word (masked pieces for a span of a power of two, Lemire's multiply on 8- or
// 16-bit pieces for any other), and NumPy's other laws on them (stream_laws.hpp).
// One fill takes one fresh key; its output is split over the threads set, each
// stretch of it drawing from a range of blocks of its own, so the words behind any
// two values differ.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "stream.hpp"

namespace ostrel {

class WordBuffer;

// What to draw and into what. The element says the output's type: doubles or
// floats for the continuous laws, unsigned integers of 8 to 64 bits (also the
// bits of the signed ones, and u8 those of bools) for `bounded`, 64-bit ones (int64's bits) for the counts
// (geometric, poisson, binomial, negative_binomial, zipf, logseries, hypergeometric).
//
// The parameters of each law, as NumPy's Generator names them; the caller has
// checked them as NumPy does (these draws check nothing: a NaN may keep a rejection
// method from ever accepting, until its stretch's words run out, a runtime_error):
//   unit                      -
//   uniform                   a + b * U (NumPy's low and high - low)
//   normal                    a + b * Z unless `standard`
//   exponential               b * E unless `standard`
//   bounded                   low, span_minus_1 (below)
//   gamma                     a = shape, b = scale (1 for standard_gamma); shape 0 gives 0
//   beta                      a, b
//   chisquare                 a = df
//   standard_t                a = df
//   f                         a = dfnum, b = dfden
//   poisson                   a = lam; lam 0 gives 0
//   binomial                  trials = n, a = p; n 0 or p 0 gives 0, p 1 gives n
//   lognormal                 a = mean, b = sigma
//   geometric                 a = p (trials to the first success, from 1)
//   negative_binomial         a = n (a real > 0), b = p; poisson of gamma(n, (1 - p) / p)
//   logistic, laplace, gumbel a = loc, b = scale
//   weibull                   a; a 0 gives 0
//   pareto                    a (NumPy's: Pareto II, the classical Pareto minus 1)
//   power                     a
//   rayleigh                  b = scale
//   standard_cauchy           -
//   triangular                a = left, b = mode, c = right
//   noncentral_chisquare      a = df, b = nonc
//   noncentral_f              a = dfnum, b = dfden, c = nonc
//   wald                      a = mean, b = scale (the inverse Gaussian's shape)
//   vonmises                  a = mu, b = kappa
//   zipf                      a (values below 2^63, as NumPy draws them)
//   logseries                 a = p
//   hypergeometric            a = ngood, b = nbad, c = nsample (the smaller side of the
//                             sample at most HYPERGEOMETRIC_MAX_SAMPLE: see bulk_laws.hpp)
struct StreamDraw {
    enum class Law {
        unit,
        uniform,
        normal,
        exponential,
        bounded,
        gamma,
        beta,
        chisquare,
        standard_t,
        f,
        poisson,
        binomial,
        lognormal,
        geometric,
        negative_binomial,
        logistic,
        laplace,
        gumbel,
        weibull,
        pareto,
        power,
        rayleigh,
        standard_cauchy,
        triangular,
        noncentral_chisquare,
        noncentral_f,
        wald,
        vonmises,
        zipf,
        logseries,
        hypergeometric,
    };
    enum class Element { f64, f32, u64, u32, u16, u8 };
    Law law = Law::unit;
    Element element = Element::f64;
    double a = 0.0;
    double b = 1.0;
    double c = 0.0;
    bool standard = true;
    std::int64_t trials = 0;
    // bounded: low + an integer uniform in [0, span_minus_1], modulo 2^64 and then
    // cut to the element's width (two's complement, as NumPy's integers are).
    std::uint64_t low = 0;
    std::uint64_t span_minus_1 = 0;
};

// count values of `draw` into out (an array of count elements) from one fresh
// stream key; split over the threads set. `interruptible`: the calling thread polls
// (only with the interpreter lock held). Throws what a fresh fill throws.
void draw_fresh_stream(const StreamDraw& draw, void* out, std::size_t count, bool interruptible);

// count values of `draw` into out from the words `words` hands out next (as its
// next_uint64 and next_uint32 would), on the calling thread, with no key of their own:
// for calls too small to pay for a fresh one. A refill the buffer cannot make throws
// where a run of words is taken, and where a single word is, is the buffer's failure
// hook's to report (with filler words meanwhile); a law that takes more than 256 words a
// value throws runtime_error.
void draw_buffered(const StreamDraw& draw, void* out, std::size_t count, WordBuffer& words);

// The n items of item_size bytes at base (contiguous) put in a uniformly random order
// (Fisher and Yates) on the words of one fresh stream key, on the calling thread (each
// step depends on the last). `interruptible` as above; an interrupted shuffle leaves
// the same items, in some order. Throws what a fresh fill throws, before any swap.
void shuffle_fresh_stream(void* base, std::size_t n, std::size_t item_size, bool interruptible);

// The same from the words `words` hands out next, on the calling thread, with no key of
// its own: for arrays too small to pay for a fresh one (below the bulk threshold, so no
// polling). A refill the buffer cannot make is reported as in draw_buffered, and then
// no item has moved.
void shuffle_buffered(void* base, std::size_t n, std::size_t item_size, WordBuffer& words);

// `vectors` multinomial vectors of d counts (d >= 1) of `trials` trials with the
// probabilities p (each in [0, 1], those but the last summing to at most about 1) into
// out, row after row, on the words of one fresh stream key, split over the threads
// set: as NumPy makes them, component j a binomial of the trials left with p[j] over
// the probability left, the last component what remains. out must hold zeros.
// `interruptible` as above. Throws what a fresh fill throws.
void multinomial_fresh_stream(std::int64_t* out, std::size_t vectors, std::int64_t trials, const double* p,
                              std::size_t d, bool interruptible);

// `vectors` multivariate hypergeometric vectors into out, row after row: how many items
// of each of the d colours (colors[j] items of colour j, `total` in all) a sample of
// `sample` items drawn without replacement holds, on the words of one fresh stream key,
// split over the threads set. The smaller of the sample and the items it leaves out,
// m of them, is drawn (and then taken from colors). Where
// multivariate_hypergeometric_by_marginals(d, m), as NumPy's marginals: colour j's
// count a hypergeometric of the sample left, by an inversion table kept for each
// colour and count left; else the urn itself, m items drawn one by one, each uniform
// among those left (m d steps a vector); for one colour, the sample. out must hold
// zeros; sample <= total.
// `interruptible` as above. Throws what a fresh fill throws.
void multivariate_hypergeometric_fresh_stream(std::int64_t* out, std::size_t vectors, const std::int64_t* colors,
                                              std::size_t d, std::int64_t sample, bool interruptible);

// Whether the marginals draw vectors of d colours whose smaller side is m: their tables
// (at most (d - 1)(m + 1), each of at most m + 1 values) stay within a few megabytes,
// and the urn would take more draws (m) than the marginals (d - 1, at most).
constexpr std::uint64_t MARGINAL_TABLES_MAX = std::uint64_t{1} << 12;
constexpr std::uint64_t MARGINAL_SIDE_MAX = 1000;
constexpr std::uint64_t URN_MAX_ITEMS = 48;
constexpr std::size_t URN_MAX_COLOURS = 64;
constexpr bool multivariate_hypergeometric_by_marginals(std::size_t d, std::uint64_t m) {
    const bool urn = m <= URN_MAX_ITEMS && d <= URN_MAX_COLOURS && m + 1 < d;
    return d > 1 && !urn && m <= MARGINAL_SIDE_MAX && (d - 1) * (m + 1) <= MARGINAL_TABLES_MAX;
}

// Whether such vectors are cheaper here than by NumPy's method: by the marginals, or by
// the urn for a few items of a few colours (or a single colour, which takes them all).
constexpr bool multivariate_hypergeometric_in_bulk(std::size_t d, std::uint64_t m) {
    return d == 1 || multivariate_hypergeometric_by_marginals(d, m) || (m <= URN_MAX_ITEMS && d <= URN_MAX_COLOURS);
}

// k distinct values of [0, n) (k <= n) into out, each set of k equally likely, on the
// words of one fresh stream key, on the calling thread. `ordered`: in a uniformly
// random order too (without it, in the order drawn, which is not). Where n is at most
// SAMPLE_TAIL_FACTOR * k, the last k steps of Fisher and Yates over 0 .. n - 1 (n
// values held); above, Floyd's method with a hash set of about 2k entries (k held),
// then, when ordered, a shuffle. `interruptible` as above. Throws what a fresh fill
// throws, bad_alloc, and invalid_argument for k > n; out is then the caller's to discard.
inline constexpr std::uint64_t SAMPLE_TAIL_FACTOR = 16;
void sample_fresh_stream(std::int64_t* out, std::uint64_t n, std::size_t k, bool ordered, bool interruptible);

namespace detail {

// NumPy's unit conversions: [0, 1) with 53 and 24 random bits (stream_unit, in
// stream.hpp, is the first by bit operations, which the kernels vectorise).
inline double unit_double(std::uint64_t word) {
    return static_cast<double>(static_cast<std::int64_t>(word >> 11)) * (1.0 / 9007199254740992.0);
}
inline float unit_float(std::uint32_t half) {
    return static_cast<float>(static_cast<std::int32_t>(half >> 8)) * (1.0f / 16777216.0f);
}

// A ziggurat of 256 layers of equal area over a decreasing density f on [0, inf).
// Layer i (1..255) spans x in [0, x[i]]; layer 0 is the base strip with the tail
// beyond x[255] = r, of width q = v / f(r) as a rectangle. A word's low 8 bits pick
// the layer and its top `bits` bits the point; below `k[i]` the point lies under
// the layer above, where f surely covers it.
struct Ziggurat {
    std::uint64_t k[256];  // acceptance bounds on the point's integer
    double w[256];         // the integer's scale: the layer's width / 2^bits
    double f[256];         // f at each layer's edge; f[0] = f(0) = 1
    double r;              // where the tail starts
};

// The tables for the standard normal (52-bit points and a sign bit) and the
// standard exponential (56-bit points).
const Ziggurat& normal_ziggurat();
const Ziggurat& exponential_ziggurat();

// Layer i's point of a normal word, with the word's sign (bit 8), and whether it lies
// surely under the density.
inline bool normal_point(const Ziggurat& z, std::uint64_t word, double* x) {
    const unsigned i = static_cast<unsigned>(word & 0xff);
    const std::uint64_t point = word >> 12;
    const double magnitude = static_cast<double>(static_cast<std::int64_t>(point)) * z.w[i];
    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits ^= (word & 0x100) << 55;
    std::memcpy(x, &bits, sizeof bits);
    return point < z.k[i];
}

// The rare rest of ziggurat_normal: a point past its layer's sure part.
template <class Source>
[[gnu::noinline]] double ziggurat_normal_edge(const Ziggurat& z, std::uint64_t word, Source& source) {
    for (;;) {
        double x;
        if (normal_point(z, word, &x)) return x;
        const unsigned i = static_cast<unsigned>(word & 0xff);
        const bool negative = (word & 0x100) != 0;
        if (i == 0) {
            // The tail beyond r (Marsaglia's method): r + t with t exponential of rate r,
            // kept with probability exp(-t^2 / 2).
            for (;;) {
                const double t = -std::log1p(-unit_double(source.next())) / z.r;
                const double y = -std::log1p(-unit_double(source.next()));
                if (y + y > t * t) return negative ? -(z.r + t) : z.r + t;
            }
        }
        if ((z.f[i - 1] - z.f[i]) * unit_double(source.next()) + z.f[i] < std::exp(-0.5 * x * x)) return x;
        word = source.next();
    }
}

// A standard normal from `word` and, in about 1% of draws, more words of `source`
// (next() -> uint64), on the tables of normal_ziggurat().
template <class Source>
double ziggurat_normal(const Ziggurat& z, std::uint64_t word, Source& source) {
    double x;
    if (__builtin_expect(normal_point(z, word, &x), 1)) return x;
    return ziggurat_normal_edge(z, word, source);
}

// The rare rest of ziggurat_exponential.
template <class Source>
[[gnu::noinline]] double ziggurat_exponential_edge(const Ziggurat& z, std::uint64_t word, Source& source) {
    for (;;) {
        const unsigned i = static_cast<unsigned>(word & 0xff);
        const std::uint64_t point = word >> 8;
        const double x = static_cast<double>(static_cast<std::int64_t>(point)) * z.w[i];
        if (point < z.k[i]) return x;
        if (i == 0) return z.r - std::log1p(-unit_double(source.next()));  // the tail is memoryless
        if ((z.f[i - 1] - z.f[i]) * unit_double(source.next()) + z.f[i] < std::exp(-x)) return x;
        word = source.next();
    }
}

// A standard exponential from `word` and, in about 1% of draws, more words of
// `source`, on the tables of exponential_ziggurat().
template <class Source>
double ziggurat_exponential(const Ziggurat& z, std::uint64_t word, Source& source) {
    const unsigned i = static_cast<unsigned>(word & 0xff);
    const std::uint64_t point = word >> 8;
    if (__builtin_expect(point < z.k[i], 1)) return static_cast<double>(static_cast<std::int64_t>(point)) * z.w[i];
    return ziggurat_exponential_edge(z, word, source);
}

// An integer uniform in [0, span - 1] (0 < span < 2^32; `threshold` is
// 2^32 mod span) from the 32-bit `half` and, rarely, more halves of `source`
// (next_half() -> uint32): Lemire's multiply, and a rejection below the threshold.
template <class Source>
std::uint32_t bounded_half(std::uint32_t half, std::uint32_t span, std::uint32_t threshold, Source& source) {
    std::uint64_t m = std::uint64_t{half} * span;
    while (__builtin_expect(static_cast<std::uint32_t>(m) < threshold, 0)) m = std::uint64_t{source.next_half()} * span;
    return static_cast<std::uint32_t>(m >> 32);
}

// The same for 0 < span (`threshold` 2^64 mod span) from a 64-bit `word` and, rarely,
// more words of `source`.
template <class Source>
std::uint64_t bounded_word(std::uint64_t word, std::uint64_t span, std::uint64_t threshold, Source& source) {
    unsigned __int128 m = static_cast<unsigned __int128>(word) * span;
    while (__builtin_expect(static_cast<std::uint64_t>(m) < threshold, 0)) {
        m = static_cast<unsigned __int128>(source.next()) * span;
    }
    return static_cast<std::uint64_t>(m >> 64);
}

// An integer uniform in [0, span - 1] for a span that changes from call to call
// (2 <= span <= 2^32), from halves of `source`: Lemire's nearly divisionless method,
// whose threshold (2^32 mod span) is made only when a rejection is possible.
template <class Source>
std::uint32_t below_half(std::uint64_t span, Source& source) {
    std::uint64_t m = std::uint64_t{source.next_half()} * span;
    if (__builtin_expect(static_cast<std::uint32_t>(m) < span, 0)) {
        const std::uint64_t threshold = ((std::uint64_t{1} << 32) - span) % span;
        while (static_cast<std::uint32_t>(m) < threshold) m = std::uint64_t{source.next_half()} * span;
    }
    return static_cast<std::uint32_t>(m >> 32);
}

// The same for any 2 <= span < 2^64, from whole words.
template <class Source>
std::uint64_t below_word(std::uint64_t span, Source& source) {
    unsigned __int128 m = static_cast<unsigned __int128>(source.next()) * span;
    if (__builtin_expect(static_cast<std::uint64_t>(m) < span, 0)) {
        const std::uint64_t threshold = (0 - span) % span;
        while (static_cast<std::uint64_t>(m) < threshold) m = static_cast<unsigned __int128>(source.next()) * span;
    }
    return static_cast<std::uint64_t>(m >> 64);
}

// Items i and j (of `size` bytes at base) exchanged; moves of a fixed width where it is one.
inline void swap_items(unsigned char* base, std::size_t i, std::size_t j, std::size_t size) {
    unsigned char* a = base + i * size;
    unsigned char* b = base + j * size;
    auto fixed = [a, b](auto width) {
        unsigned char t[decltype(width)::value];
        std::memcpy(t, a, sizeof t);
        std::memcpy(a, b, sizeof t);
        std::memcpy(b, t, sizeof t);
    };
    switch (size) {
        case 1:
            return fixed(std::integral_constant<std::size_t, 1>{});
        case 2:
            return fixed(std::integral_constant<std::size_t, 2>{});
        case 4:
            return fixed(std::integral_constant<std::size_t, 4>{});
        case 8:
            return fixed(std::integral_constant<std::size_t, 8>{});
        case 16:
            return fixed(std::integral_constant<std::size_t, 16>{});
        default:
            if (a != b) std::swap_ranges(a, a + size, b);
    }
}

// Steps first .. first + count - 1 of Fisher and Yates over n items: step k exchanges
// item i = n - 1 - k with item j uniform in [0, i] (below_half while n <= 2^32, else
// below_word). The partners of a few steps are drawn first and their items fetched
// ahead, so that the swaps of a large array wait on memory less.
template <class Source>
void shuffle_steps(unsigned char* base, std::size_t n, std::size_t size, std::size_t first, std::size_t count,
                   Source& source) {
    constexpr std::size_t AHEAD = 16;
    const bool halves = n <= (std::size_t{1} << 32);
    std::size_t partners[AHEAD];
    for (std::size_t done = 0; done < count; done += AHEAD) {
        const std::size_t m = count - done < AHEAD ? count - done : AHEAD;
        const std::size_t top = n - 1 - (first + done);  // the item of the first of these steps
        for (std::size_t t = 0; t < m; ++t) {
            const std::uint64_t span = top - t + 1;
            partners[t] = halves ? below_half(span, source) : static_cast<std::size_t>(below_word(span, source));
            __builtin_prefetch(base + partners[t] * size, 1);
        }
        for (std::size_t t = 0; t < m; ++t) swap_items(base, top - t, partners[t], size);
    }
}

// Narrow integers (8- and 16-bit elements) take several values from each word: its
// pieces of `Bits` bits, lowest first, 64 / Bits of them (the bits left over, when
// Bits does not divide 64, go unused).
template <unsigned Bits>
inline constexpr std::size_t PIECES = 64 / Bits;

// low + the K-bit pieces of words, one a value (a span of 2^K, K at most T's width):
// out[i] is low + piece i % P of words[i / P], P = PIECES<K>, cut to T.
template <class T, unsigned K>
void masked_pieces(T* out, std::size_t n, const std::uint64_t* words, T low) {
    static_assert(K >= 1 && K <= 8 * sizeof(T) && sizeof(T) <= 2, "a piece fits the element");
    constexpr std::size_t P = PIECES<K>;
    constexpr std::uint64_t MASK = (std::uint64_t{1} << K) - 1;
    if constexpr (K == 8 * sizeof(T) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        // The pieces are the elements of the words as they lie in memory.
        std::memcpy(out, words, n * sizeof(T));
        if (low != 0)
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T>(out[i] + low);
        return;
    } else if constexpr (K == 1 && sizeof(T) == 1) {
        // Eight bits a byte at a time, each spread to the low bit of a byte of its own,
        // plus low in every byte without carries between bytes (bytes of 0 or 1 plus
        // low's low seven bits, then low's top bit by exclusive or).
        const std::uint64_t lows = 0x0101010101010101u * low;
        const std::uint64_t high_bits = lows & 0x8080808080808080u, low_bits = lows & 0x7f7f7f7f7f7f7f7fu;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t byte = (words[i / 64] >> (i % 64)) & 0xff;
            const std::uint64_t kept = (0x0101010101010101u * byte) & 0x8040201008040201u;  // bit j in byte j
            const std::uint64_t bits = ((kept + 0x7f7f7f7f7f7f7f7fu) >> 7) & 0x0101010101010101u;
            const std::uint64_t values = (bits + low_bits) ^ high_bits;
            std::memcpy(out + i, &values, 8);
        }
        for (; i < n; ++i) out[i] = static_cast<T>(low + ((words[i / 64] >> (i % 64)) & 1));
        return;
    } else {
        std::size_t i = 0;
        for (; i + P <= n; i += P) {
            const std::uint64_t word = words[i / P];
            for (std::size_t j = 0; j < P; ++j) out[i + j] = static_cast<T>(low + ((word >> (K * j)) & MASK));
        }
        for (std::size_t j = 0; i < n; ++i, ++j) out[i] = static_cast<T>(low + ((words[i / P] >> (K * j)) & MASK));
    }
}

// low + integers uniform in [0, span - 1] (1 < span < 2^Bits; `threshold` is
// 2^Bits mod span) from the Bits-bit pieces of `count` words, in order: Lemire's
// multiply on each piece, whose product's low Bits bits below the threshold reject
// it, the next piece taking its place. The values made, at most n: fewer when the
// words ran out (out past them, up to n, then holds scratch), and n with the rest of
// the pieces unused.
template <class T, unsigned Bits>
std::size_t bounded_pieces(T* out, std::size_t n, const std::uint64_t* words, std::size_t count, std::uint32_t span,
                           std::uint32_t threshold, T low) {
    static_assert(Bits == 8 || Bits == 16, "pieces of a byte or two");
    constexpr std::size_t P = PIECES<Bits>;
    constexpr std::uint32_t MASK = (std::uint32_t{1} << Bits) - 1;
    std::size_t made = 0;
    for (std::size_t w = 0; w < count && made < n; ++w) {
        const std::uint64_t word = words[w];
        if (n - made >= P) {
            // Room for every piece's value: each is stored, and kept by moving on.
            for (std::size_t j = 0; j < P; ++j) {
                const std::uint32_t m = static_cast<std::uint32_t>((word >> (Bits * j)) & MASK) * span;
                out[made] = static_cast<T>(low + (m >> Bits));
                made += (m & MASK) >= threshold;
            }
        } else {
            for (std::size_t j = 0; j < P && made < n; ++j) {
                const std::uint32_t m = static_cast<std::uint32_t>((word >> (Bits * j)) & MASK) * span;
                if ((m & MASK) >= threshold) out[made++] = static_cast<T>(low + (m >> Bits));
            }
        }
    }
    return made;
}

}  // namespace detail
}  // namespace ostrel
