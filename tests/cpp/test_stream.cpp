// The keyed stream: keyed BLAKE2s against published test vectors and values from
// Python's hashlib, AES-256 in counter mode against NIST's vectors and a byte-by-byte
// reference, every stream kernel against its primitive's reference at every length
// and across block-index boundaries, the word-addressed fills at every offset, the
// choice of kernel, threaded fills, fresh fills and the word buffer's bulk path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "aes_reference.hpp"
#include "kernel_params.hpp"
#include "ostrel/base/cpu.hpp"
#include "ostrel/core/batch_fill.hpp"
#include "ostrel/core/fresh.hpp"
#include "ostrel/hash/blake2s.hpp"
#include "ostrel/stream/stream.hpp"
#include "ostrel/stream/word_buffer.hpp"

using namespace ostrel;

namespace {

// Checks stream kernels in two stages: slow references built from plain BLAKE2s and AES are first
// held to published answers, then each kernel the CPU supports must reproduce the reference words.
// A word is named by key, tau and its index; the index divided by the block length gives the
// block, so tests of blocks, of words at any offset and of threaded fills can share one reference.
// Fresh fills and the word buffer have no expected values here, so they are judged by distinctness
// and guard words. The active kernel and the thread count outlive a test, so tests that change
// them set them back.
std::vector<std::uint8_t> key_0_to_31() {
    std::vector<std::uint8_t> key(32);
    for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i);
    return key;
}

// Takes two digits a byte, the high one first; the bound i + 1 drops an odd last digit, so "0a1"
// gives the single byte 0x0a.
std::vector<std::uint8_t> bytes_of(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes the high half of a byte first, so 0x4f becomes "4f", in lower case as the expected
// strings are.
std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += {digits[p[i] >> 4], digits[p[i] & 15]};
    return s;
}

// Hashes the message in one update under the key 0 to 31. An empty message goes in with length 0
// and a data pointer that may be null.
std::string keyed_digest(const std::vector<std::uint8_t>& message) {
    const auto key = key_0_to_31();
    blake2s_state S;
    blake2s_init_key(&S, 32, key.data(), key.size());
    blake2s_update(&S, message.data(), message.size());
    std::uint8_t out[32];
    blake2s_final(&S, out);
    return hex(out, 32);
}

// Builds the word from shifts, so the first byte is the lowest on a host of either byte order.
// Each byte is widened before its shift, since shifting an int by 32 or more is undefined.
std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return w;
}

// Keyed BLAKE2s's block j by the plain reference: the keyed hash of LE64(j) || LE64(tau).
void blake2s_block_reference(const std::uint8_t* key, std::uint64_t tau, std::uint64_t j, std::uint64_t* out) {
    // Block index first, then tau, both lowest byte first: j = 1 makes the message begin 01
    // followed by seven zero bytes. Exchanging the halves would give another stream.
    std::uint8_t message[16];
    for (int i = 0; i < 8; ++i) {
        message[i] = static_cast<std::uint8_t>(j >> (8 * i));
        message[8 + i] = static_cast<std::uint8_t>(tau >> (8 * i));
    }
    blake2s_state S;
    blake2s_init_key(&S, 32, key, STREAM_KEY_BYTES);
    blake2s_update(&S, message, sizeof message);
    std::uint8_t digest[32];
    blake2s_final(&S, digest);
    // The 32 digest bytes become four words, which is why the caller steps through its output four
    // words a block.
    for (int w = 0; w < 4; ++w) out[w] = load64(digest + 8 * w);
}

// The reference words of blocks first .. first + count - 1 of `primitive`.
std::vector<std::uint64_t> reference_blocks(const StreamPrimitive& primitive, const std::vector<std::uint8_t>& key,
                                            std::uint64_t tau, std::uint64_t first, std::size_t count) {
    std::vector<std::uint64_t> words(primitive.block_words * count);
    // The primitive is recognised by its address, so callers must pass the global object itself
    // and not a copy; whatever is not KEYED_BLAKE2S is taken as AES below.
    if (&primitive == &KEYED_BLAKE2S) {
        // The index first + i is unsigned and wraps to 0 after 2^64 - 1, which the boundary tests
        // rely on.
        for (std::size_t i = 0; i < count; ++i) blake2s_block_reference(key.data(), tau, first + i, &words[4 * i]);
        return words;
    }
    const aes_reference::Aes256 aes(key.data());
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t counter[16], block[16];
        for (int b = 0; b < 8; ++b) {
            // The counter block is big-endian, tau in the upper eight bytes and the index in the
            // lower: b = 0 shifts by 56 and takes the top byte. The index wraps within its own
            // half and never carries into tau.
            counter[b] = static_cast<std::uint8_t>(tau >> (56 - 8 * b));
            counter[8 + b] = static_cast<std::uint8_t>((first + i) >> (56 - 8 * b));
        }
        aes.encrypt(counter, block);
        // The cipher's output is read little-endian although its counter is big-endian; the two
        // orders are independent and both are part of the expected stream.
        words[2 * i] = load64(block);
        words[2 * i + 1] = load64(block + 8);
    }
    return words;
}

