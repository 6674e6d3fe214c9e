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

    std::vector<float> floats(n + 1, -1.0f);
    draw.element = StreamDraw::Element::f32;
    draw.law = StreamDraw::Law::normal;
    draw_fresh_stream(draw, floats.data(), n, false);
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(floats[i]) && floats[i] != -1.0f) << i;
    EXPECT_EQ(floats[n], -1.0f);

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

}  // namespace
}  // namespace ostrel
