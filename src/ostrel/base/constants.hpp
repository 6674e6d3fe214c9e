// Constants shared by every part of the library: the golden-ratio mixer,
// entropy sizes, batch-size limits and the 2^64 scale used to turn words into doubles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

constexpr std::uint64_t GOLDEN_PRIME = 0x9E3779B97F4A7C15ULL;
constexpr std::uint32_t GOLDEN_PRIME_32 = 0x9E3779B9U;
constexpr int ENTROPY_BITS_PER_CALL = 64;
constexpr int ENTROPY_BYTES_PER_CALL = 8;
constexpr std::size_t DEFAULT_BATCH_SIZE = 1024;
constexpr std::size_t MAX_BATCH_SIZE = 1048576;
constexpr std::size_t MIN_BATCH_SIZE = 64;
constexpr const char* ALGORITHM_VERSION = "2.0";
constexpr const char* ALGORITHM_NAME = "Ostrel BLAKE2s word pipeline";
constexpr double TWO_64 = 18446744073709551616.0;
__extension__ typedef unsigned __int128 uint128_t;
constexpr uint128_t TWO_64_U128 = static_cast<uint128_t>(1) << 64;
constexpr std::uint64_t UINT64_MAX_VALUE = 0xFFFFFFFFFFFFFFFFULL;

// Second index mixer of a batch (the timestamp side); a SplitMix64 multiplier.
constexpr std::uint64_t BATCH_TIME_MIX = 0xBF58476D1CE4E5B9ULL;

}  // namespace ostrel