// The reference words first .. first + count - 1.
std::vector<std::uint64_t> reference_words(const StreamPrimitive& primitive, const std::vector<std::uint8_t>& key,
                                           std::uint64_t tau, std::uint64_t first, std::size_t count) {
    const std::size_t per = primitive.block_words;
    // Words before the wanted one in its block. With 4 words a block, first = 9 and count = 6,
    // skip is 1 and (1 + 6 + 3) / 4 = 2 blocks are made from block 2, words 8 to 15, of which 9 to
    // 14 are returned.
    const std::size_t skip = first % per;
    const auto blocks = reference_blocks(primitive, key, tau, first / per, (skip + count + per - 1) / per);
    return {blocks.begin() + static_cast<std::ptrdiff_t>(skip),
            blocks.begin() + static_cast<std::ptrdiff_t>(skip + count)};
}

// The index must be below the count that stream_kernels reports; it is not checked here, so
// callers take it from all_stream_kernels.
const StreamKernel& stream_kernel(std::size_t index) {
    std::size_t count = 0;
    return stream_kernels(&count)[index];
}

}  // namespace

TEST(KeyedBlake2s, PublishedTestVectors) {
    // BLAKE2s keyed known answers (key 00 01 .. 1f; message 00 01 .. of length 0 and 1).
    EXPECT_EQ(keyed_digest({}), "48a8997da407876b3d79c0d92325ad3b89cbb754d86ab71aee047ad345fd2c49");
    // The braces hold one byte of value 0, a message of length 1, unlike the empty one above.
    EXPECT_EQ(keyed_digest({0}), "40d15fee7c328830166ac3f918650f807e7e01e177258cdc0a39b11f598066f1");
}

TEST(KeyedBlake2s, StreamBlocksMatchHashlib) {
    // hashlib.blake2s(j.to_bytes(8, "little") + tau.to_bytes(8, "little"), key=bytes(range(32)),
    // digest_size=32), read as four little-endian words, for tau = 0x0123456789ABCDEF.
    const std::uint64_t tau = 0x0123456789ABCDEFULL;
    // Besides 0 and 1, the indices fill the low 32 bits and then all 64, so a kernel that
    // mishandles the upper half of the index differs from the known words.
    const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> known = {
        {0, {0x9a49cf4691ce4d2aULL, 0x30c4cb8f4d45334fULL, 0x5d2c66dd71419fcfULL, 0x2cc8e85cd9ecc007ULL}},
        {1, {0x2c59dc51e750370eULL, 0x0859270acc44c125ULL, 0xda0f6b5c65d57fb0ULL, 0x94745b2ef2126bb8ULL}},
        {0xFFFFFFFFULL, {0x0562708712b00cf2ULL, 0x34b34483b6d76ff7ULL, 0x8ce5426eeea086b6ULL, 0x8e048a21a164f7bdULL}},
        {~0ULL, {0x59594f73f1260e22ULL, 0x426a3da273058668ULL, 0xa647787648febea4ULL, 0xdd3dee6bd2681fbaULL}},
    };
    const auto key = key_0_to_31();
    for (const auto& [j, words] : known) {
        // The reference is tested before the kernels, because the longer comparisons further down
        // trust it for lengths and indices that have no published answer.
        EXPECT_EQ(reference_blocks(KEYED_BLAKE2S, key, tau, j, 1), words) << "block " << j;
        for (const std::size_t k : all_stream_kernels()) {
            const StreamKernel& kernel = stream_kernel(k);
            // A kernel may use instructions this CPU lacks, so support is checked before it is
            // called.
            if (kernel.primitive != &KEYED_BLAKE2S || !kernel.supported()) continue;
            std::vector<std::uint64_t> got(4);
            // The key made here is a temporary that lives until the end of the full expression, so
            // its schedule stays valid for the whole call.
            kernel.blocks(stream_key(kernel, key.data()).schedule, tau, j, got.data(), 1);
            EXPECT_EQ(got, words) << "block " << j << ", kernel " << kernel.name;
        }
    }
}

