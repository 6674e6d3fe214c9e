// Many-word BLAKE2s: hashes a run of independent 64-bit words, each exactly as
// blake2s_64 would, with the widest kernel the CPU supports (chosen once).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

using WordHashFn = void (*)(const std::uint64_t* input, std::uint64_t* output, std::size_t count);

struct WordHashKernel {
    const char* name;
    bool (*supported)();
    WordHashFn hash;
};

// Every kernel built in, widest first; the last is the scalar reference.
const WordHashKernel* word_hash_kernels(std::size_t* count);

// The kernel this CPU uses: the first supported entry of word_hash_kernels.
const WordHashKernel& active_word_hash_kernel();

// output[i] = blake2s_64(input[i]) for i < count; input and output may be the same.
inline void hash_words(const std::uint64_t* input, std::uint64_t* output, std::size_t count) {
    active_word_hash_kernel().hash(input, output, count);
}

}  // namespace ostrel
