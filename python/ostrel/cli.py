"""The ostrel command line: draws, information about the generator, a quick benchmark.

python -m ostrel [COMMAND ...]   (also installed as the `ostrel` command)

The draws (bytes, int, float, normal, choice) come from the keyed stream, the
bridges' word source (a fresh 256-bit key per fill: AES-256-CTR where the CPU has
AES instructions, keyed BLAKE2s elsewhere); the tour shows the library's own
functions. Output streams like the shell's own tools: bytes in
fixed-size chunks of whole words, values one per line in chunks, in constant memory; a closed pipe ends
the program as it ends `seq` or `head`; a full disk or a closed standard output
is one line on standard error and status 1; Ctrl-C is status 130, quietly;
long jobs show progress on a terminal.
"""

import argparse
import base64
import errno
import io
import os
import random as _stdlib_random
import secrets
import signal
import sys
import time
import timeit
import warnings
from collections.abc import Callable
from dataclasses import dataclass

import numpy as np

import ostrel

from . import _bridges, _c_core

# Counts are Python ints up to what a 64-bit count holds; sizes take suffixes as
# head(1) does: K, M, G, T are powers of 1024 (KiB, MiB, GiB, TiB too), KB, MB,
# GB, TB powers of 1000.
_MAX_COUNT = 2**63 - 1
_SUFFIXES = {
    "": 1,
    "K": 2**10,
    "M": 2**20,
    "G": 2**30,
    "T": 2**40,
    "KIB": 2**10,
    "MIB": 2**20,
    "GIB": 2**30,
    "TIB": 2**40,
    "KB": 10**3,
    "MB": 10**6,
    "GB": 10**9,
    "TB": 10**12,
}


def _count(text):
    digits = text.rstrip("kKmMgGtTiIbB")
    unit = _SUFFIXES.get(text[len(digits) :].upper())
    try:
        n = int(digits)
    except ValueError:
        n = None
    if n is None or unit is None:
        raise argparse.ArgumentTypeError(
            f"invalid count: {text!r} (a whole number, optionally with K, M, G, T, KiB, MiB, GiB, TiB)"
        )
    n *= unit
    if n < 0:
        raise argparse.ArgumentTypeError(f"must be >= 0, got {n}")
    if n > _MAX_COUNT:
        raise argparse.ArgumentTypeError(f"too large: {text} (at most 2**63 - 1)")
    return n


def _int64(text):
    try:
        n = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"invalid integer: {text!r}") from None
    if not -(2**63) <= n < 2**63:
        raise argparse.ArgumentTypeError(f"must fit a signed 64-bit integer, got {n}")
    return n


_MAX_THREADS = 256


def _threads(text):
    n = _int64(text)
    if not 1 <= n <= _MAX_THREADS:
        raise argparse.ArgumentTypeError(f"must be between 1 and {_MAX_THREADS}, got {n}")
    return n


def _real(text):
    try:
        return float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"invalid number: {text!r}") from None


class _UsageError(Exception):
    """A request the command cannot serve (bad parameters): one usage line, status 2."""


class _NoEntropy(Exception):
    """The kernel refused the entropy of a stream key: one line, status 1."""


class _Parser(argparse.ArgumentParser):
    # argparse drops errors writing help, usage and version text; here they are
    # write errors like any other (a full disk is status 1, not 0).
    def _print_message(self, message, file=None):
        if message:
            if file is sys.stdout:
                _write_text(message)
            else:
                _to_stderr(message)

    def error(self, message):
        # Usage and message on standard error, status 2, whatever became of the
        # streams (argparse writes the usage to standard output when standard error is closed).
        _to_stderr(f"{self.format_usage()}{self.prog}: error: {message}\n")
        raise SystemExit(2)


@dataclass(frozen=True)
class _Command:
    """One command: its help, its arguments, and what it runs (run(args))."""

    name: str
    help: str
    description: str
    run: Callable[[argparse.Namespace], None]
    arguments: Callable[[argparse.ArgumentParser], None] = lambda _parser: None
    # A stream's arguments for a run without end (it takes --quiet and shows progress
    # on a terminal); None for a command that writes once.
    endless: tuple[str, ...] | None = None
    example: tuple[str, ...] = ()  # the arguments of a small run (the tests run each command so)


