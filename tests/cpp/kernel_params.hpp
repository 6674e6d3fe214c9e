// Test parameters over the kernel tables (the word hash's and the stream's): one test
// instance per kernel, named after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/hash/word_hash.hpp"
#include "ostrel/stream/stream.hpp"

// Indices 0 .. count - 1 of a kernel table (table(&count) returns its entries), and the
// names of the tests over them.
template <class Kernel>
std::vector<std::size_t> indices_of(const Kernel* (*table)(std::size_t*)) {
    std::size_t count = 0;
    table(&count);
    std::vector<std::size_t> idx(count);
    for (std::size_t i = 0; i < count; ++i) idx[i] = i;
    return idx;
}

template <class Kernel>
std::string name_in(const Kernel* (*table)(std::size_t*), std::size_t index) {
    std::size_t count = 0;
    return table(&count)[index].name;
}

inline std::vector<std::size_t> all_kernels() { return indices_of(ostrel::hash_kernels); }
inline std::string kernel_name(const ::testing::TestParamInfo<std::size_t>& info) {
    return name_in(ostrel::hash_kernels, info.param);
}

inline std::vector<std::size_t> all_stream_kernels() { return indices_of(ostrel::stream_kernels); }
inline std::string stream_kernel_name(const ::testing::TestParamInfo<std::size_t>& info) {
    return name_in(ostrel::stream_kernels, info.param);
}