// The AES kernels are compared with this reference, so it first has to meet an answer that comes
// from outside the project.
TEST(Aes256Ctr, TheReferenceMeetsFips197) {
    // FIPS-197, appendix C.3: AES-256 of 00112233..ff under the key 00 01 .. 1f.
    const aes_reference::Aes256 aes(key_0_to_31().data());
    const auto plain = bytes_of("00112233445566778899aabbccddeeff");
    std::uint8_t out[16];
    aes.encrypt(plain.data(), out);
    EXPECT_EQ(hex(out, 16), "8ea2b7ca516745bfeafc49904b496089");
}

TEST(Aes256Ctr, ReferenceAndKernelsMeetSp800_38a) {
    // NIST SP 800-38A, F.5.5 (CTR-AES256.Encrypt): the keystream is plaintext XOR
    // ciphertext. Its initial counter block f0f1..f7 f8f9..ff is BE64(tau) || BE64(j).
    const auto key = bytes_of("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const auto plain = bytes_of(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9"
        "b17ad2b417be66c3710");
    const auto cipher = bytes_of(
        "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c52b0930daa23de94ce87017ba2d84988ddfc9c58db67aa"
        "da613c2dd08457941a6");
    // 64 bytes of plaintext make four AES blocks, two words each.
    std::vector<std::uint64_t> keystream(8);
    for (std::size_t w = 0; w < 8; ++w) {
        std::uint8_t bytes[8];
        for (int b = 0; b < 8; ++b) bytes[b] = plain[8 * w + b] ^ cipher[8 * w + b];
        keystream[w] = load64(bytes);
    }
    // The first index ends in the byte ff, so the second block's ends in ff00: the four blocks
    // also check a carry between bytes of the big-endian counter.
    const std::uint64_t tau = 0xf0f1f2f3f4f5f6f7ULL, j = 0xf8f9fafbfcfdfeffULL;
    EXPECT_EQ(reference_blocks(AES_256_CTR, key, tau, j, 4), keystream);
    std::size_t tested = 0;
    for (const std::size_t k : all_stream_kernels()) {
        const StreamKernel& kernel = stream_kernel(k);
        if (kernel.primitive != &AES_256_CTR || !kernel.supported()) continue;
        std::vector<std::uint64_t> got(8);
        kernel.blocks(stream_key(kernel, key.data()).schedule, tau, j, got.data(), 4);
        EXPECT_EQ(got, keystream) << kernel.name;
        ++tested;
    }
    // The skip comes last, after the reference check has run, so a CPU without AES support still
    // tests the reference and the report shows that no kernel was compared.
    if (tested == 0) GTEST_SKIP() << "no AES kernel is supported by this CPU (the reference was checked)";
}

// The parameter is an index into the kernel table, turned back into a kernel by stream_kernel.
class StreamKernelTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StreamKernelTest, MatchesTheReferenceAtEveryLengthAndAcrossIndexBoundaries) {
    const StreamKernel& k = stream_kernel(GetParam());
    if (!k.supported()) GTEST_SKIP() << k.name << " is not supported by this CPU";
    const auto key = key_0_to_31();
    const StreamKey state = stream_key(k, key.data());
    const std::uint64_t tau = 0xFEDCBA9876543210ULL;
    const std::size_t per = k.primitive->block_words;
    // Index halves carry at 2^32 (groups that end just before it and groups across
    // it), and the index wraps at 2^64.
    for (const std::uint64_t first :
         {0ULL, 5ULL, 0xFFFFFFFFULL - 20, 0xFFFFFFFFULL - 64, 0xFFFFFFFFULL - 96, ~0ULL - 30}) {
        // Lengths 0 to 70 take in whole vector groups and the leftovers after them. From
        // 0xFFFFFFFF - 20, 21 blocks lie below 2^32, so 22 or more cross it; from ~0 - 30 the 32nd
        // block is block 0 again.
        std::vector<std::size_t> lengths;
        for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
        lengths.push_back(4099);
        for (const std::size_t n : lengths) {
            // The long run of 4099 blocks is made from index 0 only; the other starts are there
            // for their boundaries, which 70 blocks or fewer reach.
            if (n > 70 && first != 0) continue;
            std::vector<std::uint64_t> got(per * n + 1, 0xAAAAAAAAAAAAAAAAULL);  // one guard word past the end
            k.blocks(state.schedule, tau, first, got.data(), n);
            EXPECT_EQ(got.back(), 0xAAAAAAAAAAAAAAAAULL) << k.name << " wrote past " << n << " blocks";
            // The guard word has to go before the comparison, as the reference holds exactly the
            // words of n blocks.
            got.pop_back();
            ASSERT_EQ(got, reference_blocks(*k.primitive, key, tau, first, n))
                << k.name << ": " << n << " blocks from " << first;
        }
    }
}

