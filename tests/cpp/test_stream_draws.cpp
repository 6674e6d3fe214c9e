// Bulk values of the keyed stream: the conversions and algorithms on given words
// (exact values), the ziggurat tables against their densities, and fills of every
// element type on one thread and several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/core/batch_fill.hpp"
#include "ostrel/stream/stream_draws.hpp"

namespace ostrel {
namespace {

// Hands out the given words and halves, then fails the test (throwing, so that no
// rejection loop can go on for ever).
struct GivenWords {
    explicit GivenWords(std::vector<std::uint64_t> w = {}, std::vector<std::uint32_t> h = {})
        : words(std::move(w)), halves(std::move(h)) {}
    std::vector<std::uint64_t> words;
    std::size_t next_word = 0;
    std::vector<std::uint32_t> halves;
    std::size_t next_half_at = 0;
    std::uint64_t next() {
        if (next_word == words.size()) throw std::runtime_error("more words drawn than given");
        return words[next_word++];
    }
    std::uint32_t next_half() {
        if (next_half_at == halves.size()) throw std::runtime_error("more halves drawn than given");
        return halves[next_half_at++];
    }
};

std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

TEST(StreamDraws, UnitDoublesByBitsAreNumpysConversion) {
    std::vector<std::uint64_t> words = {0,
                                        ~std::uint64_t{0},
                                        std::uint64_t{1} << 11,
                                        (std::uint64_t{1} << 11) - 1,
                                        std::uint64_t{1} << 63,
                                        0x0123456789abcdefu};
    std::uint64_t seed = 7;
    for (int i = 0; i < 10000; ++i) words.push_back(splitmix(seed));
    for (std::uint64_t w : words) {
        EXPECT_EQ(stream_unit(w), static_cast<double>(w >> 11) / 9007199254740992.0) << w;
        EXPECT_EQ(detail::unit_double(w), stream_unit(w)) << w;
    }
    EXPECT_EQ(stream_unit(~std::uint64_t{0}), 1.0 - 0x1p-53);
    EXPECT_EQ(detail::unit_float(0xffffffffu), 1.0f - 0x1p-24f);
    EXPECT_EQ(detail::unit_float(0x80000000u), 0.5f);
}

struct ZigguratCase {
    const char* name;
    const detail::Ziggurat& (*table)();
    unsigned bits;
    double (*density)(double);
    double tail_mass;  // the mass of the density beyond r
};

class Ziggurats : public ::testing::TestWithParam<ZigguratCase> {};

TEST_P(Ziggurats, EveryLayerHasTheSameArea) {
    const ZigguratCase& c = GetParam();
    const detail::Ziggurat& z = c.table();
    const double scale = std::ldexp(1.0, static_cast<int>(c.bits));
    auto x = [&](int i) { return z.w[i] * scale; };  // layer i's right edge
    // The base strip: the rectangle under f(r) and the tail (v is known to 12 digits).
    const double v = z.r * c.density(z.r) + c.tail_mass;
    EXPECT_NEAR(x(0) * c.density(z.r), v, 1e-9 * v);
    EXPECT_GT(x(0), z.r);
    EXPECT_EQ(x(255), z.r);
    for (int i = 2; i < 256; ++i) EXPECT_NEAR(x(i) * (z.f[i - 1] - z.f[i]), v, 1e-10 * v) << i;
    // The top layer's area is what r and v must agree on: 255 layers of area v end at f = 1.
    EXPECT_NEAR(x(1) * (1.0 - z.f[1]), v, 1e-9 * v);
    for (int i = 1; i < 256; ++i) EXPECT_NEAR(z.f[i], c.density(x(i)), 1e-15) << i;
    for (int i = 2; i < 256; ++i) EXPECT_LT(x(i - 1), x(i)) << i;
    // Below k[i], a point of layer i lies under layer i - 1's edge, where f surely covers it.
    for (int i = 2; i < 256; ++i) EXPECT_LE(static_cast<double>(z.k[i]) * z.w[i], x(i - 1) * (1 + 1e-15)) << i;
    EXPECT_EQ(z.k[1], 0u);
}

INSTANTIATE_TEST_SUITE_P(
    StreamDraws, Ziggurats,
    ::testing::Values(ZigguratCase{"normal", &detail::normal_ziggurat, 52,
                                   [](double x) { return std::exp(-0.5 * x * x); },
                                   std::sqrt(M_PI / 2) * std::erfc(3.6541528853610088 / std::sqrt(2.0))},
                      ZigguratCase{"exponential", &detail::exponential_ziggurat, 56,
                                   [](double x) { return std::exp(-x); }, std::exp(-7.69711747013104972)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamDraws, ZigguratNormalValuesOfGivenWords) {
    const detail::Ziggurat& z = detail::normal_ziggurat();
    GivenWords none;
    // Layer 7, point 1000, positive then negative: the point times the layer's scale.
    EXPECT_EQ(detail::ziggurat_normal(z, (std::uint64_t{1000} << 12) | 7, none), 1000 * z.w[7]);
    EXPECT_EQ(detail::ziggurat_normal(z, (std::uint64_t{1000} << 12) | 0x100 | 7, none), -(1000 * z.w[7]));
    // The base layer past k[0]: the tail, r plus an exponential of rate r, from two more
    // words (kept, as 2 y > t^2 for these).
    const std::uint64_t beyond = (z.k[0] << 12) | 0x100;
    GivenWords tail({std::uint64_t{1} << 63, ~std::uint64_t{0}});
    const double t = -std::log1p(-0.5) / z.r;
    const double y = -std::log1p(-detail::unit_double(~std::uint64_t{0}));
    ASSERT_GT(y + y, t * t);
    EXPECT_EQ(detail::ziggurat_normal(z, beyond, tail), -(z.r + t));
    EXPECT_EQ(tail.next_word, 2u);
}

TEST(StreamDraws, ZigguratExponentialValuesOfGivenWords) {
    const detail::Ziggurat& z = detail::exponential_ziggurat();
    GivenWords none;
    EXPECT_EQ(detail::ziggurat_exponential(z, (std::uint64_t{12345} << 8) | 200, none), 12345 * z.w[200]);
    // The base layer past k[0]: r plus an exponential from one more word.
    GivenWords one({std::uint64_t{1} << 63});
    EXPECT_EQ(detail::ziggurat_exponential(z, z.k[0] << 8, one), z.r - std::log1p(-0.5));
}

TEST(StreamDraws, BoundedIntegersOfGivenWords) {
    GivenWords none;
    const std::uint32_t threshold10 = static_cast<std::uint32_t>(0u - 10u) % 10u;  // 2^32 mod 10 = 6
    ASSERT_EQ(threshold10, 6u);
    EXPECT_EQ(detail::bounded_half(0xffffffffu, 10, threshold10, none), 9u);
    EXPECT_EQ(detail::bounded_half(0x80000001u, 10, threshold10, none), 5u);
    // Half 0 gives a low product of 0 < 6: rejected, and the next half decides.
    GivenWords more({}, {0x40000000u});
    EXPECT_EQ(detail::bounded_half(0, 10, threshold10, more), 2u);
    EXPECT_EQ(more.next_half_at, 1u);

    const std::uint64_t span = (std::uint64_t{1} << 63) + 1, threshold = (0 - span) % span;
    EXPECT_EQ(detail::bounded_word(~std::uint64_t{0}, span, threshold, none), span - 1);
    // Word 0 is rejected (low product 0 < 2^63 - 1); 2^63 - 1 then gives a low product of 2^64 - 1.
    GivenWords again({(std::uint64_t{1} << 63) - 1});
    EXPECT_EQ(detail::bounded_word(0, span, threshold, again), (std::uint64_t{1} << 62) - 1);
}

// A word of K-bit pieces, the first the lowest.
std::uint64_t pack(const std::vector<unsigned>& pieces, unsigned k) {
    std::uint64_t word = 0;
    for (std::size_t j = 0; j < pieces.size(); ++j) word |= std::uint64_t{pieces[j]} << (k * j);
    return word;
}

TEST(StreamDraws, MaskedPiecesAreTakenLowestFirstAndWordByWord) {
    // Spans of 2^8 and 2^16 in their own widths: the elements of the words as they lie,
    // plus low modulo the width.
    const std::vector<std::uint64_t> bytes = {0x0706050403020100u, 0xffeeddccbbaa0908u};
    std::vector<std::uint8_t> out8(12, 0x55);
    detail::masked_pieces<std::uint8_t, 8>(out8.data(), 11, bytes.data(), 0);
    EXPECT_EQ(out8, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xaa, 0x55}));
    detail::masked_pieces<std::uint8_t, 8>(out8.data(), 11, bytes.data(), 250);
    EXPECT_EQ(out8, (std::vector<std::uint8_t>{250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 0xa4, 0x55}));
    const std::vector<std::uint64_t> shorts = {0x0004000300020001u, 0x0000000000008000u};
    std::vector<std::uint16_t> out16(6, 0x5555);
    detail::masked_pieces<std::uint16_t, 16>(out16.data(), 5, shorts.data(), 0xffff);
    EXPECT_EQ(out16, (std::vector<std::uint16_t>{0, 1, 2, 3, 0x7fff, 0x5555}));

    // One bit a value: bit j of word i / 64 is value i; low 0xff (int8 -1) wraps in each byte.
    const std::vector<std::uint64_t> bits = {(std::uint64_t{1} << 63) | (std::uint64_t{1} << 9) | 5, 0b110};
    std::vector<std::uint8_t> flags(68, 7);
    detail::masked_pieces<std::uint8_t, 1>(flags.data(), 67, bits.data(), 0);
    std::vector<std::uint8_t> expected(68, 0);
    for (std::size_t i : {0, 2, 9, 63, 65, 66}) expected[i] = 1;
    expected[67] = 7;
    EXPECT_EQ(flags, expected);
    detail::masked_pieces<std::uint8_t, 1>(flags.data(), 67, bits.data(), 0xff);
    for (std::size_t i = 0; i < 67; ++i) expected[i] = expected[i] != 0 ? 0 : 0xff;
    EXPECT_EQ(flags, expected);

    // Widths that do not divide 64: 21 pieces of 3 bits and 7 of 9 a word, the top bits
    // unused (set here, so that taking them shows).
    std::vector<unsigned> threes(21);
    for (unsigned j = 0; j < 21; ++j) threes[j] = (j * 5 + 1) % 8;
    const std::vector<std::uint64_t> words3 = {pack(threes, 3) | std::uint64_t{1} << 63, 6};
    std::vector<std::uint8_t> out3(23, 0x55);
    detail::masked_pieces<std::uint8_t, 3>(out3.data(), 22, words3.data(), 100);
    for (unsigned j = 0; j < 21; ++j) EXPECT_EQ(out3[j], 100 + threes[j]) << j;
    EXPECT_EQ(out3[21], 106);
    EXPECT_EQ(out3[22], 0x55);
    const std::vector<unsigned> nines = {511, 0, 1, 256, 300, 17, 5};
    const std::vector<std::uint64_t> words9 = {pack(nines, 9) | std::uint64_t{1} << 63, 0x1ff};
    std::vector<std::uint16_t> out9(9, 0x5555);
    detail::masked_pieces<std::uint16_t, 9>(out9.data(), 8, words9.data(), 1000);
    EXPECT_EQ(out9, (std::vector<std::uint16_t>{1511, 1000, 1001, 1256, 1300, 1017, 1005, 1511, 0x5555}));
}

TEST(StreamDraws, NarrowBoundedPiecesRejectIntoTheFollowingPieces) {
    // Span 129 on bytes: 2^8 mod 129 = 127 rejects a piece whose product's low byte is
    // below 127 (the even pieces under 128 here); a value is the product's high byte.
    const std::uint32_t threshold = 256 % 129;
    ASSERT_EQ(threshold, 127u);
    const std::vector<std::uint64_t> words = {
        pack({1, 0, 255, 0, 128, 2, 3, 0}, 8),     // values 0, 128, 64, 1: four rejected
        pack({5, 7, 9, 11, 13, 15, 17, 19}, 8),    // values 2 .. 9, none rejected
        pack({0, 2, 4, 6, 8, 10, 12, 14}, 8),      // every piece rejected
        pack({21, 23, 25, 27, 29, 31, 33, 35}, 8)  // 10, ...: the first completes the count
    };
    std::vector<std::uint8_t> out(14, 0x55);
    EXPECT_EQ((detail::bounded_pieces<std::uint8_t, 8>(out.data(), 13, words.data(), 4, 129, threshold, 0)), 13u);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 128, 64, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x55}));
    // Words that run out first: the values they gave (scratch after them, up to the count).
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_EQ((detail::bounded_pieces<std::uint8_t, 8>(out.data(), 13, words.data(), 1, 129, threshold, 200)), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4), (std::vector<std::uint8_t>{200, 72, 8, 201}));
    EXPECT_EQ(out[13], 0x55);
    // A count met within a word leaves its other pieces unused.
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_EQ((detail::bounded_pieces<std::uint8_t, 8>(out.data(), 2, words.data(), 4, 129, threshold, 0)), 2u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[2], 0x55);

    // Span 40000 on 16-bit pieces (2^16 mod 40000 = 25536), into int16 from -20000.
    const std::vector<std::uint64_t> wide = {pack({2, 0xffff, 0x8000, 1}, 16), pack({0, 0, 0xffff, 1}, 16)};
    std::vector<std::int16_t> values(4, 0x5555);
    EXPECT_EQ(
        (detail::bounded_pieces<std::uint16_t, 16>(reinterpret_cast<std::uint16_t*>(values.data()), 3, wide.data(), 2,
                                                   40000, 25536, static_cast<std::uint16_t>(-20000))),
        3u);
    EXPECT_EQ(values, (std::vector<std::int16_t>{19999, -20000, 19999, 0x5555}));
}

