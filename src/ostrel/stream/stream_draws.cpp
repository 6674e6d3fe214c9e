// Values of the keyed stream in bulk (see stream_draws.hpp).
#include "stream_draws.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "../core/batch_fill.hpp"
#include "../core/fresh.hpp"
#include "law_math.hpp"
#include "stream_laws.hpp"
#include "word_buffer.hpp"

namespace ostrel {

namespace detail {
namespace {

// Marsaglia and Tsang's construction: from x[255] = r upwards, each layer has area
// v, x[i - 1] being where f(x[i - 1]) = v / x[i] + f(x[i]). `inverse` is f's
// inverse on (0, 1]; the point is a `bits`-bit integer.
template <class Density, class Inverse>
Ziggurat make_ziggurat(double r, double v, unsigned bits, Density f, Inverse inverse) {
    Ziggurat z{};
    const double scale = std::ldexp(1.0, static_cast<int>(bits));
    const double q = v / f(r);  // the base strip (with the tail) as a rectangle of area v
    z.r = r;
    z.k[0] = static_cast<std::uint64_t>(r / q * scale);
    z.k[1] = 0;
    z.w[0] = q / scale;
    z.w[255] = r / scale;
    z.f[0] = 1.0;
    z.f[255] = f(r);
    double x = r;
    for (int i = 254; i >= 1; --i) {
        const double inner = inverse(v / x + f(x));
        z.k[i + 1] = static_cast<std::uint64_t>(inner / x * scale);
        x = inner;
        z.f[i] = f(x);
        z.w[i] = x / scale;
    }
    return z;
}

}  // namespace

// 256 layers: r and v as the usual 256-layer ziggurats use them.
const Ziggurat& normal_ziggurat() {
    static const Ziggurat z = make_ziggurat(
        3.6541528853610088, 0.00492867323399, 52, [](double x) { return std::exp(-0.5 * x * x); },
        [](double y) { return std::sqrt(-2.0 * std::log(y)); });
    return z;
}

const Ziggurat& exponential_ziggurat() {
    static const Ziggurat z = make_ziggurat(
        7.69711747013104972, 0.0039496598225815571993, 56, [](double x) { return std::exp(-x); },
        [](double y) { return -std::log(y); });
    return z;
}

}  // namespace detail

namespace {

// The words of one stretch of output: words from `first` on, never reaching `limit`:
// a few at a time through a small buffer, the 32-bit halves of a word (low, then
// high) for the draws of 32 bits, or straight into the caller's memory (as words or
// as unit doubles). Both take the next words of the one run.
class StreamCursor {
public:
    StreamCursor(const StreamKey& key, std::uint64_t tau, std::uint64_t first, std::uint64_t limit)
        : m_key(key), m_tau(tau), m_next(first), m_limit(limit) {}

    std::uint64_t next() {
        if (__builtin_expect(m_pos == WORDS, 0)) refill();
        return m_words[m_pos++];
    }

    std::uint32_t next_half() {
        return m_halves.next([this] { return next(); });
    }

    // The next n words into out.
    void fill(std::uint64_t* out, std::size_t n) { stream_words(m_key, m_tau, advance(n), out, n); }

    // The same words as NumPy's unit doubles, converted by the kernel.
    void fill_units(double* out, std::size_t n) { stream_units(m_key, m_tau, advance(n), out, n); }

private:
    static constexpr std::size_t WORDS = 128;

    // The first of the next n words, which are then taken.
    std::uint64_t advance(std::uint64_t n) {
        if (m_limit - m_next < n) throw std::runtime_error("a stream draw ran out of its words");
        m_next += n;
        return m_next - n;
    }

    void refill() {
        stream_words(m_key, m_tau, advance(WORDS), m_words, WORDS);
        m_pos = 0;
    }

    const StreamKey& m_key;
    std::uint64_t m_tau;
    std::uint64_t m_next;
    std::uint64_t m_limit;
    std::size_t m_pos = WORDS;
    Halves m_halves;
    std::uint64_t m_words[WORDS];
};

// The words of a word buffer, as next_uint64 and next_uint32 hand them out, for draws
// too small to pay for a fresh key; at most `limit` of them (a value's words are bounded
// as a stretch's are), so that no rejection runs on without end.
class BufferCursor {
public:
    BufferCursor(WordBuffer& words, std::uint64_t limit) : m_words(words), m_left(limit) {}
    ~BufferCursor() { give_back(); }
    BufferCursor(const BufferCursor&) = delete;
    BufferCursor& operator=(const BufferCursor&) = delete;

    // The buffered words are read in place, a run at a time: the buffer's own position
    // (a store and a load a word, one waiting for the other) moves once a run. Each
    // word still checks for a fork, after which the child takes none of them.
    std::uint64_t next() {
        if (__builtin_expect(m_at != m_stop && m_generation == detail::g_fork_generation, 1)) return *m_at++;
        return next_run();
    }

    std::uint32_t next_half() {
        give_back();
        take(1);
        return m_words.next_uint32();
    }

    // A refill the buffer cannot make throws here (the caller is told by the exception).
    void fill(std::uint64_t* out, std::size_t n) {
        give_back();
        take(n);
        m_words.fill(out, n, false);
    }

