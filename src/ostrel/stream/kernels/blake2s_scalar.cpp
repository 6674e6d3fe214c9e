// The keyed BLAKE2s stream in portable code, compiled without any instruction-set
// flag, so it runs (and is tested) anywhere: the last resort of the stream.
#define OSTREL_KERNEL_NS blake2s_scalar
#include "../../hash/kernels/scalar_ops.hpp"

namespace ostrel {
namespace blake2s_scalar {
bool supported() { return true; }
}  // namespace blake2s_scalar
}  // namespace ostrel

#include "blake2s_impl.hpp"
