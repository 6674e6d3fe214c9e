// The word buffer behind the NumPy and standard-library bridges: exact values
// of each draw on fixed words, refills, and what a forked child drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "ostrel/stream/stream_draws.hpp"
#include "ostrel/stream/word_buffer.hpp"

namespace ostrel {

struct WordBufferTestAccess {
    // The next words handed out are exactly w0, w1, ...; then the buffer refills.
    static void set_words(WordBuffer& b, std::initializer_list<std::uint64_t> words) {
        delete[] b.m_words;
        b.m_words = new std::uint64_t[words.size()];
        b.m_size = b.m_end = words.size();
        b.m_pos = 0;
        std::size_t i = 0;
        for (const std::uint64_t w : words) b.m_words[i++] = w;
    }
    static std::size_t pos(const WordBuffer& b) { return b.m_pos; }
    static bool empty(const WordBuffer& b) { return b.m_pos == b.m_end; }
    static std::size_t size(const WordBuffer& b) { return b.m_size; }
};

}  // namespace ostrel

using ostrel::WordBuffer;
using TA = ostrel::WordBufferTestAccess;

TEST(WordBuffer, Uint32HandsOutBothHalvesLowFirst) {
    WordBuffer b;
    TA::set_words(b, {0x1111111122222222ULL, 0x3333333344444444ULL});
    EXPECT_EQ(b.next_uint32(), 0x22222222U);
    EXPECT_EQ(b.next_uint32(), 0x11111111U);
    EXPECT_EQ(b.next_uint32(), 0x44444444U);
    EXPECT_EQ(b.next_uint32(), 0x33333333U);
    EXPECT_TRUE(TA::empty(b));  // two words for four halves
}

TEST(WordBuffer, DoubleIsTheTop53BitsBelowOne) {
    WordBuffer b;
    TA::set_words(b, {~0ULL, 0ULL, 1ULL << 63, 0x7FFULL});
    EXPECT_EQ(b.next_double(), 1.0 - 0x1.0p-53);  // never 1.0
    EXPECT_EQ(b.next_double(), 0.0);
    EXPECT_EQ(b.next_double(), 0.5);
    EXPECT_EQ(b.next_double(), 0.0);  // the low 11 bits are dropped
}

TEST(WordBuffer, RefillsWithFreshWordsWhenUsedUp) {
    WordBuffer b;
    TA::set_words(b, {42});
    EXPECT_EQ(b.next_uint64(), 42U);
    EXPECT_TRUE(TA::empty(b));
    std::set<std::uint64_t> seen;
    for (std::size_t i = 0; i < 3 * WordBuffer::CAPACITY; ++i) seen.insert(b.next_uint64());
    EXPECT_EQ(seen.size(), 3 * WordBuffer::CAPACITY);  // a repeat among 49152 words: p < 2^-33
}

TEST(WordBuffer, AForkedChildDropsBufferedWordsAndAPendingHalf) {
    WordBuffer b;
    TA::set_words(b, {0xAAAAAAAABBBBBBBBULL, 7, 8});
    EXPECT_EQ(b.next_uint32(), 0xBBBBBBBBU);  // the high half now waits
    ++ostrel::detail::g_fork_generation;      // what the child handler does
    const std::uint32_t half = b.next_uint32();
    EXPECT_NE(half, 0xAAAAAAAAU);  // a fresh word's low half equals it with p = 2^-32
    EXPECT_EQ(TA::pos(b), 1U);     // 7 and 8 were dropped: a refill happened
}

TEST(WordBuffer, GrowsFromASmallFirstRefillToItsCapacity) {
    WordBuffer b;
    EXPECT_EQ(TA::size(b), 0U);  // nothing allocated until the first draw
    b.next_uint64();
    EXPECT_EQ(TA::size(b), WordBuffer::FIRST_REFILL);
    std::size_t refills = 1;
    for (std::size_t size = WordBuffer::FIRST_REFILL; size < WordBuffer::CAPACITY; size *= 2, ++refills) {
        while (!TA::empty(b)) b.next_uint64();
        b.next_uint64();
        ASSERT_EQ(TA::size(b), std::min(2 * size, WordBuffer::CAPACITY)) << refills;
    }
    while (!TA::empty(b)) b.next_uint64();
    b.next_uint64();
    EXPECT_EQ(TA::size(b), WordBuffer::CAPACITY);  // and stays there
}

// A small draw takes the words the buffer hands out next, as NumPy's own loop would,
// and no others: unit doubles one a word, floats one a half, low half first.
TEST(WordBuffer, BufferedDrawsTakeTheWordsHandedOutNext) {
    WordBuffer b;
    TA::set_words(b, {~0ULL, 1ULL << 63, 0x0000010080000000ULL, 7, 8});
    ostrel::StreamDraw unit;
    double doubles[2];
    ostrel::draw_buffered(unit, doubles, 2, b);
    EXPECT_EQ(doubles[0], 1.0 - 0x1.0p-53);
    EXPECT_EQ(doubles[1], 0.5);
    unit.element = ostrel::StreamDraw::Element::f32;
    float floats[2];
    ostrel::draw_buffered(unit, floats, 2, b);
    EXPECT_EQ(floats[0], 0.5f);        // 0x80000000's top 24 bits
    EXPECT_EQ(floats[1], 0x1.0p-24f);  // 0x00000100's
    EXPECT_EQ(b.next_uint64(), 7U);
    ostrel::draw_buffered(unit, floats, 0, b);  // nothing asked, nothing taken
    EXPECT_EQ(b.next_uint64(), 8U);
}

// A law's further words (here gamma's uniform after its normal) are read in place from
// the buffer, which then hands out the word after the last one read, as a word-by-word
// draw would leave it: a run neither repeats a word nor skips one.
TEST(WordBuffer, BufferedDrawsReadInPlaceLeaveTheBufferAfterTheirLastWord) {
    WordBuffer b;
    // Word 128: layer 128 at its point 0, the normal 0; word 0: the uniform 0, inside the squeeze.
    TA::set_words(b, {128, 128, 0, 0, 42, 43});
    ostrel::StreamDraw gamma;
    gamma.law = ostrel::StreamDraw::Law::gamma;
    gamma.a = 2.0;
    double values[2];
    ostrel::draw_buffered(gamma, values, 2, b);  // the first words of both, then their uniforms
    EXPECT_EQ(values[0], 2.0 - 1.0 / 3.0);       // d (1 + c 0)^3
    EXPECT_EQ(values[1], 2.0 - 1.0 / 3.0);
    EXPECT_EQ(b.next_uint64(), 42U);
    EXPECT_EQ(b.next_uint64(), 43U);
}

// A law whose rejections never accept (a NaN shape: the caller's checks keep it out)
// runs out of a buffered draw's words rather than spinning on without end.
TEST(WordBuffer, ABufferedDrawsWordsAreBounded) {
    WordBuffer b;
    ostrel::StreamDraw gamma;
    gamma.law = ostrel::StreamDraw::Law::gamma;
    gamma.a = std::nan("");
    double value;
    EXPECT_THROW(ostrel::draw_buffered(gamma, &value, 1, b), std::runtime_error);
}