struct FillCase {
    std::size_t threads;
    std::size_t count;
};

class StreamDrawFills : public ::testing::TestWithParam<FillCase> {
protected:
    void SetUp() override { set_threads(GetParam().threads); }
    void TearDown() override { set_threads(1); }
};

TEST_P(StreamDrawFills, EveryElementTypeIsFilledWithinItsRange) {
    const std::size_t n = GetParam().count;
    StreamDraw draw;
    std::vector<double> doubles(n + 1, -1.0);
    draw_fresh_stream(draw, doubles.data(), n, false);
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(doubles[i] >= 0.0 && doubles[i] < 1.0) << i;
    EXPECT_EQ(doubles[n], -1.0);  // nothing past the end

    // NaN marks what is not written: a normal may well round to any finite float (-1.0f
    // about once in 5 10^7 values), never to NaN.
    std::vector<float> floats(n + 1, std::nanf(""));
    draw.element = StreamDraw::Element::f32;
    draw.law = StreamDraw::Law::normal;
    draw_fresh_stream(draw, floats.data(), n, false);
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(floats[i])) << i;
    EXPECT_TRUE(std::isnan(floats[n]));

    draw.law = StreamDraw::Law::bounded;
    draw.element = StreamDraw::Element::u16;
    draw.low = static_cast<std::uint64_t>(-300);  // int16 values in [-300, -291]
    draw.span_minus_1 = 9;
    std::vector<std::int16_t> shorts(n + 1, 1);
    draw_fresh_stream(draw, shorts.data(), n, false);
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(shorts[i] >= -300 && shorts[i] <= -291) << i;
    EXPECT_EQ(shorts[n], 1);

    draw.element = StreamDraw::Element::u8;
    draw.low = 42;
    draw.span_minus_1 = 0;
    std::vector<std::uint8_t> bytes(n + 1, 1);
    draw_fresh_stream(draw, bytes.data(), n, false);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bytes[i], 42) << i;
    EXPECT_EQ(bytes[n], 1);
}

