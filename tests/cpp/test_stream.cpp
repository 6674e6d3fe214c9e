// The keyed stream: keyed BLAKE2s against published test vectors, the stream's
// blocks against values from Python's hashlib, every kernel against the plain
// reference at every length and across block-index boundaries, threaded fills,
// fresh fills and the word buffer's bulk path.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kernel_params.hpp"
#include "ostrel/core/batch_fill.hpp"
#include "ostrel/core/fresh.hpp"
#include "ostrel/core/word_buffer.hpp"
#include "ostrel/hash/blake2s.hpp"
#include "ostrel/hash/stream.hpp"
#include "ostrel/hash/word_hash.hpp"

using namespace ostrel;

namespace {

std::vector<std::uint8_t> key_0_to_31() {
    std::vector<std::uint8_t> key(32);
    for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i);
    return key;
}

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += {digits[p[i] >> 4], digits[p[i] & 15]};
    return s;
}

std::string keyed_digest(const std::vector<std::uint8_t>& message) {
    const auto key = key_0_to_31();
    blake2s_state S;
    blake2s_init_key(&S, 32, key.data(), key.size());
    blake2s_update(&S, message.data(), message.size());
    std::uint8_t out[32];
    blake2s_final(&S, out);
    return hex(out, 32);
}

// The reference words of blocks first .. first + count - 1.
std::vector<std::uint64_t> reference(const std::vector<std::uint8_t>& key, std::uint64_t tau, std::uint64_t first,
                                     std::size_t count) {
    std::vector<std::uint64_t> words(4 * count);
    for (std::size_t i = 0; i < count; ++i) stream_block_reference(key.data(), tau, first + i, &words[4 * i]);
    return words;
}

}  // namespace

TEST(KeyedBlake2s, PublishedTestVectors) {
    // BLAKE2s keyed known answers (key 00 01 .. 1f; message 00 01 .. of length 0 and 1).
    EXPECT_EQ(keyed_digest({}), "48a8997da407876b3d79c0d92325ad3b89cbb754d86ab71aee047ad345fd2c49");
    EXPECT_EQ(keyed_digest({0}), "40d15fee7c328830166ac3f918650f807e7e01e177258cdc0a39b11f598066f1");
}

TEST(KeyedBlake2s, StreamBlocksMatchHashlib) {
    // hashlib.blake2s(j.to_bytes(8, "little") + tau.to_bytes(8, "little"), key=bytes(range(32)),
    // digest_size=32), read as four little-endian words, for tau = 0x0123456789ABCDEF.
    const std::uint64_t tau = 0x0123456789ABCDEFULL;
    const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> known = {
        {0, {0x9a49cf4691ce4d2aULL, 0x30c4cb8f4d45334fULL, 0x5d2c66dd71419fcfULL, 0x2cc8e85cd9ecc007ULL}},
        {1, {0x2c59dc51e750370eULL, 0x0859270acc44c125ULL, 0xda0f6b5c65d57fb0ULL, 0x94745b2ef2126bb8ULL}},
        {0xFFFFFFFFULL, {0x0562708712b00cf2ULL, 0x34b34483b6d76ff7ULL, 0x8ce5426eeea086b6ULL, 0x8e048a21a164f7bdULL}},
        {~0ULL, {0x59594f73f1260e22ULL, 0x426a3da273058668ULL, 0xa647787648febea4ULL, 0xdd3dee6bd2681fbaULL}},
    };
    const auto key = key_0_to_31();
    for (const auto& [j, words] : known) {
        EXPECT_EQ(reference(key, tau, j, 1), words) << "block " << j;
        std::vector<std::uint64_t> active(4);
        stream_blocks(stream_key(key.data()), tau, j, active.data(), 1);
        EXPECT_EQ(active, words) << "block " << j << ", kernel " << active_hash_kernel().name;
    }
}

