// The stream's kernel table, its keys and its word-addressed fills (see stream.hpp).
#include "stream.hpp"

#include <atomic>
#include <cstring>

#include "../base/cpu.hpp"
#include "../hash/blake2s.hpp"
#include "stream_kernels.hpp"

namespace ostrel {

namespace {

// Hands out a range of the keyed stream's words, or of their unit doubles, from kernels that make
// whole blocks only. A key is bound to a kernel when its schedule is made; by_blocks then splits
// the range into a partial block, whole blocks and a last partial block for that kernel. The
// active kernel is an atomic pointer into the constant table, filled on first use or set by name,
// and changing it leaves existing keys as they were.
#define OSTREL_STREAM_KERNEL(isa, primitive) \
    {#isa, &primitive, &isa::supported, &isa::vector_bits, &isa::schedule, &isa::blocks, &isa::units},
const StreamKernel KERNELS[] = {OSTREL_STREAM_KERNELS(OSTREL_STREAM_KERNEL)};
#undef OSTREL_STREAM_KERNEL
constexpr std::size_t KERNEL_COUNT = sizeof KERNELS / sizeof KERNELS[0];

const StreamKernel* kernel_for_this_cpu() {
    return &KERNELS[choose_kernel(
        KERNELS, KERNEL_COUNT, this_cpu(), 0, [](const StreamKernel& k) { return k.supported(); },
        [](const StreamKernel& k) { return k.vector_bits(); })];
}

// Read once per key, never per word.
std::atomic<const StreamKernel*> g_active{nullptr};

// Words [skip, skip + n) of one block, through a block on the stack that is wiped:
// the words of it the caller did not ask for are never handed out.
template <class T, class Convert>
void part_of_block(const StreamKey& key, std::uint64_t tau, std::uint64_t block, std::size_t skip, T* out,
                   std::size_t n, Convert convert) {
    std::uint64_t words[STREAM_MAX_BLOCK_WORDS];
    key.kernel->blocks(key.schedule, tau, block, words, 1);
    for (std::size_t i = 0; i < n; ++i) out[i] = convert(words[skip + i]);
    secure_wipe(words, sizeof words);
}

// Words first .. first + count - 1 as T: whole blocks by whole(block, out, blocks),
// a partial block at either end through part_of_block.
template <class T, class Whole, class Convert>
void by_blocks(const StreamKey& key, std::uint64_t tau, std::uint64_t first, T* out, std::size_t count, Whole whole,
               Convert convert) {
    const std::size_t per_block = key.kernel->primitive->block_words;
    std::uint64_t block = first / per_block;
    // With 4 words a block, first = 6 and count = 9: block 1 gives words 6 and 7, whole block 2
    // gives 8 to 11, and block 3 gives 12 to 14.
    if (const std::size_t skip = first % per_block; skip != 0 && count != 0) {
        const std::size_t n = per_block - skip < count ? per_block - skip : count;
        part_of_block(key, tau, block++, skip, out, n, convert);
        out += n;
        count -= n;
    }
    const std::size_t blocks = count / per_block;
    // Called even when the range holds no whole block, so a kernel must accept a count of 0.
    whole(block, out, blocks);
    if (const std::size_t rest = count % per_block) {
        part_of_block(key, tau, block + blocks, 0, out + blocks * per_block, rest, convert);
    }
}

}  // namespace

const StreamKernel* stream_kernels(std::size_t* count) {
    *count = KERNEL_COUNT;
    return KERNELS;
}

const StreamKernel& active_stream_kernel() {
    const StreamKernel* active = g_active.load(std::memory_order_acquire);
    if (active == nullptr) {
        const StreamKernel* chosen = kernel_for_this_cpu();
        // Replaces only a null pointer, so a kernel another thread set meanwhile stays. The reload
        // is needed because a successful exchange leaves `active` null.
        g_active.compare_exchange_strong(active, chosen, std::memory_order_acq_rel);
        active = g_active.load(std::memory_order_acquire);
    }
    return *active;
}

bool use_stream_kernel(const char* name) {
    for (const auto& k : KERNELS) {
        if (std::strcmp(k.name, name) == 0 && k.supported()) {
            g_active.store(&k, std::memory_order_release);
            return true;
        }
    }
    return false;
}

StreamKey stream_key(const StreamKernel& kernel, const std::uint8_t* key) {
    // Zeroed first, so the bytes past a shorter schedule are 0: BLAKE2s fills 32 of the 240.
    StreamKey k{};
    k.kernel = &kernel;
    kernel.schedule(key, k.schedule);
    return k;
}

StreamKey stream_key(const std::uint8_t* key) { return stream_key(active_stream_kernel(), key); }

void stream_words(const StreamKey& key, std::uint64_t tau, std::uint64_t first, std::uint64_t* words,
                  std::size_t count) {
    by_blocks(
        key, tau, first, words, count,
        [&](std::uint64_t block, std::uint64_t* out, std::size_t blocks) {
            key.kernel->blocks(key.schedule, tau, block, out, blocks);
        },
        [](std::uint64_t w) { return w; });
}

void stream_units(const StreamKey& key, std::uint64_t tau, std::uint64_t first, double* units, std::size_t count) {
    by_blocks(
        key, tau, first, units, count,
        [&](std::uint64_t block, double* out, std::size_t blocks) {
            key.kernel->units(key.schedule, tau, block, out, blocks);
        },
        stream_unit);
}

void blake2s_stream_schedule(const std::uint8_t* key, std::uint8_t* schedule) {
    blake2s_state S;
    blake2s_init(&S, 32);
    // The key length is byte 1 of BLAKE2s's parameter block, which is XORed into h[0]: 32 << 8 =
    // 0x2000.
    S.h[0] ^= static_cast<std::uint32_t>(STREAM_KEY_BYTES) << 8;
    std::uint8_t block[BLAKE2S_BLOCKBYTES] = {};
    std::memcpy(block, key, STREAM_KEY_BYTES);
    // The key block counts as 64 bytes of input, its zero padding included.
    blake2s_increment_counter(&S, static_cast<std::uint32_t>(BLAKE2S_BLOCKBYTES));
    blake2s_compress(&S, block);  // more input follows: not the last block
    std::memcpy(schedule, S.h, sizeof S.h);
    // Both locals hold the key or a state derived from it; the copy in `schedule` is left for the
    // caller to wipe.
    secure_wipe(block, sizeof block);
    secure_wipe(&S, sizeof S);
}

}  // namespace ostrel