// Narrow spans of each kind: masked (2^1, 2^3, 2^8, 2^9, 2^16) and by Lemire's multiply
// on pieces (129 and 255 on bytes, 40000 and 1000 on 16-bit pieces), some wrapping
// past the element's top. Every value lies in its range, none past the end, and from
// 40001 values on each of a span up to 256 shows (one is missing with probability
// below 256 (1 - 1/256)^40001 < 1e-60).
template <class T>
void expect_narrow_fill(std::size_t n, std::uint64_t low, std::uint64_t span) {
    StreamDraw draw;
    draw.law = StreamDraw::Law::bounded;
    draw.element = sizeof(T) == 1 ? StreamDraw::Element::u8 : StreamDraw::Element::u16;
    draw.low = low;
    draw.span_minus_1 = span - 1;
    std::vector<T> out(n + 1, 0x55);
    draw_fresh_stream(draw, out.data(), n, false);
    std::vector<std::size_t> seen(span, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto offset = static_cast<T>(out[i] - static_cast<T>(low));
        ASSERT_LT(offset, span) << i;
        ++seen[offset];
    }
    EXPECT_EQ(out[n], 0x55);
    if (n >= 40001 && span <= 256) {
        for (std::size_t v = 0; v < span; ++v) EXPECT_GT(seen[v], 0u) << v;
    }
}

