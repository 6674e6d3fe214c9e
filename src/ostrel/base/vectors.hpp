// Vector sizes that come from callers: a count no vector can hold is refused
// with the length error std::vector's own constructor throws, before anything
// is drawn or allocated.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace ostrel {

[[noreturn]] inline void throw_length_error() {
    throw std::length_error("cannot create std::vector larger than max_size()");
}

// reserve(n), with the constructor's message rather than reserve's for an impossible n.
template <class V>
void reserve_checked(V& v, std::size_t n) {
    if (n > v.max_size()) throw_length_error();
    v.reserve(n);
}

// n, or the length error if a vector of T could not hold n elements.
template <class T>
std::size_t checked_count(std::size_t n) {
    if (n > std::vector<T>().max_size()) throw_length_error();
    return n;
}

}  // namespace ostrel
