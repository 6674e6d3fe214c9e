// The word-hash kernels, each in the namespace of its instruction set (see
// kernels/word_hash_impl.hpp). Call one only when its supported() says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ostrel_kernel_list.hpp>  // OSTREL_KERNELS(X): the kernels built in, in the order of preference

#define OSTREL_DECLARE_KERNEL(isa)                                                                             \
    namespace ostrel {                                                                                         \
    namespace isa {                                                                                            \
    bool supported();                                                                                          \
    unsigned vector_bits();                                                                                    \
    void hash_words(const std::uint64_t* input, std::uint64_t* output, std::size_t count);                     \
    void fill_words(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, std::uint64_t* words, \
                    std::size_t count);                                                                        \
    void fill_units(std::uint64_t entropy, std::uint64_t timestamp, std::uint64_t first, double* units,        \
                    std::size_t count);                                                                        \
    }                                                                                                          \
    }

OSTREL_KERNELS(OSTREL_DECLARE_KERNEL)
#undef OSTREL_DECLARE_KERNEL