TEST_P(StreamKernelTest, UnitsAreTheWordsAsNumpysDoubles) {
    const StreamKernel& k = stream_kernel(GetParam());
    if (!k.supported()) GTEST_SKIP() << k.name << " is not supported by this CPU";
    const auto key = key_0_to_31();
    const StreamKey state = stream_key(k, key.data());
    const std::size_t per = k.primitive->block_words;
    // The second start has 41 blocks below 2^32, so only its run of 257 crosses the carry.
    for (const std::uint64_t first : {0ULL, 0xFFFFFFFFULL - 40}) {
        for (const std::size_t n :
             {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{33}, std::size_t{257}}) {
            // Units lie in [0, 1), so -1.0 cannot be mistaken for a written value.
            std::vector<double> got(per * n + 1, -1.0);
            k.units(state.schedule, 5, first, got.data(), n);
            EXPECT_EQ(got.back(), -1.0) << k.name << " wrote past " << n << " blocks";
            const std::vector<std::uint64_t> words = reference_blocks(*k.primitive, key, 5, first, n);
            for (std::size_t i = 0; i < per * n; ++i) {
                // Exact equality is right here: the shift leaves 53 bits, which a double holds
                // exactly, and scaling by a power of two does not round. The word 2^63 gives 2^52
                // * 2^-53 = 0.5.
                ASSERT_EQ(got[i], static_cast<double>(words[i] >> 11) * 0x1p-53) << k.name << " word " << i;
            }
        }
    }
}

TEST_P(StreamKernelTest, WordFillsStartAndEndAnywhereInABlock) {
    // The seam speaks in words: every offset and length, partial blocks at either end.
    const StreamKernel& k = stream_kernel(GetParam());
    if (!k.supported()) GTEST_SKIP() << k.name << " is not supported by this CPU";
    const auto key = key_0_to_31();
    const StreamKey state = stream_key(k, key.data());
    // The largest case below starts at word 9 and takes 29 words, ending before word 38, so 40
    // reference words cover them all.
    const auto all = reference_words(*k.primitive, key, 77, 0, 40);
    for (std::uint64_t first = 0; first < 10; ++first) {
        for (std::size_t n = 0; n < 30; ++n) {
            std::vector<std::uint64_t> got(n + 2, 7);  // a guard word either side
            // Here first and n count words, not blocks. Writing from data() + 1 leaves a guard in
            // front, which catches a partial first block copied from its beginning instead of from
            // the offset.
            stream_words(state, 77, first, got.data() + 1, n);
            ASSERT_EQ(got.front(), 7U) << k.name;
            ASSERT_EQ(got.back(), 7U) << k.name << " wrote past " << n << " words from " << first;
            ASSERT_EQ(std::vector<std::uint64_t>(got.begin() + 1, got.end() - 1),
                      std::vector<std::uint64_t>(all.begin() + static_cast<std::ptrdiff_t>(first),
                                                 all.begin() + static_cast<std::ptrdiff_t>(first + n)))
                << k.name << ": " << n << " words from " << first;
            std::vector<double> units(n + 1, -1.0);
            stream_units(state, 77, first, units.data(), n);
            ASSERT_EQ(units.back(), -1.0) << k.name;
            // Units are compared with the conversion of the same reference words, so both fills
            // must agree on which word an offset names.
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(units[i], stream_unit(all[first + i])) << k.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, StreamKernelTest, ::testing::ValuesIn(all_stream_kernels()), stream_kernel_name);

TEST(StreamKernels, TheChosenIsActiveAndKeysKeepTheirKernel) {
    std::size_t count = 0;
    const StreamKernel* kernels = stream_kernels(&count);
    // Repeats the choice over the same table with this CPU's features, to compare with the kernel
    // that is active. This holds only while no earlier test has left another kernel in use.
    const StreamKernel* first = &kernels[choose_kernel(
        kernels, count, this_cpu(), 0, [](const StreamKernel& k) { return k.supported(); },
        [](const StreamKernel& k) { return k.vector_bits(); })];
    EXPECT_EQ(&active_stream_kernel(), first);
    EXPECT_TRUE(kernels[count - 1].supported()) << "the last kernel is the portable one";
    EXPECT_FALSE(use_stream_kernel("no such kernel"));
    const auto key = key_0_to_31();
    // No kernel is named, so the key takes the one active now; the switch that follows must not
    // affect it.
    const StreamKey before = stream_key(key.data());
    ASSERT_TRUE(use_stream_kernel(kernels[count - 1].name));
    EXPECT_EQ(&active_stream_kernel(), &kernels[count - 1]);
    EXPECT_EQ(before.kernel, first);  // a key made earlier still fills with its own kernel
    std::vector<std::uint64_t> words(6);
    stream_words(before, 3, 0, words.data(), words.size());
    EXPECT_EQ(words, reference_words(*first->primitive, key, 3, 0, 6));
    for (std::size_t k = 0; k < count; ++k) {
        if (!kernels[k].supported()) {
            EXPECT_FALSE(use_stream_kernel(kernels[k].name)) << kernels[k].name;
        }
    }
    EXPECT_EQ(&active_stream_kernel(), &kernels[count - 1]);  // unchanged by the refusals
    // Puts the first choice back, since the active kernel is shared by the tests that run later in
    // this process.
    ASSERT_TRUE(use_stream_kernel(first->name));
}

TEST(StreamFill, EveryThreadCountMakesTheSameWords) {
    const auto key = key_0_to_31();
    const StreamKey state = stream_key(key.data());
    const StreamPrimitive& primitive = *state.kernel->primitive;
    // Nothing, a short fill, one well past the threading threshold and one whose 7 extra words do
    // not split evenly among threads.
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{77}, 4 * THREADED_FILL_MIN_WORDS, std::size_t{3} * THREADED_FILL_MIN_WORDS + 7}) {
        set_threads(1);
        std::vector<std::uint64_t> one(count);
        // Starting at word 9 begins inside a block for 2 and for 4 words a block, so the fill has
        // a partial block at its front.
        fill_stream(state, 42, 9, one.data(), count, false);
        ASSERT_EQ(one, reference_words(primitive, key, 42, 9, count)) << count;
        for (const std::size_t threads : {2, 3, 8}) {
            set_threads(threads);
            std::vector<std::uint64_t> many(count);
            fill_stream(state, 42, 9, many.data(), count, true);
            ASSERT_EQ(many, one) << count << " words, " << threads << " threads";
        }
    }
    // The thread count is a global setting; later tests expect one thread.
    set_threads(1);
}

