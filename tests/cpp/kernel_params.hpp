// Test parameters over the kernel tables (the word hash's and the stream's): one test
// instance per kernel, named after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/hash/stream.hpp"
#include "ostrel/hash/word_hash.hpp"

inline std::string kernel_name(const ::testing::TestParamInfo<std::size_t>& info) {
    std::size_t count = 0;
    return ostrel::hash_kernels(&count)[info.param].name;
}

inline std::vector<std::size_t> all_kernels() {
    std::size_t count = 0;
    ostrel::hash_kernels(&count);
    std::vector<std::size_t> idx(count);
    for (std::size_t i = 0; i < count; ++i) idx[i] = i;
    return idx;
}

inline std::string stream_kernel_name(const ::testing::TestParamInfo<std::size_t>& info) {
    std::size_t count = 0;
    return ostrel::stream_kernels(&count)[info.param].name;
}

inline std::vector<std::size_t> all_stream_kernels() {
    std::size_t count = 0;
    ostrel::stream_kernels(&count);
    std::vector<std::size_t> idx(count);
    for (std::size_t i = 0; i < count; ++i) idx[i] = i;
    return idx;
}