TEST_P(StreamDrawFills, NarrowSpansFillWithinTheirRange) {
    const std::size_t n = GetParam().count;
    for (const auto& [low, span] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {0, 2}, {1, 2}, {250, 8}, {0, 256}, {static_cast<std::uint64_t>(-128), 256}, {0, 129}, {200, 255}}) {
        SCOPED_TRACE(::testing::Message() << "8 bits, low " << low << ", span " << span);
        expect_narrow_fill<std::uint8_t>(n, low, span);
    }
    for (const auto& [low, span] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {0, 2}, {65000, 512}, {0, 65536}, {static_cast<std::uint64_t>(-20000), 40000}, {65000, 1000}}) {
        SCOPED_TRACE(::testing::Message() << "16 bits, low " << low << ", span " << span);
        expect_narrow_fill<std::uint16_t>(n, low, span);
    }
}

INSTANTIATE_TEST_SUITE_P(StreamDraws, StreamDrawFills,
                         ::testing::Values(FillCase{1, 1}, FillCase{1, 3}, FillCase{1, 257}, FillCase{1, 40001},
                                           FillCase{2, 40001}, FillCase{3, 100003}));

TEST(StreamDraws, ACountNoStretchCanHoldIsRefusedBeforeAnyWrite) {
    EXPECT_THROW(draw_fresh_stream(StreamDraw{}, nullptr, std::size_t{1} << 44, false), std::length_error);
    draw_fresh_stream(StreamDraw{}, nullptr, 0, false);  // nothing to draw: nothing touched
}