def _count_option(parser, what):
    parser.add_argument("-n", type=_count, default=1, metavar="K", help=f"how many {what} (default 1)")


def _bytes_arguments(parser):
    parser.add_argument(
        "n", type=_count, metavar="N", help="how many bytes (suffixes K, M, G, T, KiB, MiB, GiB, TiB, KB, MB, GB, TB)"
    )
    fmt = parser.add_mutually_exclusive_group()
    fmt.add_argument("--hex", dest="format", action="store_const", const="hex", help="hexadecimal (default)")
    fmt.add_argument("--base64", dest="format", action="store_const", const="base64", help="base64")
    fmt.add_argument("--raw", dest="format", action="store_const", const="raw", help="the raw bytes")
    parser.add_argument(
        "--threads",
        type=_threads,
        default=None,
        metavar="T",
        help=f"threads filling large outputs, 1 to {_MAX_THREADS} (default: the CPUs available, at most 8)",
    )


def _int_arguments(parser):
    parser.add_argument("a", type=_int64, metavar="A", help="lowest value")
    parser.add_argument("b", type=_int64, metavar="B", help="highest value")
    _count_option(parser, "values")


def _normal_arguments(parser):
    parser.add_argument("--mu", type=_real, default=0.0, help="mean (default 0)")
    parser.add_argument("--sigma", type=_real, default=1.0, help="standard deviation, > 0 (default 1)")
    _count_option(parser, "values")


def _choice_arguments(parser):
    parser.add_argument("items", nargs="+", metavar="ITEMS", help="the items to choose from")
    _count_option(parser, "picks")


def _bench_arguments(parser):
    parser.add_argument("--number", type=_count, default=100_000, help="calls per measurement (default 100000)")


def _run_bytes(args):
    # A bulk producer, like `xz -T0`: it may use the CPUs it has (threads live
    # only within each chunk's fill, and --threads 1 keeps it to one).
    ostrel.set_threads(args.threads or min(8, len(os.sched_getaffinity(0))))
    _stream_bytes(args.n, args.format, args.quiet)


def _values(draw_for):
    """run(args) of a value command: draw_for(args, g) gives draw(m), m values as a list."""

    def run(args):
        # Making the generator is a draw too: whatever it reads may be refused.
        _stream_values(args.n, draw_for(args, _drawing(ostrel.Generator)), args.quiet)

    return run


def _draw_int(args, g):
    def draw(m):
        if args.a > args.b:
            raise _UsageError("a must be <= b")
        return g.integers(args.a, args.b, size=m, dtype=np.int64, endpoint=True).tolist()

    return draw


def _draw_normal(args, g):
    def draw(m):
        if not args.sigma > 0:
            raise _UsageError("sigma must be > 0")
        return g.normal(args.mu, args.sigma, m).tolist()

    return draw


def _run_bench(args):
    if args.number == 0:
        raise _UsageError("--number must be > 0")
    _write_text(_captured(_bench, args.number))


# The commands, in the order --help lists them. Value commands check their
# parameters at the first draw, so an empty request never fails.
_COMMANDS = (
    _Command(
        "bytes",
        "N random bytes",
        "Print N random bytes (hex by default).",
        _run_bytes,
        _bytes_arguments,
        endless=("1T", "--raw"),
        example=("16",),
    ),
    _Command(
        "int",
        "integers from A to B",
        "Print K integers from A to B inclusive.",
        _values(_draw_int),
        _int_arguments,
        endless=("1", "6", "-n", "1T"),
        example=("1", "6"),
    ),
    _Command(
        "float",
        "floats in [0, 1)",
        "Print K floats in [0, 1), 53 random bits each.",
        _values(lambda _args, g: lambda m: g.random(m).tolist()),
        lambda parser: _count_option(parser, "values"),
        endless=("-n", "1T"),
    ),
    _Command(
        "normal",
        "normal deviates",
        "Print K normal deviates.",
        _values(_draw_normal),
        _normal_arguments,
        endless=("-n", "1T"),
    ),
    _Command(
        "choice",
        "pick among ITEMS",
        "Print K items picked among ITEMS.",
        _values(lambda args, g: lambda m: [args.items[i] for i in g.integers(0, len(args.items), m)]),
        _choice_arguments,
        endless=("a", "b", "-n", "1T"),
        example=("a", "b"),
    ),
    _Command(
        "info",
        "version, algorithm, entropy source, hash kernel, stream, batch size",
        "Show what this installation of ostrel runs.",
        lambda _args: _write_text(_captured(_info)),
    ),
    _Command(
        "bench",
        "quick speed comparison with the standard library",
        "Time a few calls against random, SystemRandom and secrets.",
        _run_bench,
        _bench_arguments,
        example=("--number", "10"),
    ),
    _Command(
        "tour",
        "a few draws of each kind (the default)",
        "A short tour of the library's draws.",
        lambda _args: _write_text(_captured(_tour)),
    ),
)


