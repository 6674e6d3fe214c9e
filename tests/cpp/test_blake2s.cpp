// BLAKE2s against RFC 7693 and reference digests, streaming at every chunk size,
// and every word-hash kernel against the scalar reference.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_params.hpp"
#include "ostrel/base/cpu.hpp"
#include "ostrel/core/ostrel_core.hpp"
#include "ostrel/hash/blake2s.hpp"
#include "ostrel/hash/word_hash.hpp"

using namespace ostrel;

namespace {
// Tests the BLAKE2s code at two levels: the general hash, in one call and in pieces, against fixed
// digests, and the 64-bit word hash against that general hash. Each word kernel is then held to
// the scalar word hash, for hashing given words and for filling batches from an index. Kernels are
// test parameters by table index, and those the CPU cannot run are skipped. Inputs come from fixed
// formulas, so a failure repeats exactly.
std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The bytes start 3, 10, 17 and repeat only after 251, which is no multiple of the 64-byte block,
// so neighbouring blocks differ and a swapped or repeated block changes the digest.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    return m;
}

struct Digest {
    std::size_t len;
    const char* hex;
};

// BLAKE2s-256 of pattern(len), computed once with an independent implementation.
const Digest DIGESTS[] = {
    {0, "69217a3079908094e11121d042354a7c1f55b6482ca1a51e1b250dfd1ed0eef9"},
    {1, "a28ac19d6bcbe2cd1d7de183485768d598e996b07889b9b11f418cb1b4a4fb0d"},
    {3, "ca943acca89a34cf4040cf8ea24147dd94ea62a49de8ef9a88af5272339927b3"},
    {55, "839414d6a3178202ed9c8384fa2a4b72bb2a8567a23841318345c55842c5e2ef"},
    {63, "0437522bc12fd98cc605c1b2cc63a5bbde63de77adcef8795b94b0012d5069bd"},
    {64, "f702c57f6c760be51ef340442aeca75d4f564703fc3ab07d1d4f68ac9bcc95fb"},
    {65, "5bb54d2022e10d06d83d35bc365d8c1972ad38b80a76d1c790871afd85fffd7e"},
    {127, "6a0b500d9bd045ef368cb6dd65e4de4dc5bcb75f4f0dcc6e0384e6df90cce1bb"},
    {128, "6f7d8f95de6c4e088d588b7091cfb6438f47e7c5f40c62f8264f8d873ea9cb80"},
    {129, "6cb140d40f925727b9c8c1ce5bbacc9fd3d8012aa52f265dc202ba2aea161485"},
    {200, "a60cdd8e6649debabf919cc43a4a3302999cff452cb29fd596917d5db7e4f9d8"},
    {1000, "d3e9062f2fe816b3125a7345d293a34439e4bdfaeb7e39dba83d66230cae5f0b"},
};

class Blake2sDigest : public ::testing::TestWithParam<Digest> {};
}  // namespace

TEST(Blake2s, Rfc7693AbcVector) {
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    std::uint8_t out[32];
    blake2s_hash(abc, 3, out, 32);
    EXPECT_EQ(hex(out, 32), "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982");
}

TEST(Blake2s, WordHashKnownValues) {
    EXPECT_EQ(blake2s_64(0), 0x19026D5AD1DECAA7ULL);
    EXPECT_EQ(blake2s_64(1), 0xC08C004AEDA8957EULL);
}

TEST(Blake2s, InitParameterBlock) {
    blake2s_state S;
    blake2s_init(&S, 8);
    // The first state word is the initial value 0x6A09E667 XORed with the parameter word
    // 0x01010008: digest length 8, no key, fanout 1 and depth 1.
    EXPECT_EQ(S.h[0], 0x6B08E66FU);
    EXPECT_EQ(S.outlen, 8U);
}

TEST_P(Blake2sDigest, OneShotMatchesReference) {
    const auto msg = pattern(GetParam().len);
    std::uint8_t out[32];
    blake2s_hash(msg.data(), msg.size(), out, 32);
    EXPECT_EQ(hex(out, 32), GetParam().hex);
}

