// Clearing key material: memory the compiler may not skip clearing, and what the
// compiler itself left behind (spilled registers on the stack, vector registers).
#pragma once

#include <cstddef>

namespace ostrel {

// Clears n bytes at p in a way the compiler may not drop (keys, once used).
void secure_wipe(void* p, std::size_t n);

// Stack the kernels may have used below the caller's frame: what burn_stack clears.
constexpr std::size_t BURN_STACK_BYTES = 16 * 1024;

// Clears BURN_STACK_BYTES of stack below the caller's frame (where the frames of
// the functions it called were, spills of key-derived state among them), then the
// vector registers this CPU has. Called on each thread that ran keyed code.
void burn_stack_and_registers();

}  // namespace ostrel