def _parser():
    p = _Parser(
        prog="ostrel",
        description="True random numbers from fresh kernel entropy. "
        "Without a command, shows a short tour of the library.",
        epilog="In Python: import ostrel; ostrel.random(), ostrel.gauss(0, 1), ...; "
        "NumPy's API on Ostrel's words: ostrel.Generator() (or "
        "numpy.random.Generator(ostrel.BitGenerator())), ostrel.RandomState() for scikit-learn; "
        "the standard library's: ostrel.Random().",
    )
    # Not argparse's version action, which prints and exits before reading the rest.
    p.add_argument("--version", action="store_true", help="show the version and exit")
    sub = p.add_subparsers(dest="command", metavar="COMMAND")
    for command in _COMMANDS:
        sp = sub.add_parser(command.name, help=command.help, description=command.description)
        command.arguments(sp)
        if command.endless is not None:
            sp.add_argument("-q", "--quiet", action="store_true", help="no progress on standard error")
        sp.set_defaults(subparser=sp, entry=command)
    p.set_defaults(subparser=p, entry=_COMMANDS[-1])  # no command: the tour
    return p


def _tour(out):
    print(f"ostrel {_c_core.__version__}: {_c_core.__algorithm__}", file=out)
    print("random()           ", _c_core.random(), file=out)
    print("random_uint64()    ", _c_core.random_uint64(), file=out)
    print("randint(1, 6)      ", [_c_core.randint(1, 6) for _ in range(10)], file=out)
    print("uniform(-1, 1)     ", _c_core.uniform(-1.0, 1.0), file=out)
    print("gauss(0, 1)        ", _c_core.gauss(0.0, 1.0), file=out)
    print("random_bytes(8)    ", _c_core.random_bytes(8).hex(), file=out)
    items = ["rock", "paper", "scissors", "lizard", "spock"]
    print("choice             ", _c_core.choice(items), file=out)
    print("sample(k=3)        ", _c_core.sample(items, 3), file=out)
    deck = list(range(10))
    _c_core.shuffle(deck)
    print("shuffle(0..9)      ", deck, file=out)
    for name, args in [
        ("exponential", ()),
        ("gamma", (2.0,)),
        ("beta", (2.0, 5.0)),
        ("poisson", (4.0,)),
        ("student_t", (3.0,)),
        ("dirichlet", ([1.0, 1.0, 1.0],)),
    ]:
        call = f"{name}({', '.join(map(repr, args))})"
        print(f"{call:19}", getattr(_c_core, name)(*args), file=out)
    print("random_array((2,3))", _c_core.random_array((2, 3)).round(3).tolist(), file=out)
    print("ai dropout_mask(8) ", _c_core.AIRandom().dropout_mask(8).tolist(), file=out)
    print(
        "TorchGenerator.randint(0, 10, 5)", _c_core.integrations.TorchGenerator().randint(0, 10, 5).tolist(), file=out
    )
    g = _c_core.OstrelCore()
    print("OstrelCore().random_batch(3)", g.random_batch(3).tolist(), file=out)
    print("get_stats()        ", g.get_stats(), file=out)
    print("                    (calls counts values made: a whole batch at each cache refill)", file=out)
    print(
        "cuda.is_available()",
        _c_core.cuda.is_available(),
        "(a stub: Ostrel draws on the CPU, the CuPy adapter too)",
        file=out,
    )
    print(
        "numpy bridge       ",
        "ostrel.Generator().normal(size=3) =",
        ostrel.Generator().normal(size=3).round(3).tolist(),
        file=out,
    )
    print(
        "random bridge      ",
        "ostrel.Random().sample(range(100), 3) =",
        ostrel.Random().sample(range(100), 3),
        file=out,
    )