    void fill_units(double* out, std::size_t n) {
        std::uint64_t words[256];
        for (std::size_t done = 0; done < n; done += 256) {
            const std::size_t m = n - done < 256 ? n - done : 256;
            fill(words, m);
            for (std::size_t i = 0; i < m; ++i) out[done + i] = detail::unit_double(words[i]);
        }
    }

private:
    void take(std::uint64_t n) {
        if (m_left < n) throw std::runtime_error("a stream draw ran out of its words");
        m_left -= n;
    }

    // The words of the run read so far go to the buffer's count; the rest stay its own.
    void give_back() {
        m_words.consume(static_cast<std::size_t>(m_at - m_start));
        m_left += static_cast<std::uint64_t>(m_stop - m_at);
        m_start = m_at = m_stop = nullptr;
    }

    // One word as the buffer hands it out (a refill, a fork's drop, a filler word after
    // a refused key), then the words buffered behind it as the next run, within the limit.
    [[gnu::noinline]] std::uint64_t next_run() {
        give_back();
        take(1);
        const std::uint64_t word = m_words.next_uint64();
        m_generation = detail::g_fork_generation;
        std::size_t count;
        const std::uint64_t* run = m_words.buffered(count);
        if (count > m_left) count = static_cast<std::size_t>(m_left);
        m_left -= count;
        m_start = m_at = run;
        m_stop = run + count;
        return word;
    }