TEST_P(Blake2sDigest, StreamingAtEveryChunkSizeMatchesReference) {
    const auto msg = pattern(GetParam().len);
    // Steps from 1 to 65 bytes leave the internal buffer partly filled, exactly full and overrun
    // by one. The empty message makes no update call and goes straight to the final step.
    for (std::size_t step = 1; step <= BLAKE2S_BLOCKBYTES + 1; ++step) {
        blake2s_state S;
        blake2s_init(&S, 32);
        for (std::size_t off = 0; off < msg.size(); off += step)
            blake2s_update(&S, msg.data() + off, std::min(step, msg.size() - off));
        std::uint8_t out[32];
        blake2s_final(&S, out);
        ASSERT_EQ(hex(out, 32), GetParam().hex) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, Blake2sDigest, ::testing::ValuesIn(DIGESTS));

TEST(Blake2s, WordHashEqualsGeneralHashOfItsEightBytes) {
    std::uint64_t x = 0x0123456789ABCDEFULL;
    for (int i = 0; i < 2000; ++i) {
        std::uint8_t in[8];
        // Lowest byte first: 0x0123456789ABCDEF gives in[0] = 0xEF. The digest is read back below
        // in the same order, whatever the byte order of the machine.
        for (int b = 0; b < 8; ++b) in[b] = static_cast<std::uint8_t>(x >> (8 * b));
        std::uint8_t out[8];
        blake2s_hash(in, 8, out, 8);
        std::uint64_t expect = 0;
        for (int b = 7; b >= 0; --b) expect = (expect << 8) | out[b];
        ASSERT_EQ(blake2s_64(x), expect) << std::hex << x;
        // A linear congruential step; unsigned overflow wraps modulo 2^64, so the sequence is well
        // defined and the same on each run.
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    }
}

namespace {
class WordKernel : public ::testing::TestWithParam<std::size_t> {};

std::vector<std::uint64_t> inputs(std::size_t n) {
    std::vector<std::uint64_t> v(n);
    std::uint64_t x = 42;
    for (auto& w : v) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        w = x;
    }
    // The extreme words, all bits clear and all bits set, are placed first; the length checks keep
    // short inputs in bounds.
    if (n > 0) v[0] = 0;
    if (n > 1) v[1] = ~0ULL;
    return v;
}

}  // namespace

