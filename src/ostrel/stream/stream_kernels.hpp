// The stream kernels' entry points, each in the namespace of its kernel (see
// stream.hpp for what each does). Call one only when its supported() says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ostrel_kernel_list.hpp>  // OSTREL_STREAM_KERNELS(X): the stream kernels, in the order of preference

#define OSTREL_DECLARE_STREAM_KERNEL(isa, primitive)                                                        \
    namespace ostrel {                                                                                      \
    namespace isa {                                                                                         \
    bool supported();                                                                                       \
    unsigned vector_bits();                                                                                 \
    void schedule(const std::uint8_t* key, std::uint8_t* schedule);                                         \
    void blocks(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first, std::uint64_t* words, \
                std::size_t count);                                                                         \
    void units(const std::uint8_t* schedule, std::uint64_t tau, std::uint64_t first, double* units,         \
               std::size_t count);                                                                          \
    }                                                                                                       \
    }

OSTREL_STREAM_KERNELS(OSTREL_DECLARE_STREAM_KERNEL)
#undef OSTREL_DECLARE_STREAM_KERNEL