TEST(StreamDraws, BoundsOfChangingSpansRejectOnlyBelowTheirThreshold) {
    // Span 3: 2^32 mod 3 = 1 (2^64 mod 3 = 1), so a piece 0 is rejected and the next taken.
    GivenWords halves({}, {0, 0x80000000u});
    EXPECT_EQ(detail::below_half(3, halves), 1u);
    EXPECT_EQ(halves.next_half_at, 2u);
    GivenWords words({0, std::uint64_t{1} << 63});
    EXPECT_EQ(detail::below_word(3, words), 1u);
    EXPECT_EQ(words.next_word, 2u);
    // Span 4 divides 2^32: nothing is rejected, not even a low part of 0.
    GivenWords exact({}, {0xc0000000u});
    EXPECT_EQ(detail::below_half(4, exact), 3u);
    // The largest span of halves, 2^32: the piece itself.
    GivenWords whole({}, {0x12345678u});
    EXPECT_EQ(detail::below_half(std::uint64_t{1} << 32, whole), 0x12345678u);
}

TEST(StreamDraws, ShuffleStepsAreFisherAndYatesFromTheLastItemDown) {
    // Items of 3 bytes "a".."d". Step 0 (item 3, span 4) keeps item 3 in place;
    // step 1 (item 2, span 3) rejects a piece 0, then exchanges items 2 and 1;
    // step 2 (item 1, span 2) exchanges items 1 and 0.
    std::vector<unsigned char> items = {'a', 'a', 'a', 'b', 'b', 'b', 'c', 'c', 'c', 'd', 'd', 'd'};
    GivenWords halves({}, {0xc0000000u, 0, 0x80000000u, 1});
    detail::shuffle_steps(items.data(), 4, 3, 0, 3, halves);
    EXPECT_EQ(std::string(items.begin(), items.end()), "cccaaabbbddd");
    EXPECT_EQ(halves.next_half_at, 4u);
    // Steps 1 and 2 alone, as a second range of the same shuffle takes them.
    std::vector<unsigned char> rest = {'a', 'a', 'a', 'b', 'b', 'b', 'c', 'c', 'c', 'd', 'd', 'd'};
    GivenWords later({}, {0x80000000u, 1});
    detail::shuffle_steps(rest.data(), 4, 3, 1, 2, later);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "cccaaabbbddd");
}

