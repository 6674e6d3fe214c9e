// cpuid's vendor, family and model, and the rule for the wide-vector licence (cpu.hpp).
#include "cpu.hpp"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace ostrel {

// Falls back in stages: without cpuid the result is OTHER, 0, 0, and if only leaf 1 is unavailable
// the vendor is kept with family and model 0.
CpuModel this_cpu() {
    CpuModel cpu{CpuVendor::OTHER, 0, 0};
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return cpu;
    // The thirteenth byte stays zero and ends the string for strcmp. The vendor text is spread
    // over EBX, EDX, ECX, in that order.
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    if (std::strcmp(vendor, "GenuineIntel") == 0) {
        cpu.vendor = CpuVendor::INTEL;
    } else if (std::strcmp(vendor, "AuthenticAMD") == 0) {
        cpu.vendor = CpuVendor::AMD;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return cpu;
    const unsigned family = (eax >> 8) & 0xF, model = (eax >> 4) & 0xF;
    // The extended fields count only for certain base families. An eax of 0x50654 has family 6,
    // model 5 and extended model 5, giving model 0x55.
    cpu.family = family == 0xF ? family + ((eax >> 20) & 0xFF) : family;
    cpu.model = family == 0x6 || family == 0xF ? model | (((eax >> 16) & 0xF) << 4) : model;
#endif
    return cpu;
}

bool wide_vectors_slow_what_follows(const CpuModel& cpu) {
    return cpu.vendor == CpuVendor::INTEL && cpu.family == 6 && (cpu.model == 0x55 || cpu.model == 0x66);
}

}  // namespace ostrel
