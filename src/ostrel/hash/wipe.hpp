// Clearing key material: memory the compiler may not skip clearing, and what the
// compiler itself left behind (spilled registers on the stack, vector registers).
#pragma once

#include <cstddef>

namespace ostrel {

// Clears n bytes at p in a way the compiler may not drop (keys, once used).
void secure_wipe(void* p, std::size_t n);

// Stack the kernels may have used below the caller's frame: what burn_stack clears.
// The deepest keyed path takes about 14 KiB (a bulk draw's run of words, the cursor's
// buffer, a BLAKE2s kernel's blocks), and a signal that arrives in it makes the kernel
// save every register below that (some 3.5 KiB with AVX-512), so twice 16 KiB.
constexpr std::size_t BURN_STACK_BYTES = 32 * 1024;

// Clears the vector registers this CPU has (before keyed code's caller polls for
// signals: a handler's frames may reach deeper than any burn, and a signal there saves
// the registers as they are).
void clear_vector_registers();

// Clears the vector registers this CPU has, then BURN_STACK_BYTES of stack below the
// caller's frame (where the frames of the functions it called were, spills of
// key-derived state among them), then the thread's alternate signal stack (where a
// signal's frame saved the registers). Called on each thread that ran keyed code.
void burn_stack_and_registers();

}  // namespace ostrel
