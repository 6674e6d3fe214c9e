// The word hash: many independent 64-bit words hashed at once, each exactly as
// blake2s_64 would, with the widest kernel the CPU supports (chosen once). A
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
    WordHashFn hash;
    WordFillFn fill_words;
    UnitFillFn fill_units;
};

// Every kernel built in, in the order of preference that CMakeLists.txt states; the
// last is the portable one.
const HashKernel* hash_kernels(std::size_t* count);

// The kernel this CPU uses: the first supported entry of hash_kernels.
const HashKernel& active_hash_kernel();

// output[i] = blake2s_64(input[i]) for i < count; input and output may be the same.
inline void hash_words(const std::uint64_t* input, std::uint64_t* output, std::size_t count) {
    active_hash_kernel().hash(input, output, count);
}

}  // namespace ostrel
