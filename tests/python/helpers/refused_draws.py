"""Every drawing method of NumPy's Generator, and a few of RandomState's, on our
words while the kernel refuses entropy (run with helpers/refuse_entropy.c preloaded):

    python -m helpers.refused_draws

/dev/urandom is refused after import. Prints one line per call: its name and how it
ended: "OSError", "SystemError<-OSError" (NumPy's per-value loops cannot raise, so
the OSError set for them surfaces so), "drew" (a value came back) or another error.
Then entropy comes back and each form draws once more ("after" lines)."""

import ctypes
import sys

import numpy as np

import ostrel
from test_bridges import GENERATOR_CALLS

shim = ctypes.CDLL(None)

# Calls whose rejection loops would spin on a constant word handed out after a failed
# refill, and scalar draws after a failed call (a half word left from it must not reach them).
EXTRA = [
    ("integers", (0, 3), {"size": 900}),
    ("integers", (0, 3), {"size": 900}),
    ("integers", ([0, 1], [3, 5]), {}),
    ("choice", (3,), {}),
    ("integers", (0, 3), {}),
    ("integers", (0, 2**32), {"dtype": np.uint32}),
    ("poisson", (100,), {}),
    ("beta", (0.5, 0.5), {}),
    ("hypergeometric", (10, 20, 5), {"size": 100}),
    ("logseries", (0.9,), {"size": 100}),
    ("random", (), {}),
    ("standard_normal", (10**5,), {}),  # many words through NumPy's loop
]
# A failed normal draw must not leave ostrel.RandomState a spare for the next call.
RANDOM_STATE_CALLS = [
    ("randint", (0, 6, 1000), {}),
    ("standard_normal", (), {}),
    ("standard_normal", (), {}),
    ("normal", (0.0, 1.0, 3), {}),
    ("permutation", (10,), {}),
]


def outcome(call):
    try:
        call()
    except OSError:
        return "OSError"
    except SystemError as e:
        return "SystemError<-OSError" if isinstance(e.__cause__, OSError) else f"SystemError: {e}"
    except Exception as e:
        return f"{type(e).__name__}: {e}"
    return "drew"


def c_interface_calls():
    """Draws through the bit generator's C functions, as ctypes, cffi and numba callers
    make them (with no error channel of their own), each on a fresh bit generator."""
    calls = {}
    ctypes_interface = ostrel.BitGenerator().ctypes
    calls["ctypes.next_uint64"] = lambda: [ctypes_interface.next_uint64(ctypes_interface.state) for _ in range(100)]
    try:
        import numba
    except ImportError:
        return calls
    warm, cold = ostrel.BitGenerator().ctypes, ostrel.BitGenerator().ctypes  # each keeps its bit generator
    next_double = warm.next_double

    @numba.njit
    def doubles(n, state):
        out = np.empty(n)
        for i in range(n):
            out[i] = next_double(state)
        return out

    doubles(1, warm.state_address)  # compiled while entropy answers
    calls["numba.next_double"] = lambda: doubles(10**5, cold.state_address)
    return calls


def main():
    forms = {"ostrel.Generator": ostrel.Generator(), "numpy.Generator": np.random.Generator(ostrel.BitGenerator())}
    c_calls = c_interface_calls()
    shim.refuse_urandom()
    calls = [(name, args, {}) for name, (args, _) in GENERATOR_CALLS.items() if name != "spawn"] + EXTRA
    for form, g in forms.items():
        for name, args, kwargs in calls:
            print(form, name, outcome(lambda: getattr(g, name)(*args, **kwargs)))
    rs = ostrel.RandomState()
    for name, args, kwargs in RANDOM_STATE_CALLS:
        print("ostrel.RandomState", name, outcome(lambda: getattr(rs, name)(*args, **kwargs)))
    others = {
        "random_raw": lambda: ostrel.BitGenerator().random_raw(10**5),
        "random_raw(output=False)": lambda: ostrel.BitGenerator().random_raw(10**5, output=False),
        "Random.random": lambda: ostrel.Random().random(),
        "Random.gauss": lambda: ostrel.Random().gauss(0.0, 1.0),
        "Random.randbytes": lambda: ostrel.Random().randbytes(10**5),
        **c_calls,
    }
    for name, call in others.items():
        print("other", name, outcome(call))
    shim.allow_urandom()
    g = forms["numpy.Generator"]
    print("after", "numpy.Generator", outcome(lambda: g.integers(0, 3, size=900)))
    print("after", "ostrel.Generator", outcome(lambda: forms["ostrel.Generator"].standard_normal(10**4)))
    print("after", "ostrel.RandomState", outcome(lambda: rs.standard_normal(3)))
    print("after", "Random", outcome(lambda: ostrel.Random().random()))


if __name__ == "__main__":
    sys.exit(main())