TEST_P(WordKernel, MatchesScalarReferenceAtEveryLength) {
    std::size_t count = 0;
    const HashKernel& k = hash_kernels(&count)[GetParam()];
    if (!k.supported()) GTEST_SKIP() << k.name << " is not supported by this CPU";
    std::vector<std::size_t> lengths;
    // Each length up to 100 is tried, so whole vector groups occur with many sizes of remainder.
    for (std::size_t n = 0; n <= 100; ++n) lengths.push_back(n);
    lengths.push_back(4099);
    for (std::size_t n : lengths) {
        const auto in = inputs(n);
        // One extra element holds a marker that must survive, which catches a kernel that stores a
        // whole vector over a shorter tail.
        std::vector<std::uint64_t> out(n + 1, 0xDEADBEEFULL);
        k.hash(in.data(), out.data(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], blake2s_64(in[i])) << k.name << " n=" << n << " i=" << i;
        ASSERT_EQ(out[n], 0xDEADBEEFULL) << k.name << " wrote past the end, n=" << n;
        // In place, as the batch pipeline uses it.
        auto inplace = in;
        k.hash(inplace.data(), inplace.data(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(inplace[i], out[i]);
    }
}

TEST_P(WordKernel, FillsABatchAtEveryLengthAndOffset) {
    std::size_t count = 0;
    const HashKernel& k = hash_kernels(&count)[GetParam()];
    if (!k.supported()) GTEST_SKIP() << k.name << " is not supported by this CPU";
    const std::uint64_t e = 0xF00DCAFE12345678ULL;
    const std::uint64_t t = 0x0000123456789ABCULL;
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    lengths.push_back(4099);
    // The last start makes the index wrap: it reaches the largest 64-bit value at i = 40 and
    // continues from 0 at i = 41.
    for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{5}, ~std::uint64_t{0} - 40}) {
        for (std::size_t n : lengths) {
            std::vector<std::uint64_t> words(n + 1, 0xDEADBEEFULL);
            std::vector<double> units(n + 1, -1.0);
            k.fill_words(e, t, first, words.data(), n);
            k.fill_units(e, t, first, units.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t index = first + i;
                // The input is rebuilt here one index at a time, so a kernel that steps several
                // indices at once must agree with the plain formula.
                const std::uint64_t input =
                    ((e ^ (index * GOLDEN_PRIME)) * GOLDEN_PRIME) ^ (t ^ (index * BATCH_TIME_MIX));
                ASSERT_EQ(words[i], blake2s_64(input)) << k.name << " first=" << first << " n=" << n << " i=" << i;
                // Exact equality: both fills must describe the same draws, with no difference in
                // rounding.
                ASSERT_EQ(units[i], word_to_unit(words[i])) << k.name << " n=" << n << " i=" << i;
            }
            ASSERT_EQ(words[n], 0xDEADBEEFULL) << k.name << " wrote past the end, n=" << n;
            ASSERT_EQ(units[n], -1.0) << k.name << " wrote past the end, n=" << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, WordKernel, ::testing::ValuesIn(all_kernels()), kernel_name);

// The integer conversion of the 256-bit kernels against the floating-point one: at
// every magnitude, exactly halfway between two doubles (ties to even, both ways), just
// either side of halfway, and at the top, where words round to 1.0.
TEST(WordKernel, UnitsInPlaceRoundLikeTheFloatingPointConversion) {
    // Doubles just below 2^64 are 0x800 apart. The word ending in FBFF rounds down to 2^64 - 2048,
    // while the one ending in FC00 is a tie and rounds up to 2^64, which becomes 1.0.
    std::vector<std::uint64_t> words = {0, 1, 2, 3, 0xFFFFFFFFFFFFFBFFULL, 0xFFFFFFFFFFFFFC00ULL, ~std::uint64_t{0}};
    std::uint64_t x = 12345;
    for (int i = 0; i < 2000; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        for (int shift = 0; shift < 64; shift += 7) {
            // With the top bit set, a double keeps the upper 53 bits and loses 11. Setting only
            // 0x400 among those 11 is exactly half a unit of the last kept bit.
            const std::uint64_t tie = ((x | (std::uint64_t{1} << 63)) & ~std::uint64_t{0x7FF}) | 0x400;
            // Flipping 0x800 changes the last kept bit from even to odd or back, so of the two
            // ties one rounds down and the other up. From a shift of 14 on, words have at most 50
            // bits and convert exactly.
            for (std::uint64_t w : {x, tie, tie - 1, tie + 1, tie ^ 0x800}) words.push_back(w >> shift);
        }
    }
    std::vector<double> units(words.size());
    // Copies the bit patterns into the double array, because the function reads words from the
    // storage it writes units to; assigning them would convert the values instead.
    std::memcpy(units.data(), words.data(), words.size() * sizeof words[0]);
    units_of_words_in_place(units.data(), units.size());
    for (std::size_t i = 0; i < words.size(); ++i) ASSERT_EQ(units[i], word_to_unit(words[i])) << words[i];
}

TEST(WordKernel, ActiveKernelIsTheOneChosenForThisCpu) {
    std::size_t count = 0;
    const HashKernel* ks = hash_kernels(&count);
    // Stops the test on an empty table, where count - 1 would wrap around.
    ASSERT_GE(count, 1U);
    EXPECT_STREQ(ks[count - 1].name, "scalar");
    // Repeats the selection with the same table and this CPU, then compares by name, so the test
    // holds on any machine.
    const std::size_t chosen = choose_kernel(
        ks, count, this_cpu(), 0, [](const HashKernel& k) { return k.supported(); },
        [](const HashKernel& k) { return k.vector_bits(); });
    EXPECT_STREQ(active_hash_kernel().name, ks[chosen].name);
}
