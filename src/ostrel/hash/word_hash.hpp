// The word hash: many independent 64-bit words hashed at once, each exactly as
// blake2s_64 would, with the widest kernel the CPU supports (chosen once; where
// 512-bit instructions slow the code after them, not for short fills). A
// kernel also makes a batch's words straight from the batch's two readings
// (entropy, timestamp) and the words' indices, as words or as unit doubles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

using WordHashFn = void (*)(const std::uint64_t* input, std::uint64_t* output, std::size_t count);
// The words of batch indices first .. first + count - 1 from the batch's two readings.
using WordFillFn = void (*)(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, std::uint64_t* words,
                            std::size_t count);
// The same words as unit doubles (each word divided by 2^64, correctly rounded).
using UnitFillFn = void (*)(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, double* units,
                            std::size_t count);

// One instruction set's kernels: the word hash and the batch fills built on it (words
// or unit doubles).
struct HashKernel {
    const char* name;
    bool (*supported)();
    unsigned (*vector_bits)();  // the width of its vectors (32 for the portable kernel)
    WordHashFn hash;
    WordFillFn fill_words;
    UnitFillFn fill_units;
};

// Every kernel built in, in the order of preference that CMakeLists.txt states; the
// last is the portable one.
const HashKernel* hash_kernels(std::size_t* count);

// The kernel this CPU uses for short fills (the cache's refills): the first supported
// entry of hash_kernels, or the first of narrower vectors where 512-bit ones slow what
// follows (choose_kernel, base/cpu.hpp).
const HashKernel& active_hash_kernel();

// The kernel for a fill of `words` words: active_hash_kernel(), or for a fill long
// enough to pay for the slower clock after it, the first supported one.
const HashKernel& hash_kernel_for(std::size_t words);

// Each of the count words stored at units (as a kernel's fill_words writes them) becomes
// word / 2^64 in place, correctly rounded (as every kernel's fill_units makes them), in
// portable code: the 256-bit kernels convert through it (kernels/avx256_ops.hpp).
void units_of_words_in_place(double* units, std::size_t count);

// output[i] = blake2s_64(input[i]) for i < count; input and output may be the same.
inline void hash_words(const std::uint64_t* input, std::uint64_t* output, std::size_t count) {
    active_hash_kernel().hash(input, output, count);
}

}  // namespace ostrel
