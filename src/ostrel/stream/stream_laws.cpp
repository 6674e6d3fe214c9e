// The laws of the stream's bulk draws (see stream_laws.hpp): Stirling's series' tail
// and ln(k!).
#include "stream_laws.hpp"

namespace ostrel {
namespace detail {

double stirling_tail(double k) {
    // Below 16 from lgamma itself, once; the series' fifth term, -1 / (1188 (k + 1)^9),
    // is below 1e-14 from 16 on.
    static const auto exact = [] {
        struct Table {
            double value[16];
        } table{};
        for (int i = 0; i < 16; ++i) {
            const double z = i + 1.0;
            int sign;
            table.value[i] = ::lgamma_r(z, &sign) - ((i + 0.5) * std::log(z) - z + 0.5 * std::log(2.0 * M_PI));
        }
        return table;
    }();
    if (k < 16.0) return exact.value[static_cast<int>(k)];
    const double r = 1.0 / (k + 1.0), r2 = r * r;
    return (1.0 / 12.0 - (1.0 / 360.0 - (1.0 / 1260.0 - r2 / 1680.0) * r2) * r2) * r;
}

double log_factorial(double k) {
    // lgamma_r: lgamma would write the global sign from every thread at once.
    static const auto exact = [] {
        struct Table {
            double value[1024];
        } table{};
        for (int i = 0; i < 1024; ++i) {
            int sign;
            table.value[i] = ::lgamma_r(i + 1.0, &sign);
        }
        return table;
    }();
    if (k < 1024.0) return exact.value[static_cast<int>(k)];
    return (k + 0.5) * std::log(k + 1.0) - (k + 1.0) + 0.5 * std::log(2.0 * M_PI) + stirling_tail(k);
}

}  // namespace detail
}  // namespace ostrel