TEST(StreamFill, FreshFillsOfEveryLengthAreFreshAndWhole) {
    // A count that is not a multiple of a block ends inside one; two fills never
    // share a word (a repeat among these ~10^4 fresh words: p < 2^-38).
    std::set<std::uint64_t> seen;
    std::size_t total = 0;
    for (const std::size_t n : {1, 2, 3, 4, 5, 7, 64, 1001, 4096}) {
        // The extra last word stays 0 if the fill keeps within n, and it is left out of the set
        // below.
        std::vector<std::uint64_t> words(n + 1, 0);
        fill_fresh_stream(words.data(), n, false);
        EXPECT_EQ(words[n], 0U) << "wrote past " << n;
        seen.insert(words.begin(), words.end() - 1);
        total += n;
    }
    // The set drops repeats, so its size equals the total, 5183 words, only if no word came twice
    // within a fill or between fills.
    EXPECT_EQ(seen.size(), total);
}

TEST(StreamFill, TheWordBufferFillsInTheOrderItHandsOut) {
    // Drawing N words k at a time, for k around the capacity, counts and refills
    // exactly as one run: every word distinct, none lost or repeated.
    constexpr std::size_t C = WordBuffer::CAPACITY;
    // Sizes just below, at and above the capacity, and one of several capacities, reach both the
    // buffered path and the bulk path.
    for (const std::size_t k : {std::size_t{1}, std::size_t{7}, C - 1, C, C + 1, 3 * C + 5}) {
        WordBuffer b;
        std::vector<std::uint64_t> all;
        b.next_uint64();  // a partly used buffer
        // Small k takes many rounds and the largest only two: 3 * C + 5 is still below 3 * C + 10,
        // so a second fill follows the first.
        for (std::size_t drawn = 0; drawn < 3 * C + 10; drawn += k) {
            std::vector<std::uint64_t> part(k);
            b.fill(part.data(), k, false);
            all.insert(all.end(), part.begin(), part.end());
            // A single draw between fills moves the position in the buffer, so with k = C the next
            // fill does not start where the last one did.
            all.push_back(b.next_uint64());
        }
        // A word handed out by both a fill and a single draw, or by two fills, would make the set
        // smaller than the list.
        EXPECT_EQ(std::set<std::uint64_t>(all.begin(), all.end()).size(), all.size()) << k;
    }
}
