// The AVX-512 word-hash kernel: sixteen words per vector, two vectors per step.
// Words are split into halves and joined again with in-register permutes, and
// the batch inputs are computed in registers (vpmullq: AVX-512DQ).
#define OSTREL_KERNEL_NS avx512
#include "avx512_ops.hpp"

namespace ostrel {
namespace avx512 {
bool supported() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"); }
}  // namespace avx512
}  // namespace ostrel

#include "word_hash_impl.hpp"