class StreamKernel : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StreamKernel, MatchesTheReferenceAtEveryLengthAndAcrossIndexBoundaries) {
    std::size_t count = 0;
    const HashKernel& k = hash_kernels(&count)[GetParam()];
    if (!k.supported()) GTEST_SKIP() << k.name << " is not supported by this CPU";
    const auto key = key_0_to_31();
    const StreamKey state = stream_key(key.data());
    const std::uint64_t tau = 0xFEDCBA9876543210ULL;
    // The low index word carries into the high one at 2^32 (groups that end just before
    // it and groups across it), and the index wraps at 2^64.
    for (const std::uint64_t first :
         {0ULL, 5ULL, 0xFFFFFFFFULL - 20, 0xFFFFFFFFULL - 64, 0xFFFFFFFFULL - 96, ~0ULL - 30}) {
        std::vector<std::size_t> lengths;
        for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
        lengths.push_back(4099);
        for (const std::size_t n : lengths) {
            if (n > 70 && first != 0) continue;
            std::vector<std::uint64_t> got(4 * n + 1, 0xAAAAAAAAAAAAAAAAULL);  // one guard word past the end
            k.stream(state.h, tau, first, got.data(), n);
            EXPECT_EQ(got.back(), 0xAAAAAAAAAAAAAAAAULL) << k.name << " wrote past " << n << " blocks";
            got.pop_back();
            ASSERT_EQ(got, reference(key, tau, first, n)) << k.name << ": " << n << " blocks from " << first;
        }
    }
}

TEST_P(StreamKernel, UnitsAreTheWordsAsNumpysDoubles) {
    std::size_t count = 0;
    const HashKernel& k = hash_kernels(&count)[GetParam()];
    if (!k.supported()) GTEST_SKIP() << k.name << " is not supported by this CPU";
    const auto key = key_0_to_31();
    const StreamKey state = stream_key(key.data());
    for (const std::uint64_t first : {0ULL, 0xFFFFFFFFULL - 40}) {
        for (const std::size_t n :
             {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{33}, std::size_t{257}}) {
            std::vector<double> got(4 * n + 1, -1.0);
            k.stream_units(state.h, 5, first, got.data(), n);
            EXPECT_EQ(got.back(), -1.0) << k.name << " wrote past " << n << " blocks";
            const std::vector<std::uint64_t> words = reference(key, 5, first, n);
            for (std::size_t i = 0; i < 4 * n; ++i) {
                ASSERT_EQ(got[i], static_cast<double>(words[i] >> 11) * 0x1p-53) << k.name << " word " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, StreamKernel, ::testing::ValuesIn(all_kernels()), kernel_name);

TEST(StreamFill, EveryThreadCountMakesTheSameWords) {
    const auto key = key_0_to_31();
    const StreamKey state = stream_key(key.data());
    for (const std::size_t blocks :
         {std::size_t{0}, std::size_t{77}, THREADED_FILL_MIN_WORDS, std::size_t{3} * THREADED_FILL_MIN_WORDS / 4 + 7}) {
        set_threads(1);
        std::vector<std::uint64_t> one(4 * blocks);
        fill_stream(state, 42, 9, one.data(), blocks, false);
        ASSERT_EQ(one, reference(key, 42, 9, blocks)) << blocks;
        for (const std::size_t threads : {2, 3, 8}) {
            set_threads(threads);
            std::vector<std::uint64_t> many(4 * blocks);
            fill_stream(state, 42, 9, many.data(), blocks, true);
            ASSERT_EQ(many, one) << blocks << " blocks, " << threads << " threads";
        }
    }
    set_threads(1);
}

TEST(StreamFill, FreshFillsOfEveryLengthAreFreshAndWhole) {
    // A count that is not a multiple of 4 ends inside a block; two fills never
    // share a word (a repeat among these ~10^4 fresh words: p < 2^-38).
    std::set<std::uint64_t> seen;
    std::size_t total = 0;
    for (const std::size_t n : {1, 2, 3, 4, 5, 7, 64, 1001, 4096}) {
        std::vector<std::uint64_t> words(n + 1, 0);
        fill_fresh_stream(words.data(), n, false);
        EXPECT_EQ(words[n], 0U) << "wrote past " << n;
        seen.insert(words.begin(), words.end() - 1);
        total += n;
    }
    EXPECT_EQ(seen.size(), total);
}

TEST(StreamFill, TheWordBufferFillsInTheOrderItHandsOut) {
    // Drawing N words k at a time, for k around the capacity, counts and refills
    // exactly as one run: every word distinct, none lost or repeated.
    constexpr std::size_t C = WordBuffer::CAPACITY;
    for (const std::size_t k : {std::size_t{1}, std::size_t{7}, C - 1, C, C + 1, 3 * C + 5}) {
        WordBuffer b;
        std::vector<std::uint64_t> all;
        b.next_uint64();  // a partly used buffer
        for (std::size_t drawn = 0; drawn < 3 * C + 10; drawn += k) {
            std::vector<std::uint64_t> part(k);
            b.fill(part.data(), k, false);
            all.insert(all.end(), part.begin(), part.end());
            all.push_back(b.next_uint64());
        }
        EXPECT_EQ(std::set<std::uint64_t>(all.begin(), all.end()).size(), all.size()) << k;
    }
}