def _info(out):
    s = _c_core.OstrelCore().get_stats()
    print(f"version         {_c_core.__version__}", file=out)
    print(f"algorithm       {_c_core.__algorithm__}", file=out)
    print(f"core            {s.algorithm}", file=out)
    route = _c_core._entropy_route()
    note = "" if route in ostrel._KERNEL_ROUTES else ": the kernel refused entropy, words are NOT unpredictable"
    print(f"entropy source  {s.entropy_source} ({s.entropy_bits_per_call} bits per read)", file=out)
    print(f"kernel read     {route}{note}", file=out)
    print(f"hash kernel     {_c_core._hash_kernel}", file=out)
    stream, primitive = _bridges.stream_kernel()
    print(f"stream          {primitive} (kernel {stream})", file=out)
    print("word sources    the library's draws: the formula above, 64 bits of kernel entropy per batch", file=out)
    print(
        f"                the bridges and this command's draws: the {primitive} stream, a fresh 256-bit key per buffer",
        file=out,
    )
    print(f"batch size      {s.batch_size}", file=out)


def _bench(number, out):
    system = _stdlib_random.SystemRandom()
    rows = [
        ("ostrel.random()", _c_core.random),
        ("random.random()", _stdlib_random.random),
        ("SystemRandom().random()", system.random),
        ("ostrel.random_uint64()", _c_core.random_uint64),
        ("secrets.randbits(64)", lambda: secrets.randbits(64)),
    ]
    times = {name: min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e9 for name, fn in rows}
    base = times["random.random()"]
    print(f"{'call':26} {'ns/call':>8} {'vs random.random':>17}", file=out)
    for name, ns in times.items():
        print(f"{name:26} {ns:8.1f} {ns / base:16.2f}x", file=out)


class _Progress:
    """Done, rate and time left on standard error, for jobs past a second, on a terminal only."""

    def __init__(self, total, unit, quiet):
        self.total, self.unit = total, unit
        self.start = self.last = time.monotonic()
        self.shown = False
        self.on = not quiet and sys.stderr is not None and sys.stderr.isatty()

    def update(self, done):
        if not self.on:
            return
        now = time.monotonic()
        if now - self.start < 1.0 or now - self.last < 0.2:
            return
        self.last, self.shown = now, True
        rate = done / (now - self.start)
        left = (self.total - done) / rate if rate > 0 else float("inf")
        sys.stderr.write(
            f"\r{done:,}/{self.total:,} {self.unit} ({100 * done / self.total:.0f}%), "
            f"{rate:,.0f} {self.unit}/s, {left:.0f} s left   "
        )
        sys.stderr.flush()

    def finish(self):
        if self.shown:
            sys.stderr.write("\n")


# Words per chunk of `bytes`: 8 MiB raw (few thread starts and key reads a
# gigabyte), 1 MiB when formatted (the text is twice as large); values per chunk
# of the value commands.
_RAW_WORDS = 2**20
_WORDS = 2**17
_VALUES = 2**16
# base64 of a chunk concatenates cleanly when the chunk is a multiple of 3 bytes.
_B64_BYTES = 3 * 2**17


