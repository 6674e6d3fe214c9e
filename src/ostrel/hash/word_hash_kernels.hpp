// Vector kernels of the many-word hash (x86-64 only). Each file holding one is
// compiled with its own instruction-set flags; call one only when its
// cpu_has_* check says the CPU supports it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

#if defined(OSTREL_HAVE_X86_KERNELS)
bool cpu_has_avx2();
bool cpu_has_avx512f();
void hash_words_avx2(const std::uint64_t* input, std::uint64_t* output, std::size_t count);
void hash_words_avx512(const std::uint64_t* input, std::uint64_t* output, std::size_t count);
#endif

}  // namespace ostrel
