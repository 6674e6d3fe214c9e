// Wipes that the compiler cannot drop (see wipe.hpp).
#include "wipe.hpp"

#include <csignal>
#include <cstring>

namespace ostrel {

void secure_wipe(void* p, std::size_t n) {
    std::memset(p, 0, n);
    // The memory is "used" after the clearing, so the stores cannot be dropped.
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

namespace {

#if defined(__x86_64__)
// ymm0-15 (and the whole of zmm0-15) to zero.
[[gnu::target("avx")]] void zero_ymm_registers() { __asm__ __volatile__("vzeroall" ::: "memory"); }

// vpxord on registers 16-31 of the width named (xmm or zmm): either zeroes the whole
// register, and all 16 are declared clobbered.
// clang-format off
#define OSTREL_ZERO(r) "vpxord %%" r ", %%" r ", %%" r "\n\t"
#define OSTREL_ZERO_16_31(w)                                                                      \
    OSTREL_ZERO(w "16") OSTREL_ZERO(w "17") OSTREL_ZERO(w "18") OSTREL_ZERO(w "19")                \
    OSTREL_ZERO(w "20") OSTREL_ZERO(w "21") OSTREL_ZERO(w "22") OSTREL_ZERO(w "23")                \
    OSTREL_ZERO(w "24") OSTREL_ZERO(w "25") OSTREL_ZERO(w "26") OSTREL_ZERO(w "27")                \
    OSTREL_ZERO(w "28") OSTREL_ZERO(w "29") OSTREL_ZERO(w "30") OSTREL_ZERO(w "31")
#define OSTREL_CLOBBERS_16_31                                                                     \
    "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23",                        \
    "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31"
// clang-format on

// zmm16-31, which vzeroall leaves alone. The 128-bit EVEX form zeroes the whole
// register, as the 512-bit one does, without the wide-vector frequency licence that a
// 512-bit instruction takes on some CPUs (Skylake-SP: slower code after it for
// milliseconds); it needs AVX-512VL, which every CPU with AVX-512 but the Xeon Phi has.
[[gnu::target("avx512f,avx512vl")]] void zero_high_vector_registers() {
    __asm__ __volatile__(OSTREL_ZERO_16_31("xmm")::: OSTREL_CLOBBERS_16_31);
}

// The same on a CPU with AVX-512F alone.
[[gnu::target("avx512f")]] void zero_high_zmm_registers() {
    __asm__ __volatile__(OSTREL_ZERO_16_31("zmm")::: OSTREL_CLOBBERS_16_31);
}

#undef OSTREL_ZERO
#undef OSTREL_ZERO_16_31
#undef OSTREL_CLOBBERS_16_31

// xmm0-15 on a CPU without AVX.
void zero_xmm_registers() {
    __asm__ __volatile__(
        "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
        "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
        "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
              "xmm13", "xmm14", "xmm15");
}

}  // namespace

void clear_vector_registers() {
    if (__builtin_cpu_supports("avx")) {
        zero_ymm_registers();
    } else {
        zero_xmm_registers();
    }
    if (__builtin_cpu_supports("avx512vl")) {
        zero_high_vector_registers();
    } else if (__builtin_cpu_supports("avx512f")) {
        zero_high_zmm_registers();
    }
}
#else
}  // namespace

void clear_vector_registers() {}
#endif

namespace {

// A frame of its own, below the caller's, cleared whole.
[[gnu::noinline]] void burn_stack() {
    unsigned char area[BURN_STACK_BYTES];
    secure_wipe(area, sizeof area);
}

// A signal that arrives while keyed code runs makes the kernel save every register,
// vector registers with key material among them, in a frame on the thread's alternate
// signal stack, if it has one (faulthandler installs one, and CPython's handlers run
// on it): memory no burn of the ordinary stack reaches, left as it was after the
// handler returns. So that is cleared too, unless this very code runs on it (from a
// signal handler); a signal that arrives during the clearing saves registers that no
// longer hold anything secret, in a frame dead once the handler returns.
void wipe_alternate_signal_stack() {
    stack_t alternate;
    if (::sigaltstack(nullptr, &alternate) != 0) return;
    if ((alternate.ss_flags & (SS_DISABLE | SS_ONSTACK)) != 0 || alternate.ss_sp == nullptr) return;
    secure_wipe(alternate.ss_sp, alternate.ss_size);
}

}  // namespace

void burn_stack_and_registers() {
    // The registers first: a signal during the burn saves them below the burnt area.
    clear_vector_registers();
    burn_stack();
    wipe_alternate_signal_stack();
}

}  // namespace ostrel