    WordBuffer& m_words;
    std::uint64_t m_left;
    const std::uint64_t* m_start = nullptr;  // the run: [m_start, m_stop), read up to m_at
    const std::uint64_t* m_at = nullptr;
    const std::uint64_t* m_stop = nullptr;
    std::uint64_t m_generation = 0;
};

// Each stretch of output (split_fill's `at`, a multiple of 64) owns 2^STRETCH_BITS
// words of the stream: 256 words a value for at most INTERRUPT_STRIDE values, which
// no law here comes near (on average they take one to about five words a value).
constexpr unsigned STRETCH_BITS = 28;
constexpr std::size_t MAX_VALUES = std::size_t{1} << (64 - STRETCH_BITS + 6);
static_assert(INTERRUPT_STRIDE << 8 < (std::size_t{1} << STRETCH_BITS), "a stretch's words suffice");

// Words are made a run at a time into a buffer on the stack (or, for unit doubles,
// straight into the output by the kernel), and the values made from them in a tight
// loop; the rare value that needs more words takes them from the cursor's own buffer.
constexpr std::size_t RUN = 1024;

// out[i] = value(word i) for n words.
template <class T, class Value, class Source>
void per_word(void* out, std::size_t at, std::size_t n, Source& source, Value value) {
    T* target = static_cast<T*>(out) + at;
    std::uint64_t words[RUN];
    for (std::size_t run = 0; run < n; run += RUN) {
        const std::size_t m = n - run < RUN ? n - run : RUN;
        source.fill(words, m);
        for (std::size_t i = 0; i < m; ++i) target[run + i] = static_cast<T>(value(words[i]));
    }
}

// A law's last step, a logarithm or an exponential, over a run of values on the
// kernel law_math chooses.
struct LogStep {
    law_math::LogOf of;
    double loc, scale;
    void run(law_math::Kernel k, double* x, std::size_t m) const { law_math::log_affine(k, x, m, of, loc, scale); }
};
struct ExpStep {
    law_math::ExpOf of;
    double add, mul;
    void run(law_math::Kernel k, double* x, std::size_t m) const { law_math::exp_affine(k, x, m, of, add, mul); }
};

// out[i] = the steps, in turn, of value(word i) for n words: a run of values first,
// then each step over the run.
template <class T, class Value, class Source, class... Steps>
void per_word_then(void* out, std::size_t at, std::size_t n, Source& source, Value value, Steps... steps) {
    const law_math::Kernel kernel = law_math::kernel_for();
    T* target = static_cast<T*>(out) + at;
    std::uint64_t words[RUN];
    [[maybe_unused]] double doubles[std::is_same_v<T, double> ? 1 : RUN];
    for (std::size_t run = 0; run < n; run += RUN) {
        const std::size_t m = n - run < RUN ? n - run : RUN;
        source.fill(words, m);
        double* values;
        if constexpr (std::is_same_v<T, double>) {
            values = target + run;
        } else {
            values = doubles;
        }
        for (std::size_t i = 0; i < m; ++i) values[i] = value(words[i]);
        (steps.run(kernel, values, m), ...);
        if constexpr (!std::is_same_v<T, double>) {
            for (std::size_t i = 0; i < m; ++i) target[run + i] = static_cast<T>(values[i]);
        }
    }
}

// out[i] = value(half i) for n 32-bit halves, low then high of each word.
template <class T, class Value, class Source>
void per_half(void* out, std::size_t at, std::size_t n, Source& source, Value value) {
    T* target = static_cast<T*>(out) + at;
    std::uint64_t words[RUN];
    for (std::size_t run = 0; run < n; run += 2 * RUN) {
        const std::size_t m = n - run < 2 * RUN ? n - run : 2 * RUN;
        source.fill(words, (m + 1) / 2);
        for (std::size_t i = 0; i + 1 < m; i += 2) {
            target[run + i] = static_cast<T>(value(static_cast<std::uint32_t>(words[i / 2])));
            target[run + i + 1] = static_cast<T>(value(static_cast<std::uint32_t>(words[i / 2] >> 32)));
        }
        if (m % 2 != 0) target[run + m - 1] = static_cast<T>(value(static_cast<std::uint32_t>(words[m / 2])));
    }
}

// Values of a span of 2^K from K bits each, PIECES<K> to a word.
template <class T, unsigned K, class Source>
void masked(T* target, std::size_t n, Source& source, T low) {
    constexpr std::size_t P = detail::PIECES<K>;
    std::uint64_t words[RUN];
    for (std::size_t run = 0; run < n; run += P * RUN) {
        const std::size_t m = n - run < P * RUN ? n - run : P * RUN;
        source.fill(words, (m + P - 1) / P);
        detail::masked_pieces<T, K>(target + run, m, words, low);
    }
}

template <class T, std::size_t... K, class Source>
void masked_of_width(unsigned k, T* target, std::size_t n, Source& source, T low, std::index_sequence<K...>) {
    using Fill = void (*)(T*, std::size_t, Source&, T);
    static constexpr Fill FILLS[] = {&masked<T, K + 1, Source>...};
    FILLS[k - 1](target, n, source, low);
}

// Values of any other span below 2^Bits from Bits-bit pieces: a run of words at a
// time, as few as would do without rejections, until the pieces kept are enough.
template <class T, unsigned Bits, class Source>
void narrow_bounded(T* target, std::size_t n, Source& source, std::uint32_t span, T low) {
    constexpr std::size_t P = detail::PIECES<Bits>;
    const std::uint32_t threshold = (std::uint32_t{1} << Bits) % span;
    std::uint64_t words[RUN];
    for (std::size_t made = 0; made < n;) {
        const std::size_t m = std::min(RUN, (n - made + P - 1) / P);
        source.fill(words, m);
        made += detail::bounded_pieces<T, Bits>(target + made, n - made, words, m, span, threshold, low);
    }
}

template <class T, class Source>
void bounded(const StreamDraw& d, void* out, std::size_t at, std::size_t n, Source& source) {
    const std::uint64_t low = d.low, s = d.span_minus_1;
    if (s == 0) {
        std::fill_n(static_cast<T*>(out) + at, n, static_cast<T>(low));
        return;
    }
    constexpr unsigned BITS = 8 * sizeof(T);
    if constexpr (BITS <= 16) {
        // A span the element holds: several values a word. A wider one (only _bridges'
        // own callers can ask for it) is cut to the element as below.
        if (s < (std::uint64_t{1} << BITS)) {
            const auto span = static_cast<std::uint32_t>(s + 1);
            T* target = static_cast<T*>(out) + at;
            if ((span & (span - 1)) == 0) {
                masked_of_width<T>(static_cast<unsigned>(__builtin_ctz(span)), target, n, source, static_cast<T>(low),
                                   std::make_index_sequence<BITS>());
            } else {
                narrow_bounded<T, BITS>(target, n, source, span, static_cast<T>(low));
            }
            return;
        }
    }
    if (s == ~std::uint64_t{0}) {
        per_word<T>(out, at, n, source, [low](std::uint64_t w) { return low + w; });
    } else if (s == 0xffffffffu) {
        per_half<T>(out, at, n, source, [low](std::uint32_t h) { return low + h; });
    } else if (s < 0xffffffffu) {
        const auto span = static_cast<std::uint32_t>(s + 1);
        const std::uint32_t threshold = static_cast<std::uint32_t>(0u - span) % span;
        per_half<T>(out, at, n, source, [&source, low, span, threshold](std::uint32_t h) {
            return low + detail::bounded_half(h, span, threshold, source);
        });
    } else {
        const std::uint64_t span = s + 1, threshold = (0 - span) % span;
        per_word<T>(out, at, n, source, [&source, low, span, threshold](std::uint64_t w) {
            return low + detail::bounded_word(w, span, threshold, source);
        });
    }
}

// The continuous laws past the ziggurats' own, as doubles stored as T.
template <class T, class Source>
void continuous_law(const StreamDraw& d, void* out, std::size_t at, std::size_t n, Source& source) {
    using Law = StreamDraw::Law;
    const double a = d.a, b = d.b, c = d.c;
    const detail::Ziggurat& normal = detail::normal_ziggurat();
    const detail::Ziggurat& exponential = detail::exponential_ziggurat();
    auto fill = [&](auto value) { per_word<T>(out, at, n, source, value); };
    auto constant = [&](double value) { std::fill_n(static_cast<T*>(out) + at, n, static_cast<T>(value)); };
    switch (d.law) {
        case Law::gamma:
        case Law::chisquare: {
            const double shape = d.law == Law::gamma ? a : 0.5 * a;
            const double scale = d.law == Law::gamma ? b : 2.0;
            if (shape == 0.0) return constant(0.0);
            const detail::GammaLaw gamma(shape);
            if (scale == 1.0) return fill([&](std::uint64_t w) { return gamma(w, source); });
            return fill([&](std::uint64_t w) { return scale * gamma(w, source); });
        }
        case Law::beta: {
            const detail::BetaLaw beta(a, b);
            return fill([&](std::uint64_t w) { return beta(w, source); });
        }
        case Law::standard_t: {
            // Z / sqrt(chi-square(df) / df) = Z sqrt(df / 2 / G), G ~ Gamma(df / 2).
            const detail::GammaLaw gamma(0.5 * a);
            const double half_df = 0.5 * a;
            return fill([&](std::uint64_t w) {
                const double z = detail::ziggurat_normal(normal, w, source);
                return z * std::sqrt(half_df / gamma(source.next(), source));
            });
        }
        case Law::f: {
            // (chi-square(dfnum) / dfnum) / (chi-square(dfden) / dfden) from two gammas of half the dfs.
            const detail::GammaLaw num(0.5 * a), den(0.5 * b);
            const double ratio = b / a;
            return fill([&](std::uint64_t w) {
                const double x = num(w, source);
                return x / den(source.next(), source) * ratio;
            });
        }
        case Law::lognormal:
            return per_word_then<T>(
                out, at, n, source, [&](std::uint64_t w) { return detail::ziggurat_normal(normal, w, source); },
                ExpStep{law_math::ExpOf::plain, a, b});
        case Law::logistic:
            if (b == 0.0) return constant(a);
            return per_word_then<T>(
                out, at, n, source, [](std::uint64_t w) { return detail::open_unit(w); },
                LogStep{law_math::LogOf::odds, a, b});
        case Law::laplace:
            // +-E: bit 8 is the sign, and the exponential's point takes the bits above it
            // with that one cleared (a grid of 2^55 points a layer).
            if (b == 0.0) return constant(a);
            return fill([&](std::uint64_t w) {
                const double e = detail::ziggurat_exponential(exponential, w & ~std::uint64_t{0x100}, source);
                return a + b * (e * (1.0 - static_cast<double>((w >> 7) & 2)));
            });
        case Law::gumbel:
            // -ln E: the largest-extreme law of NumPy's gumbel.
            if (b == 0.0) return constant(a);
            return per_word_then<T>(
                out, at, n, source,
                [&](std::uint64_t w) { return detail::ziggurat_exponential(exponential, w, source); },
                LogStep{law_math::LogOf::value, a, -b});
        case Law::weibull: {
            if (a == 0.0) return constant(0.0);
            const double inverse = 1.0 / a;
            // exp(ln(E) / a): a logarithm and an exponential, where pow would be slower.
            return per_word_then<T>(
                out, at, n, source,
                [&](std::uint64_t w) { return detail::ziggurat_exponential(exponential, w, source); },
                LogStep{law_math::LogOf::value, 0.0, 1.0}, ExpStep{law_math::ExpOf::plain, 0.0, inverse});
        }
        case Law::pareto:
        case Law::power: {
            // Pareto II: U^(-1/a) - 1 = exp(E / a) - 1; power: U^(1/a) = exp(-E / a). E / a
            // as E times 1 / a, unless 1 / a is not a normal double (a below 2^-1024 or
            // above 2^1022).
            const bool pareto = d.law == Law::pareto;
            const double inverse = 1.0 / a;
            if (!std::isnormal(inverse)) {
                if (pareto)
                    return fill([&](std::uint64_t w) {
                        return std::expm1(detail::ziggurat_exponential(exponential, w, source) / a);
                    });
                return fill([&](std::uint64_t w) {
                    return std::exp(-detail::ziggurat_exponential(exponential, w, source) / a);
                });
            }
            return per_word_then<T>(
                out, at, n, source,
                [&](std::uint64_t w) { return detail::ziggurat_exponential(exponential, w, source); },
                pareto ? ExpStep{law_math::ExpOf::minus_one, 0.0, inverse}
                       : ExpStep{law_math::ExpOf::plain, 0.0, -inverse});
        }
        case Law::rayleigh:
            return fill([&](std::uint64_t w) {
                return b * std::sqrt(2.0 * detail::ziggurat_exponential(exponential, w, source));
            });
        case Law::standard_cauchy:
            return fill([&](std::uint64_t w) {
                const double x = detail::ziggurat_normal(normal, w, source);
                return x / detail::ziggurat_normal(normal, source.next(), source);
            });
        case Law::noncentral_chisquare: {
            const detail::NoncentralChisquareLaw law(a, b);
            return fill([&](std::uint64_t w) { return law(w, source); });
        }
        case Law::noncentral_f: {
            // (noncentral chi-square(dfnum, nonc) / dfnum) / (chi-square(dfden) / dfden).
            const detail::NoncentralChisquareLaw num(a, c);
            const detail::GammaLaw den(0.5 * b);
            const double ratio = b / a;
            return fill([&](std::uint64_t w) {
                const double x = num(w, source);
                return x * ratio / (2.0 * den(source.next(), source));
            });
        }
        case Law::wald: {
            const detail::WaldLaw wald(a, b);
            return fill([&](std::uint64_t w) { return wald(w, source); });
        }
        case Law::vonmises: {
            const detail::VonMisesLaw vonmises(a, b);
            return fill([&](std::uint64_t w) { return vonmises(w, source); });
        }
        case Law::triangular: {
            // Inversion of the two quadratic pieces of the distribution function.
            const double base = c - a, cut = (b - a) / base;
            const double left = (b - a) * base, right = (c - b) * base;
            return fill([&](std::uint64_t w) {
                const double u = detail::unit_double(w);
                return u < cut ? a + std::sqrt(u * left) : c - std::sqrt((1.0 - u) * right);
            });
        }
        default:
            break;
    }
    throw std::logic_error("not a continuous law of the stream");
}

// A continuous law's values as doubles, then stored as T.
template <class T, class Source>
void continuous(const StreamDraw& d, void* out, std::size_t at, std::size_t n, Source& source) {
    using Law = StreamDraw::Law;
    constexpr bool f64 = sizeof(T) == 8;
    const double a = d.a, b = d.b;
    switch (d.law) {
        case Law::unit:
            if constexpr (f64) {
                source.fill_units(static_cast<double*>(out) + at, n);
            } else {
                per_half<T>(out, at, n, source, [](std::uint32_t h) { return detail::unit_float(h); });
            }
            return;
        case Law::uniform: {
            if constexpr (f64) {
                double* values = static_cast<double*>(out) + at;
                source.fill_units(values, n);
                for (std::size_t i = 0; i < n; ++i) values[i] = a + b * values[i];
            } else {
                per_word<T>(out, at, n, source, [a, b](std::uint64_t w) { return a + b * stream_unit(w); });
            }
            return;
        }
        case Law::normal: {
            const detail::Ziggurat& z = detail::normal_ziggurat();
            if (d.standard) {
                per_word<T>(out, at, n, source, [&](std::uint64_t w) { return detail::ziggurat_normal(z, w, source); });
            } else {
                per_word<T>(out, at, n, source,
                            [&](std::uint64_t w) { return a + b * detail::ziggurat_normal(z, w, source); });
            }
            return;
        }
        case Law::exponential: {
            const detail::Ziggurat& z = detail::exponential_ziggurat();
            if (d.standard) {
                per_word<T>(out, at, n, source,
                            [&](std::uint64_t w) { return detail::ziggurat_exponential(z, w, source); });
            } else {
                per_word<T>(out, at, n, source,
                            [&](std::uint64_t w) { return b * detail::ziggurat_exponential(z, w, source); });
            }
            return;
        }
        default:
            return continuous_law<T>(d, out, at, n, source);
    }
}

// The counts, as int64 (stored as its bits).
template <class Source>
void counts(const StreamDraw& d, void* out, std::size_t at, std::size_t n, Source& source) {
    using Law = StreamDraw::Law;
    auto fill = [&](auto value) { per_word<std::uint64_t>(out, at, n, source, value); };
    auto constant = [&](std::int64_t value) {
        std::fill_n(static_cast<std::uint64_t*>(out) + at, n, static_cast<std::uint64_t>(value));
    };
    switch (d.law) {
        case Law::poisson: {
            const double lam = d.a;
            if (lam == 0.0) return constant(0);
            if (lam < detail::SMALL_MEAN) {
                const auto ratio = [lam](double k) { return lam / (k + 1.0); };
                const double p0 = std::exp(-lam);
                if (n < detail::TABLE_MIN_VALUES)
                    return fill(
                        [&](std::uint64_t w) { return detail::walk_inversion(p0, ratio, HUGE_VAL, w, source); });
                const detail::InversionTable table(p0, ratio, HUGE_VAL);
                return fill([&](std::uint64_t w) { return table(w, source); });
            }
            const detail::PtrsLaw ptrs(lam);
            return fill([&](std::uint64_t w) { return detail::to_count(ptrs(w, source)); });
        }
        case Law::binomial: {
            const std::int64_t trials = d.trials;
            const double p = d.a, nd = static_cast<double>(trials);
            if (trials == 0 || p == 0.0) return constant(0);
            if (p == 1.0) return constant(trials);
            // Drawn for the smaller of p and 1 - p, and mirrored for p > 1/2.
            const bool mirror = p > 0.5;
            const double q = mirror ? 1.0 - p : p;
            const std::int64_t flip = mirror ? -1 : 1, shift = mirror ? trials : 0;
            if (nd * q < detail::SMALL_MEAN) {
                const double odds = q / (1.0 - q);
                const auto ratio = [nd, odds](double k) { return (nd - k) / (k + 1.0) * odds; };
                const double p0 = std::exp(nd * std::log1p(-q));
                if (n < detail::TABLE_MIN_VALUES) {
                    return fill([&](std::uint64_t w) {
                        return shift + flip * detail::walk_inversion(p0, ratio, nd, w, source);
                    });
                }
                const detail::InversionTable table(p0, ratio, nd);
                return fill([&](std::uint64_t w) { return shift + flip * table(w, source); });
            }
            const detail::BtrdLaw btrd(nd, q);
            return fill([&](std::uint64_t w) { return shift + flip * static_cast<std::int64_t>(btrd(w, source)); });
        }
        case Law::hypergeometric: {
            const detail::HypergeometricLaw law(d.a, d.b, d.c, n);
            return fill([&](std::uint64_t w) { return law(w, source); });
        }
        case Law::geometric: {
            // ceil(E / -ln(1 - p)): P(X > k) = (1 - p)^k; 1 at least (E may be 0, and p 1).
            const double rate = -std::log1p(-d.a);
            const detail::Ziggurat& exponential = detail::exponential_ziggurat();
            return fill([&](std::uint64_t w) {
                const double k = std::ceil(detail::ziggurat_exponential(exponential, w, source) / rate);
                return k < 1.0 ? std::int64_t{1} : detail::to_count(k);
            });
        }
        case Law::zipf: {
            const detail::ZipfLaw zipf(d.a);
            return fill([&](std::uint64_t w) { return zipf(w, source); });
        }
        case Law::logseries: {
            const detail::LogseriesLaw logseries(d.a);
            return fill([&](std::uint64_t w) { return logseries(w, source); });
        }
        case Law::negative_binomial: {
            const double p = d.b;
            if (p == 1.0) return constant(0);
            const detail::GammaLaw gamma(d.a);
            const double scale = (1.0 - p) / p;
            return fill([&](std::uint64_t w) {
                const double lam = scale * gamma(w, source);
                return detail::to_count(detail::poisson_of_mean(lam, source.next(), source));
            });
        }
        default:
            break;
    }
    throw std::logic_error("not a count law of the stream");
}

bool is_count(StreamDraw::Law law) {
    using Law = StreamDraw::Law;
    return law == Law::poisson || law == Law::binomial || law == Law::geometric || law == Law::negative_binomial ||
           law == Law::zipf || law == Law::logseries || law == Law::hypergeometric;
}

template <class Source>
void draw_stretch(const StreamDraw& d, void* out, std::size_t at, std::size_t n, Source& source) {
    using Element = StreamDraw::Element;
    if (d.law == StreamDraw::Law::bounded) {
        switch (d.element) {
            case Element::u64:
                return bounded<std::uint64_t>(d, out, at, n, source);
            case Element::u32:
                return bounded<std::uint32_t>(d, out, at, n, source);
            case Element::u16:
                return bounded<std::uint16_t>(d, out, at, n, source);
            case Element::u8:
                return bounded<std::uint8_t>(d, out, at, n, source);
            default:
                throw std::logic_error("bounded draws fill integers");
        }
    }
    if (is_count(d.law)) {
        if (d.element != Element::u64) throw std::logic_error("counts fill 64-bit integers");
        return counts(d, out, at, n, source);
    }
    switch (d.element) {
        case Element::f64:
            return continuous<double>(d, out, at, n, source);
        case Element::f32:
            return continuous<float>(d, out, at, n, source);
        default:
            throw std::logic_error("continuous draws fill floating-point values");
    }
}

}  // namespace

void draw_fresh_stream(const StreamDraw& draw, void* out, std::size_t count, bool interruptible) {
    if (count == 0) return;
    if (count >= MAX_VALUES) throw std::length_error("too many values for one stream draw");
    with_fresh_stream_key([&](const StreamKey& key, std::uint64_t tau) {
        split_fill(count, THREADED_FILL_MIN_WORDS / 2, interruptible, true, [&](std::size_t at, std::size_t n) {
            const std::uint64_t first = std::uint64_t{at / 64} << STRETCH_BITS;
            StreamCursor source(key, tau, first, first + (std::uint64_t{1} << STRETCH_BITS));
            draw_stretch(draw, out, at, n, source);
        });
    });
}

void draw_buffered(const StreamDraw& draw, void* out, std::size_t count, WordBuffer& words) {
    if (count == 0) return;
    if (count >= MAX_VALUES) throw std::length_error("too many values for one stream draw");
    BufferCursor source(words, (std::uint64_t{count} << 8) + (std::uint64_t{1} << 16));
    draw_stretch(draw, out, 0, count, source);
}

namespace {

// The first `steps` steps of Fisher and Yates over the n items at base, as one range on
// the calling thread, which split_fill polls between strides.
void shuffle_first_steps(void* base, std::size_t n, std::size_t item_size, std::size_t steps, bool interruptible,
                         StreamCursor& source) {
    if (steps == 0) return;
    split_fill(steps, steps, interruptible, true, [&](std::size_t at, std::size_t count) {
        detail::shuffle_steps(static_cast<unsigned char*>(base), n, item_size, at, count, source);
    });
}

}  // namespace

void shuffle_fresh_stream(void* base, std::size_t n, std::size_t item_size, bool interruptible) {
    if (n < 2 || item_size == 0) return;
    with_fresh_stream_key([&](const StreamKey& key, std::uint64_t tau) {
        StreamCursor source(key, tau, 0, ~std::uint64_t{0});
        shuffle_first_steps(base, n, item_size, n - 1, interruptible, source);
    });
}

namespace {

// j uniform in [0, span), from half a word for spans up to 2^24, else a whole word:
// Lemire's method divides for its threshold once in 2^32 / span draws of half a word
// (a 64-bit division, some 40-90 cycles), a quarter of them for a span of 10^9, and
// all but never from a whole word, which costs under a nanosecond more.
template <class Source>
std::uint64_t below(std::uint64_t span, Source& source) {
    return span <= (std::uint64_t{1} << 24) ? detail::below_half(span, source) : detail::below_word(span, source);
}

}  // namespace

void multinomial_fresh_stream(std::int64_t* out, std::size_t vectors, std::int64_t trials, const double* p,
                              std::size_t d, bool interruptible) {
    if (vectors == 0 || d == 0) return;
    if (vectors >= MAX_VALUES / d) throw std::length_error("too many values for one stream draw");
    // Component j's probability given the ones before it, as NumPy divides it; rounding
    // can take it past 1 (or to NaN once nothing is left), which counts as 1 (or 0).
    std::vector<double> given;
    double left = 1.0;
    for (std::size_t j = 0; j + 1 < d; ++j) {
        const double q = p[j] / left;
        given.push_back(q >= 1.0 ? 1.0 : (q > 0.0 ? q : 0.0));
        left -= p[j];
    }
    // Each component keeps its walks' setups for every count of trials while they are
    // few, and BTRD's in a power of two of slots that spans four deviations of the
    // counts it meets, at most MULTINOMIAL_KEPT_SETUPS of each for all components of a
    // range. Where the counts spread wider, most lookups would miss, each a cache miss
    // dearer than the setup: that component makes its setup at each draw.
    constexpr std::int64_t MULTINOMIAL_KEPT_SETUPS = std::int64_t{1} << 14;
    const auto components = static_cast<std::int64_t>(d - 1);
    const std::int64_t kept = components == 0 || trials >= MULTINOMIAL_KEPT_SETUPS / components ? -1 : trials;
    std::vector<std::size_t> slots;
    double before = 0.0;  // the probability of the components before
    for (std::size_t j = 0; j + 1 < d; ++j) {
        const double spread = 4.0 * std::sqrt(static_cast<double>(trials) * before * (1.0 - before)) + 1.0;
        std::size_t s = 1;
        while (static_cast<double>(s) < spread &&
               static_cast<std::int64_t>(2 * s) <= MULTINOMIAL_KEPT_SETUPS / components)
            s *= 2;
        slots.push_back(static_cast<double>(s) < spread ? 0 : s);
        before = std::min(1.0, std::max(0.0, before + p[j]));
    }
    with_fresh_stream_key([&](const StreamKey& key, std::uint64_t tau) {
        split_fill(vectors, THREADED_FILL_MIN_WORDS / 2, interruptible, true, [&](std::size_t at, std::size_t n) {
            const std::uint64_t first = std::uint64_t{at / 64} << STRETCH_BITS;
            StreamCursor source(key, tau, first, first + (std::uint64_t{1} << STRETCH_BITS));
            std::vector<detail::VaryingBinomial> binomials;
            for (std::size_t j = 0; j < given.size(); ++j) binomials.emplace_back(given[j], kept, slots[j]);
            for (std::int64_t* row = out + at * d; n-- > 0; row += d) {
                std::int64_t rest = trials;
                for (std::size_t j = 0; j + 1 < d && rest > 0; ++j) {
                    row[j] = binomials[j](rest, source.next(), source);
                    rest -= row[j];
                }
                if (rest > 0) row[d - 1] = rest;
            }
        });
    });
}

void multivariate_hypergeometric_fresh_stream(std::int64_t* out, std::size_t vectors, const std::int64_t* colors,
                                              std::size_t d, std::int64_t sample, bool interruptible) {
    if (vectors == 0 || d == 0) return;
    if (vectors >= MAX_VALUES / d) throw std::length_error("too many values for one stream draw");
    std::uint64_t total = 0;
    for (std::size_t j = 0; j < d; ++j) total += static_cast<std::uint64_t>(colors[j]);
    const auto wanted = static_cast<std::uint64_t>(sample);
    if (wanted > total) throw std::invalid_argument("a sample larger than its population");
    if (d == 1) {
        std::fill_n(out, vectors, sample);
        return;
    }
    // The smaller of the sample and the items it leaves out is drawn (and then taken
    // from colors): m of them.
    const bool complement = wanted > total - wanted;
    const std::uint64_t m = complement ? total - wanted : wanted;
    const bool marginals = multivariate_hypergeometric_by_marginals(d, m);
    // For the urn: item r of those left is of the first colour j whose running count
    // passes r, the running counts compared and lowered all at once (no branch on j).
    std::vector<std::int64_t> running(d);
    std::partial_sum(colors, colors + d, running.begin());
    with_fresh_stream_key([&](const StreamKey& key, std::uint64_t tau) {
        split_fill(vectors, THREADED_FILL_MIN_WORDS / 2, interruptible, true, [&](std::size_t at, std::size_t n) {
            const std::uint64_t first = std::uint64_t{at / 64} << STRETCH_BITS;
            StreamCursor source(key, tau, first, first + (std::uint64_t{1} << STRETCH_BITS));
            // Locals, which the stores to the counts cannot alias (as the captures could).
            const std::size_t colours = d;
            const std::uint64_t items = total, steps = m;
            std::vector<std::int64_t> passed(colours), drawn(colours);
            // For the marginals: the law of colour j's count for each count of the sample
            // left, made when first wanted.
            std::vector<std::optional<detail::HypergeometricLaw>> laws(marginals ? (colours - 1) * (steps + 1) : 0);
            for (std::int64_t* row = out + at * colours; n-- > 0; row += colours) {
                std::fill(drawn.begin(), drawn.end(), 0);
                if (marginals) {
                    // As NumPy's marginals: colour j's count of the sample left among the
                    // items of colour j and those after it; the last colour the rest.
                    auto left = static_cast<std::int64_t>(steps);
                    double after = static_cast<double>(items);
                    for (std::size_t j = 0; j + 1 < colours && left > 0; ++j) {
                        after -= static_cast<double>(colors[j]);
                        auto& law = laws[j * (steps + 1) + static_cast<std::size_t>(left)];
                        if (!law)
                            law.emplace(static_cast<double>(colors[j]), after, static_cast<double>(left), SIZE_MAX);
                        drawn[j] = (*law)(source.next(), source);
                        left -= drawn[j];
                    }
                    drawn[colours - 1] += left;
                } else {
                    std::copy(running.begin(), running.end(), passed.begin());
                    for (std::uint64_t t = 0; t < steps; ++t) {
                        const auto r = static_cast<std::int64_t>(below(items - t, source));
                        std::size_t j = 0;
                        for (std::size_t k = 0; k < colours; ++k) j += static_cast<std::size_t>(passed[k] <= r);
                        for (std::size_t k = j; k < colours; ++k) --passed[k];
                        ++drawn[j];
                    }
                }
                for (std::size_t j = 0; j < colours; ++j) row[j] = complement ? colors[j] - drawn[j] : drawn[j];
            }
        });
    });
}

void shuffle_buffered(void* base, std::size_t n, std::size_t item_size, WordBuffer& words) {
    if (n < 2 || item_size == 0) return;
    if (n >= MAX_VALUES) throw std::length_error("too many items for one buffered shuffle");
    // Every partner first: a refill the buffer cannot make hands out fillers (its failure
    // hook reports it), and then no item moves.
    constexpr std::size_t ON_STACK = 1024;
    std::uint64_t held[ON_STACK];
    std::vector<std::uint64_t> more(n - 1 > ON_STACK ? n - 1 : 0);
    std::uint64_t* partners = n - 1 > ON_STACK ? more.data() : held;
    BufferCursor source(words, (std::uint64_t{n} << 8) + (std::uint64_t{1} << 16));
    const std::uint64_t refusals = words.refusals();
    for (std::size_t k = 0; k + 1 < n; ++k) partners[k] = below(n - k, source);
    if (words.refusals() != refusals) return;
    auto* items = static_cast<unsigned char*>(base);
    for (std::size_t k = 0; k + 1 < n; ++k) detail::swap_items(items, n - 1 - k, partners[k], item_size);
}

namespace {

// Floyd's method: for j = n - k .. n - 1, t uniform in [0, j] joins the set, or j does
// when t is in it already; each k-set comes out equally likely. The set is open
// addressing on a power of two of at least 2k slots (at most half full), of 32-bit
// values where n allows (half the memory: a large set stays in more of the caches).
// Past the caches an insert waits for memory: the t of a block are drawn first and
// their slots fetched ahead, so the block's misses overlap.
template <class Value, class Source>
void floyd_sample_of(std::int64_t* out, std::uint64_t n, std::size_t k, bool interruptible, Source& source) {
    std::size_t slots = 1;
    while (slots < 2 * k) slots <<= 1;
    const Value EMPTY = static_cast<Value>(~std::uint64_t{0});  // never a value: n - 1 is below it
    std::vector<Value> set(slots, EMPTY);
    const std::size_t mask = slots - 1;
    const auto slot = [mask](std::uint64_t v) {
        return static_cast<std::size_t>(v * 0x9E3779B97F4A7C15u >> 20) & mask;
    };
    const auto insert = [&](std::uint64_t v) {
        std::size_t at = slot(v);
        while (set[at] != EMPTY) {
            if (set[at] == static_cast<Value>(v)) return false;
            at = (at + 1) & mask;
        }
        set[at] = static_cast<Value>(v);
        return true;
    };
    constexpr std::size_t BLOCK = 16;
    split_fill(k, k, interruptible, true, [&](std::size_t at, std::size_t count) {
        std::uint64_t t[BLOCK];
        for (std::size_t block = at; block < at + count; block += BLOCK) {
            const std::size_t m = std::min(BLOCK, at + count - block);
            for (std::size_t b = 0; b < m; ++b) {
                t[b] = below(n - k + block + b + 1, source);
                __builtin_prefetch(&set[slot(t[b])], 1);
            }
            for (std::size_t b = 0; b < m; ++b) {
                const std::uint64_t j = n - k + block + b;
                out[block + b] = static_cast<std::int64_t>(insert(t[b]) ? t[b] : (insert(j), j));
            }
        }
    });
}

template <class Source>
void floyd_sample(std::int64_t* out, std::uint64_t n, std::size_t k, bool interruptible, Source& source) {
    if (n <= 0xffffffffu) return floyd_sample_of<std::uint32_t>(out, n, k, interruptible, source);
    floyd_sample_of<std::uint64_t>(out, n, k, interruptible, source);
}

}  // namespace

void sample_fresh_stream(std::int64_t* out, std::uint64_t n, std::size_t k, bool ordered, bool interruptible) {
    if (k == 0) return;
    if (k > n) throw std::invalid_argument("a sample without replacement of more than the population");
    const bool tail = n / SAMPLE_TAIL_FACTOR <= k;
    std::vector<std::int64_t> all(tail ? static_cast<std::size_t>(n) : 0);
    with_fresh_stream_key([&](const StreamKey& key, std::uint64_t tau) {
        StreamCursor source(key, tau, 0, ~std::uint64_t{0});
        if (tail) {
            // After step s of Fisher and Yates, item n - 1 - s is final: the last k steps
            // leave a uniformly random ordered sample in the last k items.
            for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int64_t>(i);
            shuffle_first_steps(all.data(), all.size(), sizeof(std::int64_t), k < n ? k : k - 1, interruptible, source);
            std::memcpy(out, all.data() + (all.size() - k), k * sizeof *out);
            return;
        }
        floyd_sample(out, n, k, interruptible, source);
        if (ordered) shuffle_first_steps(out, k, sizeof *out, k - 1, interruptible, source);
    });
}

}  // namespace ostrel
