// ostrel._bridges' bulk draws for ostrel.Generator's array paths: a caller's array
// filled with values of the keyed stream under a fresh key (ostrel/stream/stream_draws.hpp),
// split over the threads set, interruptible; and bytes straight from the stream.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "common.hpp"
#include "ostrel/core/fresh.hpp"
#include "ostrel/stream/stream_draws.hpp"

namespace ostrel_bridges {

namespace {

using Element = ostrel::StreamDraw::Element;
using Law = ostrel::StreamDraw::Law;

// A buffer's native format: bools ('?', one byte of 0 or 1) are filled as bytes.
bool is_bools(const Py_buffer& view) {
    return view.format != nullptr && std::strcmp(view.format, "?") == 0 && view.itemsize == 1;
}

// The element a buffer's native format stores, or false when it is none of ours.
bool element_of(const Py_buffer& view, bool integers, Element* element) {
    const char* format = view.format == nullptr ? "B" : view.format;
    if (std::strlen(format) != 1) return false;
    if (integers && is_bools(view)) {
        *element = Element::u8;
        return true;
    }
    if (!integers) {
        if (*format == 'd' && view.itemsize == 8)
            *element = Element::f64;
        else if (*format == 'f' && view.itemsize == 4)
            *element = Element::f32;
        else
            return false;
        return true;
    }
    if (std::strchr("bBhHiIlLqQnN", *format) == nullptr) return false;
    switch (view.itemsize) {
        case 8:
            *element = Element::u64;
            return true;
        case 4:
            *element = Element::u32;
            return true;
        case 2:
            *element = Element::u16;
            return true;
        case 1:
            *element = Element::u8;
            return true;
        default:
            return false;
    }
}

// Fills `target` (a writable C-contiguous array) with `draw`. None, or null with the error set.
PyObject* draw_into(PyObject* target, ostrel::StreamDraw draw) {
    Py_buffer view;
    if (PyObject_GetBuffer(target, &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) return nullptr;
    bool ok = element_of(view, draw.law == Law::bounded, &draw.element);
    if (!ok) {
        PyErr_SetString(PyExc_TypeError, draw.law == Law::bounded ? "an array of native integers or bools is needed"
                                                                  : "an array of native float64 or float32 is needed");
    } else if (draw.law == Law::bounded && is_bools(view) && (draw.low > 1 || draw.span_minus_1 > 1 - draw.low)) {
        // Any other byte in a bool is no bool NumPy knows.
        PyErr_SetString(PyExc_ValueError, "a bool array holds only the values 0 and 1");
        ok = false;
    } else {
        const auto count = static_cast<std::size_t>(view.len / view.itemsize);
        ok = guarded([&] { ostrel::draw_fresh_stream(draw, view.buf, count, true); });
    }
    PyBuffer_Release(&view);
    if (!ok) return nullptr;
    Py_RETURN_NONE;
}

// The laws of draw(out, law, a, b), by the name of ostrel.Generator's method.
constexpr struct {
    const char* name;
    Law law;
    bool standard;
} LAWS[] = {
    {"random", Law::unit, true},
    {"uniform", Law::uniform, false},
    {"standard_normal", Law::normal, true},
    {"normal", Law::normal, false},
    {"standard_exponential", Law::exponential, true},
    {"exponential", Law::exponential, false},
};

}  // namespace

// draw(out, law, a, b): out filled with the values of the law named as the method
// that draws it: random (unit), uniform (a + b U), standard_normal, normal (a + b Z),
// standard_exponential, exponential (b E). Counted as a bulk call of that law.
PyObject* draw(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 4) {
        PyErr_SetString(PyExc_TypeError, "draw(out, law, a, b) takes four arguments");
        return nullptr;
    }
    const char* name = PyUnicode_AsUTF8(args[1]);
    if (name == nullptr) return nullptr;
    const auto* row = std::find_if(std::begin(LAWS), std::end(LAWS),
                                   [name](const auto& law) { return std::strcmp(law.name, name) == 0; });
    if (row == std::end(LAWS)) {
        PyErr_Format(PyExc_ValueError, "unknown law %R", args[1]);
        return nullptr;
    }
    ostrel::StreamDraw request;
    request.law = row->law;
    request.standard = row->standard;
    request.a = PyFloat_AsDouble(args[2]);
    if (request.a == -1.0 && PyErr_Occurred()) return nullptr;
    request.b = PyFloat_AsDouble(args[3]);
    if (request.b == -1.0 && PyErr_Occurred()) return nullptr;
    PyObject* done = draw_into(args[0], request);
    if (done != nullptr) count_bulk_call(row->name);
    return done;
}

// draw_integers(out, low, span_minus_1): out filled with low + an integer uniform in
// [0, span_minus_1] (both taken modulo 2^64, stored cut to the element's width; in
// a bool array within 0 and 1).
PyObject* draw_integers(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 3) {
        PyErr_SetString(PyExc_TypeError, "draw_integers(out, low, span_minus_1) takes three arguments");
        return nullptr;
    }
    ostrel::StreamDraw request;
    request.law = Law::bounded;
    request.low = PyLong_AsUnsignedLongLongMask(args[1]);
    if (request.low == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return nullptr;
    request.span_minus_1 = PyLong_AsUnsignedLongLongMask(args[2]);
    if (request.span_minus_1 == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return nullptr;
    PyObject* done = draw_into(args[0], request);
    if (done != nullptr) count_bulk_call("integers");
    return done;
}

// stream_bytes(n): n bytes of the stream under a fresh key (a bulk call of `bytes`).
PyObject* stream_bytes(PyObject*, PyObject* arg) {
    PyObject* bytes = bytes_from_words(arg, "negative argument not allowed", [](std::uint64_t* out, std::size_t n) {
        return guarded([&] { ostrel::fill_fresh_stream(out, n, true); });
    });
    if (bytes != nullptr) count_bulk_call("bytes");
    return bytes;
}

// shuffle(array, law): the items along the first axis of a writable C-contiguous array
// (its rows, for more than one dimension) in a uniformly random order under a fresh
// key; counted as a bulk call of `law` (shuffle or permutation). Arrays of Python
// objects are refused: their items are references, which NumPy's own method moves.
PyObject* shuffle(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_SetString(PyExc_TypeError, "shuffle(array, law) takes two arguments");
        return nullptr;
    }
    const char* law = PyUnicode_AsUTF8(args[1]);
    if (law == nullptr) return nullptr;
    Py_buffer view;
    if (PyObject_GetBuffer(args[0], &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) return nullptr;
    bool ok = view.ndim >= 1 && (view.format == nullptr || std::strchr(view.format, 'O') == nullptr);
    if (!ok) {
        PyErr_SetString(PyExc_TypeError, "an array of at least one dimension, without Python objects, is needed");
    } else {
        const auto n = static_cast<std::size_t>(view.shape[0]);
        const std::size_t item = n == 0 ? 0 : static_cast<std::size_t>(view.len) / n;
        ok = guarded([&] { ostrel::shuffle_fresh_stream(view.buf, n, item, true); });
    }
    PyBuffer_Release(&view);
    if (!ok) return nullptr;
    count_bulk_call(law);
    Py_RETURN_NONE;
}

}  // namespace ostrel_bridges
