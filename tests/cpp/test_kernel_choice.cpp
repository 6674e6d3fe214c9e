// The choice of kernel on a table of CPUs: (vendor, family, model, features) -> the
// word hash's kernel (for short fills and long ones) and the stream's, through the very
// tables CMakeLists.txt orders and the rule of base/cpu.hpp, with the 512-bit kernels
// giving way for short fills on the CPUs where they slow the code after them; the
// kernels this process uses; and this CPU's identity as Linux reads it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "ostrel/base/cpu.hpp"
#include "ostrel/hash/word_hash.hpp"
#include "ostrel/stream/stream.hpp"

using namespace ostrel;

namespace {

using Features = std::set<std::string>;

// What each kernel's supported() asks of the CPU (checked against supported() on this
// machine below, so the table cannot drift from the kernels).
const std::map<std::string, Features>& required() {
    // A function-local static is built on first use and then shared, so returning a reference is
    // sound. An empty feature set marks a portable kernel that runs on every CPU.
    static const std::map<std::string, Features> table = {
        {"avx512", {"avx512f", "avx512dq"}},
        {"avx512vl", {"avx512f", "avx512vl"}},
        {"avx2", {"avx2"}},
        {"scalar", {}},
        {"aes_vaes512", {"avx512f", "avx512dq", "avx512bw", "vaes", "aes"}},
        {"aes_vaes256", {"avx2", "vaes", "aes"}},
        {"aes_ni", {"aes", "ssse3"}},
        {"blake2s_avx512", {"avx512f", "avx512dq"}},
        {"blake2s_avx512vl", {"avx512f", "avx512vl"}},
        {"blake2s_avx2", {"avx2"}},
        {"blake2s_scalar", {}},
    };
    return table;
}

// A kernel name missing from the table makes at() throw, so a new kernel needs a row in required()
// before it can be used here.
bool runs_on(const char* kernel, const Features& cpu) {
    for (const std::string& f : required().at(kernel))
        if (cpu.count(f) == 0) return false;
    return true;
}

// Each feature needs its own line because the name must be a literal. A feature added to
// required() without a line here is reported as a test failure when it is looked up.
bool this_cpu_has(const std::string& f) {
    // __builtin_cpu_supports takes a string literal only.
    if (f == "avx512f") return __builtin_cpu_supports("avx512f");
    if (f == "avx512dq") return __builtin_cpu_supports("avx512dq");
    if (f == "avx512bw") return __builtin_cpu_supports("avx512bw");
    if (f == "avx512vl") return __builtin_cpu_supports("avx512vl");
    if (f == "avx2") return __builtin_cpu_supports("avx2");
    if (f == "vaes") return __builtin_cpu_supports("vaes");
    if (f == "aes") return __builtin_cpu_supports("aes");
    if (f == "ssse3") return __builtin_cpu_supports("ssse3");
    ADD_FAILURE() << "no check for feature " << f;
    return false;
}

// Applies the real selection rule to an invented CPU: the kernel table and choose_kernel are the
// library's own, but support is looked up in required() instead of asking the host. The default of
// 0 words stands for a short fill. Returning a std::string makes the comparisons with the expected
// names go by text, not by pointer.
template <class Kernel>
std::string chosen(const Kernel* (*table)(std::size_t*), const CpuModel& cpu, const Features& features,
                   std::size_t words = 0) {
    std::size_t count = 0;
    const Kernel* kernels = table(&count);
    const std::size_t i = choose_kernel(
        kernels, count, cpu, words, [&](const Kernel& k) { return runs_on(k.name, features); },
        [](const Kernel& k) { return k.vector_bits(); });
    return kernels[i].name;
}

// These sets must stay above CASES: objects at namespace scope in one source file are initialized
// in order, and the rows copy them.
const Features AVX2_AES = {"avx2", "aes", "ssse3"};
// There is no vaes here, so neither aes_vaes512 nor aes_vaes256 can run and the stream falls to
// aes_ni whatever the rule on wide vectors says.
const Features SKYLAKE_SP = {"avx512f", "avx512dq", "avx512bw", "avx512vl", "avx2", "aes", "ssse3"};
const Features ICE_LAKE = {"avx512f", "avx512dq", "avx512bw", "avx512vl", "avx2", "vaes", "aes", "ssse3"};

// The word hash's kernel for short fills (the cache's refills) and for long ones (at
// least WIDE_VECTORS_PAY_FROM_WORDS words), and the stream's.
struct Case {
    const char* cpu;
    CpuModel model;
    Features features;
    const char* hash;
    const char* hash_long;
    // Checked only with the default word count of 0, so 512-bit stream kernels give way on the
    // affected CPUs.
    const char* stream;
};

// Each row fixes both the identity and the features, since either can change the result. For
// Skylake-SP, avx512 can run but is 512 bits wide, so a short fill moves on to avx512vl; a long
// fill keeps avx512. Without avx512vl the short fill goes on to avx2, and without that to scalar.
// Knights Landing gets avx2 at both sizes for another reason: avx512f alone satisfies neither
// AVX-512 kernel.
const Case CASES[] = {
    // The licence: for short fills, 512-bit kernels give way to the next that runs.
    {"Skylake-SP / Cascade Lake / Cooper Lake",
     {CpuVendor::INTEL, 6, 0x55},
     SKYLAKE_SP,
     "avx512vl",
     "avx512",
     "aes_ni"},
    {"Skylake-SP with AES hidden (a guest)",
     {CpuVendor::INTEL, 6, 0x55},
     {"avx512f", "avx512dq", "avx512vl", "avx2"},
     "avx512vl",
     "avx512",
     "blake2s_avx512vl"},
    {"Skylake-SP with AVX-512F and DQ alone",
     {CpuVendor::INTEL, 6, 0x55},
     {"avx512f", "avx512dq", "avx2"},
     "avx2",
     "avx512",
     "blake2s_avx2"},
    {"Skylake-SP without AVX2 shown: the portable kernels",
     {CpuVendor::INTEL, 6, 0x55},
     {"avx512f", "avx512dq"},
     "scalar",
     "avx512",
     "blake2s_scalar"},
    {"Cannon Lake", {CpuVendor::INTEL, 6, 0x66}, ICE_LAKE, "avx512vl", "avx512", "aes_vaes256"},
    // No licence: 512-bit first.
    {"Ice Lake-SP", {CpuVendor::INTEL, 6, 0x6A}, ICE_LAKE, "avx512", "avx512", "aes_vaes512"},
    {"Ice Lake client", {CpuVendor::INTEL, 6, 0x7E}, ICE_LAKE, "avx512", "avx512", "aes_vaes512"},
    {"Sapphire Rapids", {CpuVendor::INTEL, 6, 0x8F}, ICE_LAKE, "avx512", "avx512", "aes_vaes512"},
    {"Zen 4", {CpuVendor::AMD, 0x19, 0x61}, ICE_LAKE, "avx512", "avx512", "aes_vaes512"},
    {"Zen 4 reporting Skylake-SP's model number",
     {CpuVendor::AMD, 0x19, 0x55},
     ICE_LAKE,
     "avx512",
     "avx512",
     "aes_vaes512"},
    {"Xeon Phi (Knights Landing): F without DQ or VL",
     {CpuVendor::INTEL, 6, 0x57},
     {"avx512f", "avx2", "aes", "ssse3"},
     "avx2",
     "avx2",
     "aes_ni"},
    {"an unknown vendor", {CpuVendor::OTHER, 6, 0x55}, ICE_LAKE, "avx512", "avx512", "aes_vaes512"},
    // No AVX-512: nothing to give way.
    {"Skylake client", {CpuVendor::INTEL, 6, 0x5E}, AVX2_AES, "avx2", "avx2", "aes_ni"},
    {"Zen 2", {CpuVendor::AMD, 0x17, 0x31}, AVX2_AES, "avx2", "avx2", "aes_ni"},
    {"no vector instructions at all", {CpuVendor::INTEL, 6, 0x55}, {}, "scalar", "scalar", "blake2s_scalar"},
};

TEST(KernelChoice, EachCpuOfTheTableGetsItsKernels) {
    for (const Case& c : CASES) {
        EXPECT_EQ(chosen(hash_kernels, c.model, c.features), c.hash) << c.cpu;
        // The two sides of the threshold are tested one word apart: one word less still counts as
        // a short fill, and the threshold itself already counts as long.
        EXPECT_EQ(chosen(hash_kernels, c.model, c.features, WIDE_VECTORS_PAY_FROM_WORDS - 1), c.hash) << c.cpu;
        EXPECT_EQ(chosen(hash_kernels, c.model, c.features, WIDE_VECTORS_PAY_FROM_WORDS), c.hash_long) << c.cpu;
        EXPECT_EQ(chosen(stream_kernels, c.model, c.features), c.stream) << c.cpu;
    }
}

TEST(KernelChoice, TheLicenceCoversIntelFamilySixBeforeIceLakeOnly) {
    // Sweeps all model numbers up to 0xFF, so a range drawn too wide around 0x55 or 0x66 would
    // fail. The other two checks repeat the sweep with a different vendor and a different family,
    // because a matching model number alone must not be enough.
    for (unsigned model = 0; model < 0x100; ++model) {
        EXPECT_EQ(wide_vectors_slow_what_follows({CpuVendor::INTEL, 6, model}), model == 0x55 || model == 0x66)
            << std::hex << model;
        EXPECT_FALSE(wide_vectors_slow_what_follows({CpuVendor::AMD, 6, model}));
        EXPECT_FALSE(wide_vectors_slow_what_follows({CpuVendor::INTEL, 15, model}));
    }
}

TEST(KernelChoice, TheTableOfFeaturesIsEveryKernelsOwn) {
    std::size_t count = 0;
    const HashKernel* hashes = hash_kernels(&count);
    for (std::size_t k = 0; k < count; ++k) {
        // This assertion ends the test before the at() below could throw for a kernel that has no
        // row.
        ASSERT_EQ(required().count(hashes[k].name), 1U) << hashes[k].name;
        bool all = true;
        for (const std::string& f : required().at(hashes[k].name)) all = all && this_cpu_has(f);
        // Equality checks both directions: a feature missing from the table and one listed
        // needlessly can each make the two answers differ, depending on what the host CPU has.
        EXPECT_EQ(hashes[k].supported(), all) << hashes[k].name;
    }
    // This call overwrites count with the number of stream kernels, so the loop over the hash
    // kernels has to be finished first.
    const StreamKernel* streams = stream_kernels(&count);
    for (std::size_t k = 0; k < count; ++k) {
        ASSERT_EQ(required().count(streams[k].name), 1U) << streams[k].name;
        bool all = true;
        for (const std::string& f : required().at(streams[k].name)) all = all && this_cpu_has(f);
        EXPECT_EQ(streams[k].supported(), all) << streams[k].name;
    }
}

TEST(KernelChoice, EveryKernelStatesItsVectorWidth) {
    // The selection rule reads these widths to decide which kernels give way. avx512vl uses
    // AVX-512 instructions on 256-bit vectors, so it must state 256, or it would be passed over
    // along with avx512.
    const std::map<std::string, unsigned> widths = {
        {"avx512", 512},           {"avx512vl", 256},     {"avx2", 256},          {"scalar", 32},
        {"aes_vaes512", 512},      {"aes_vaes256", 256},  {"aes_ni", 128},        {"blake2s_avx512", 512},
        {"blake2s_avx512vl", 256}, {"blake2s_avx2", 256}, {"blake2s_scalar", 32},
    };
    std::size_t count = 0;
    const HashKernel* hashes = hash_kernels(&count);
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(hashes[k].vector_bits(), widths.at(hashes[k].name));
    const StreamKernel* streams = stream_kernels(&count);
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(streams[k].vector_bits(), widths.at(streams[k].name));
}

TEST(KernelChoice, FillsUseTheKernelOfTheirSize) {
    std::size_t count = 0;
    const HashKernel* hashes = hash_kernels(&count);
    // Repeats the selection with the host's own identity and the kernels' own supported(), unlike
    // chosen() above, which simulates both. It returns an address, so the checks below require the
    // very same table entry and not just an equal name.
    auto choice = [&](std::size_t words) {
        return &hashes[choose_kernel(
            hashes, count, this_cpu(), words, [](const HashKernel& k) { return k.supported(); },
            [](const HashKernel& k) { return k.vector_bits(); })];
    };
    EXPECT_EQ(&active_hash_kernel(), choice(0));
    // Below the threshold the size makes no difference: every fill gets the active kernel, which
    // is the choice for 0 words.
    for (const std::size_t words : {std::size_t{0}, std::size_t{1024}, WIDE_VECTORS_PAY_FROM_WORDS - 1})
        EXPECT_EQ(&hash_kernel_for(words), &active_hash_kernel()) << words;
    for (const std::size_t words : {WIDE_VECTORS_PAY_FROM_WORDS, std::size_t{1000000}})
        EXPECT_EQ(&hash_kernel_for(words), choice(words)) << words;
}

// family and model of /proc/cpuinfo's first processor, as Linux decodes cpuid.
TEST(KernelChoice, ThisCpuIsTheOneLinuxNames) {
    std::ifstream info("/proc/cpuinfo");
    if (!info) GTEST_SKIP() << "no /proc/cpuinfo";
    std::string line, vendor;
    // -1 marks a field not read yet. The loop stops once all three are known, so later processors
    // in the listing are not read.
    int family = -1, model = -1;
    while (std::getline(info, line) && (vendor.empty() || family < 0 || model < 0)) {
        const auto colon = line.find(':');
        // Blank lines separate the processors and have no colon.
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        // Keys are padded with tabs before the colon. Trimming them allows exact comparison, which
        // keeps "model name" from being taken for "model".
        key.erase(key.find_last_not_of(" \t") + 1);
        std::istringstream value(line.substr(colon + 1));
        if (key == "vendor_id") value >> vendor;
        if (key == "cpu family") value >> family;
        if (key == "model") value >> model;
    }
    const CpuModel cpu = this_cpu();
    // A vendor string other than these two must map to OTHER, which is also what the test expects
    // when no vendor line was found.
    EXPECT_EQ(cpu.vendor, vendor == "GenuineIntel"   ? CpuVendor::INTEL
                          : vendor == "AuthenticAMD" ? CpuVendor::AMD
                                                     : CpuVendor::OTHER);
    EXPECT_EQ(static_cast<int>(cpu.family), family);
    EXPECT_EQ(static_cast<int>(cpu.model), model);
}

}  // namespace