def _stream_bytes(n, fmt, quiet):
    progress = _Progress(n, "bytes", quiet)
    chunk = {"base64": _B64_BYTES, "raw": 8 * _RAW_WORDS}.get(fmt, 8 * _WORDS)
    words = np.empty(chunk // 8, dtype=np.uint64)  # one buffer, refilled with a fresh batch per chunk
    done = 0
    try:
        while done < n:
            size = min(chunk, n - done)
            _drawing(_bridges.fill_words, words[: (size + 7) // 8])
            data = memoryview(words).cast("B")[:size]
            if fmt == "raw":
                _write(data)
            elif fmt == "base64":
                _write(base64.b64encode(data))
            else:
                _write(data.hex().encode())
            done += size
            progress.update(done)
        if fmt != "raw":
            _write(b"\n")
    finally:
        progress.finish()


def _stream_values(n, draw, quiet):
    """draw(m) gives m values as a list; written one per line."""
    progress = _Progress(n, "values", quiet)
    done = 0
    try:
        while done < n:
            m = min(_VALUES, n - done)
            _write_text("\n".join(map(str, _drawing(draw, m))) + "\n")
            done += m
            progress.update(done)
    finally:
        progress.finish()


def _captured(show, *args):
    """What show(*args, out) prints, as one text (show only draws: it writes nowhere)."""
    out = io.StringIO()
    _drawing(show, *args, out)
    return out.getvalue()


def _drawing(draw, *args):
    """draw(*args), where an OSError is the kernel refusing entropy (the draws write
    nowhere): _NoEntropy, so that it is not taken for a write error."""
    try:
        return draw(*args)
    except SystemError as e:  # NumPy's per-value loops report the refusal so
        if not isinstance(e.__cause__, OSError):
            raise
        refusal = e.__cause__
    except OSError as e:
        refusal = e
    reason = os.strerror(refusal.errno) if refusal.errno else str(refusal)
    raise _NoEntropy(f"getrandom and /dev/urandom both failed ({reason})") from None


def _write(data):
    """Every byte of data to standard output, straight to its descriptor: a write may
    take part of it (a disk that fills, a size limit), so this writes until all is
    out or the system says why not (OSError). Nothing is buffered, so nothing is
    left to fail again at exit."""
    if sys.stdout is None:  # started with standard output closed
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))
    fd = sys.stdout.fileno()
    view = memoryview(data).cast("B")
    while view:
        written = os.write(fd, view)
        if written == 0:
            raise OSError(errno.EIO, os.strerror(errno.EIO))
        view = view[written:]


def _write_text(text):
    """text in standard output's encoding (UnicodeEncodeError when it cannot hold it)."""
    stream = sys.stdout
    encoding = getattr(stream, "encoding", None) or "utf-8"
    _write(text.encode(encoding, getattr(stream, "errors", None) or "strict"))


def _to_stderr(text):
    """text on standard error, if there is one to write to."""
    try:
        sys.stderr.write(text)
        sys.stderr.flush()
    except (OSError, AttributeError, ValueError):
        pass


def _fail(message, status):
    """One line on standard error, as the shell's tools say it, and the exit status."""
    _to_stderr(f"ostrel: {message}\n")
    return status


def _show_warning(message, category, filename, lineno, file=None, line=None):  # noqa: ARG001  (warnings' signature)
    text = str(message)
    _to_stderr(f"{text if text.startswith('ostrel: ') else f'ostrel: warning: {text}'}\n")


def main(argv=None):
    """Runs the command line; returns the exit status."""
    # A closed pipe ends the program as it ends the shell's tools: by SIGPIPE,
    # quietly, with the status the shell reports for them.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    # A warning (the kernel refused entropy) is one line, as the other messages are.
    warnings.showwarning = _show_warning
    try:
        parser = _parser()
        args = parser.parse_args(argv)
        if args.version:
            if args.command is not None:
                parser.error("--version takes no command")
            _write_text(f"ostrel {_c_core.__version__}\n")
            return 0
        try:
            args.entry.run(args)
        except _UsageError as e:
            args.subparser.error(str(e))
        return 0
    except SystemExit as e:  # argparse's --help and usage errors
        return 0 if e.code is None else e.code
    except KeyboardInterrupt:  # quietly, as the shell's tools end on Ctrl-C
        return 130
    except _NoEntropy as e:
        return _fail(f"no kernel entropy: {e}", 1)
    except OSError as e:
        return _fail(f"write error: {e.strerror or e}", 1)
    except UnicodeEncodeError as e:
        return _fail(f"cannot write {e.object[e.start : e.end]!r} in the output encoding {e.encoding}", 1)