TEST(StreamDraws, FreshShufflesKeepEveryItemWhole) {
    // 40,001 items of 1, 8, 16 and 24 bytes, each carrying its index in every byte group:
    // after the shuffle, each index once and no item torn.
    for (const std::size_t size : {std::size_t{1}, std::size_t{8}, std::size_t{16}, std::size_t{24}}) {
        const std::size_t n = 40001;
        std::vector<std::uint8_t> items(n * size);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t b = 0; b < size; ++b) items[i * size + b] = static_cast<std::uint8_t>(i >> (8 * (b % 3)));
        const auto original = items;
        shuffle_fresh_stream(items.data(), n, size, false);
        std::vector<std::vector<std::uint8_t>> a, b;
        for (std::size_t i = 0; i < n; ++i) {
            a.emplace_back(original.begin() + i * size, original.begin() + (i + 1) * size);
            b.emplace_back(items.begin() + i * size, items.begin() + (i + 1) * size);
        }
        EXPECT_NE(a, b) << size;  // in order with probability 1 / 40001! at most
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << size;
    }
    shuffle_fresh_stream(nullptr, 0, 8, false);  // nothing to shuffle: nothing touched
    std::uint64_t one = 7;
    shuffle_fresh_stream(&one, 1, 8, false);
    EXPECT_EQ(one, 7u);
}

// Samples without replacement at the edges of both methods: the whole population
// (every step of the tail), one of one, none, one of 17, a sample Floyd's method draws
// with many repeats (n just above 16 k), spans across 2^24 (half words below, whole
// ones above), the largest population of 32-bit set entries and the smallest of 64-bit
// ones, one beyond 2^32 (whole words) and one of 2^62.
struct SampleCase {
    std::uint64_t n;
    std::size_t k;
};

class SampleEdges : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleEdges, GivesDistinctValuesBelowN) {
    const SampleCase c = GetParam();
    for (const bool ordered : {true, false}) {
        std::vector<std::int64_t> out(c.k + 1, -1);
        sample_fresh_stream(out.data(), c.n, c.k, ordered, false);
        EXPECT_EQ(out[c.k], -1) << "written past k";
        std::vector<std::int64_t> sorted(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.k));
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << c.n << " " << c.k;
        if (c.k != 0) {
            EXPECT_GE(sorted.front(), 0);
            EXPECT_LT(static_cast<std::uint64_t>(sorted.back()), c.n);
        }
        if (c.k == c.n) {
            for (std::size_t i = 0; i < c.k; ++i) EXPECT_EQ(sorted[i], static_cast<std::int64_t>(i));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stream, SampleEdges,
                         ::testing::Values(SampleCase{1000, 1000}, SampleCase{1, 1}, SampleCase{5, 0},
                                           SampleCase{17, 1}, SampleCase{17 * 4096, 4096},
                                           SampleCase{(std::uint64_t{1} << 24) + 100, 4096},
                                           SampleCase{0xffffffffu, 4096}, SampleCase{std::uint64_t{1} << 32, 4096},
                                           SampleCase{std::uint64_t{1} << 40, 3000},
                                           SampleCase{std::uint64_t{1} << 62, 5000}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             return "n" + std::to_string(info.param.n) + "_k" + std::to_string(info.param.k);
                         });

TEST(StreamSample, RefusesMoreThanThePopulation) {
    std::int64_t out[3];
    EXPECT_THROW(sample_fresh_stream(out, 2, 3, true, false), std::invalid_argument);
}

}  // namespace
}  // namespace ostrel
