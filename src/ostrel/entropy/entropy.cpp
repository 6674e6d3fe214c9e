// The process's record of its entropy routes (see entropy_linux.hpp).
#include "entropy.hpp"

namespace ostrel {

std::atomic<int> g_entropy_route{ENTROPY_GETRANDOM};
EntropyFallbackHook g_entropy_fallback_hook = nullptr;

}  // namespace ostrel
