// The portable word-hash kernel: the shared template on one plain 32-bit lane,
// compiled without any instruction-set flag, so it runs (and is tested) anywhere.
#define OSTREL_KERNEL_NS scalar
#include "scalar_ops.hpp"

namespace ostrel {
namespace scalar {
bool supported() { return true; }
}  // namespace scalar
}  // namespace ostrel

#include "word_hash_impl.hpp"
