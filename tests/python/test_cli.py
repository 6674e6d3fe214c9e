"""The command line, run as a user runs it: python -m ostrel ..."""

import base64
import importlib.metadata
import os
import pty
import shutil
import signal
import subprocess
import sys
import time

import pytest

from conftest import compile_shim, preloading, run_bounded
from ostrel.cli import _COMMANDS

VERSION = importlib.metadata.version("ostrel").encode()
# The installed command, beside this interpreter: its own entry point, not python -m.
COMMAND = os.path.join(os.path.dirname(sys.executable), "ostrel")
COMMANDS = [c.name for c in _COMMANDS]
STREAMS = [c for c in _COMMANDS if c.endless is not None]


def ostrel(*args, **kwargs):
    return run_bounded([sys.executable, "-m", "ostrel", *args], 120, **kwargs)


@pytest.mark.parametrize(
    ("args", "check"),
    [
        (["bytes", "16"], lambda out: len(bytes.fromhex(out.decode().strip())) == 16),
        (["bytes", "12", "--base64"], lambda out: len(base64.b64decode(out)) == 12),
        (["bytes", "5", "--raw"], lambda out: len(out) == 5),
        (["bytes", "0"], lambda out: out.strip() == b""),
        # 200 rolls miss a face with probability 6 * (5/6)^200 < 1e-15.
        (["int", "1", "6", "-n", "200"], lambda out: {int(x) for x in out.split()} == set(range(1, 7))),
        (["int", "-9223372036854775808", "9223372036854775807"], lambda out: len(out.split()) == 1),
        (["float", "-n", "3"], lambda out: all(0.0 <= float(x) <= 1.0 for x in out.split()) and len(out.split()) == 3),
        (
            ["normal", "--mu", "100", "--sigma", "0.001", "-n", "4"],
            lambda out: all(99.9 < float(x) < 100.1 for x in out.split()),
        ),
        (["choice", "red", "green", "-n", "50"], lambda out: set(out.decode().split()) <= {"red", "green"}),
        (
            ["info"],
            lambda out: (
                b"hash kernel" in out
                and VERSION in out
                and b"Linux/Android" in out
                and b"stream          " in out
                and b" stream, a fresh 256-bit key per buffer" in out
                and b"64 bits of kernel entropy per batch" in out
            ),
        ),
        (["bench", "--number", "2000"], lambda out: b"random.random()" in out and b"ostrel.random()" in out),
        (["bytes", "1K", "--raw"], lambda out: len(out) == 1024),
        (["bytes", "2KiB", "--raw", "--threads", "1"], lambda out: len(out) == 2048),
        (["bytes", "1KB", "--raw"], lambda out: len(out) == 1000),
        (["bytes", "3000", "--base64"], lambda out: len(base64.b64decode(out)) == 3000),
        (["bytes", "1000000", "--hex", "-q"], lambda out: len(bytes.fromhex(out.decode().strip())) == 10**6),
        (["float", "-n", "70000"], lambda out: len(out.split(b"\n")) == 70001 and out.endswith(b"\n")),
        (
            ["int", "0", "1", "-n", "5"],
            lambda out: out.split(b"\n")[:-1] and set(out.split()) <= {b"0", b"1"} and len(out.split(b"\n")) == 6,
        ),
        (["choice", "x", "-n", "2"], lambda out: out == b"x\nx\n"),
        (["normal", "-n", "0", "--sigma", "0"], lambda out: out == b""),
        (
            [],
            lambda out: (
                b"get_stats()         Stats(calls=" in out
                and b"ostrel.Generator()" in out
                and b"ostrel.Random()" in out
            ),
        ),
        (["--version"], lambda out: out == b"ostrel " + VERSION + b"\n"),
        (["--help"], lambda out: b"ostrel.Generator()" in out and b"ostrel.Random()" in out),
    ],
)
def test_commands(args, check):
    proc = ostrel(*args)
    assert proc.returncode == 0, proc.stderr
    assert check(proc.stdout), proc.stdout


@pytest.mark.parametrize(
    ("args", "message"),
    [
        (["int", "6", "1"], b"a must be <= b"),
        (["normal", "--sigma", "0"], b"sigma must be > 0"),
        (["bytes", "-1"], b"must be >= 0"),
        (["int", "1", "2" + "0" * 20], b"signed 64-bit"),
        (["int", "one", "2"], b"invalid"),
        (["choice"], b"required"),
        (["frobnicate"], b"invalid choice"),
        (["bytes", "3", "--hex", "--raw"], b"not allowed"),
        (["bytes", "99999999999999999999999"], b"too large"),
        (["bytes", "12X"], b"invalid count"),
        (["float", "-n", "lots"], b"invalid count"),
        (["int", "a", "3"], b"invalid integer: 'a'"),
        (["normal", "--mu", "x"], b"invalid number"),
        (["bytes", "10", "--threads", "0"], b"argument --threads: must be between 1 and 256, got 0"),
        (["bytes", "10", "--threads", "257"], b"must be between 1 and 256, got 257"),
        (["--version", "extra"], b"invalid choice: 'extra'"),
        (["--version", "info"], b"ostrel: error: --version takes no command"),
    ],
)
def test_bad_arguments_exit_2_with_a_message(args, message):
    proc = ostrel(*args)
    assert proc.returncode == 2
    assert message in proc.stderr and b"Traceback" not in proc.stderr


@pytest.mark.parametrize("command", COMMANDS)
def test_help_documents_each_command(command):
    proc = ostrel(command, "--help")
    assert proc.returncode == 0 and b"usage: ostrel " + command.encode() in proc.stdout
    assert command.encode() in ostrel("--help").stdout


def test_error_messages_name_no_internal_function():
    assert b"_int64" not in ostrel("int", "a", "3").stderr


@pytest.mark.parametrize("stream", STREAMS, ids=lambda c: c.name)
def test_a_closed_pipe_ends_quietly_like_the_shells_tools(stream):
    # `seq` and `head` end with SIGPIPE when their reader goes: status 141 in the shell.
    args = " ".join([stream.name, *stream.endless])
    proc = run_bounded(
        ["bash", "-c", f"{sys.executable} -m ostrel {args} | head -c 100 >/dev/null; echo ${{PIPESTATUS[0]}}"], 120
    )
    assert proc.stdout.strip() == b"141", (args, proc.stdout, proc.stderr)
    assert b"Traceback" not in proc.stderr


@pytest.mark.skipif(bool(os.environ.get("OSTREL_SANITIZED")), reason="AddressSanitizer's shadow memory")
def test_streaming_bytes_stays_in_constant_memory():
    # 100 MB of output: the process stays near the interpreter's own size.
    code = (
        "import resource, subprocess, sys; "
        "subprocess.run([sys.executable, '-m', 'ostrel', 'bytes', '100M', '--raw'], "
        "stdout=subprocess.DEVNULL, check=True); "
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)"
    )
    peak_kib = int(subprocess.run([sys.executable, "-c", code], capture_output=True, check=True, timeout=120).stdout)
    assert peak_kib < 50 * 1024


# Every command that writes to standard output, with the help and version texts.
WRITERS = [[c.name, *c.example] for c in _COMMANDS] + [
    ["bytes", "16", "--raw"],
    ["bytes", "16", "--base64"],
    ["--help"],
    ["--version"],
    *([name, "--help"] for name in COMMANDS),
]


@pytest.mark.parametrize("args", WRITERS, ids=" ".join)
@pytest.mark.parametrize(
    ("redirect", "message"),
    [
        (">/dev/full", b"ostrel: write error: No space left on device\n"),
        (">&-", b"ostrel: write error: Bad file descriptor\n"),
    ],
    ids=["full disk", "closed stdout"],
)
def test_write_errors_are_one_line_and_status_1(args, redirect, message):
    # As seq and head report them: one line on standard error, status 1.
    proc = subprocess.run(
        ["bash", "-c", f'"$@" {redirect}', "-", sys.executable, "-m", "ostrel", *args], capture_output=True, timeout=120
    )
    assert (proc.returncode, proc.stderr) == (1, message)


@pytest.mark.parametrize("unbuffered", ["", "1"], ids=["buffered", "PYTHONUNBUFFERED"])
@pytest.mark.parametrize("stream", STREAMS, ids=lambda c: c.name)
def test_a_write_cut_short_by_a_size_limit_fails(stream, unbuffered, tmp_path):
    # ulimit -f with SIGXFSZ ignored: the write that crosses the limit is cut short,
    # the next one fails with EFBIG. Everything up to the limit is written, then one
    # line and status 1: never a silent truncation with status 0.
    out = tmp_path / "out"
    args = " ".join([stream.name, *stream.endless])
    proc = run_bounded(
        ["bash", "-c", f"trap '' XFSZ; ulimit -f 1024; {sys.executable} -m ostrel {args} > {out}"],
        120,
        env=dict(os.environ, PYTHONUNBUFFERED=unbuffered),
    )
    assert (proc.returncode, proc.stderr) == (1, b"ostrel: write error: File too large\n")
    assert out.stat().st_size == 1024 * 1024


@pytest.mark.parametrize("unbuffered", ["", "1"], ids=["buffered", "PYTHONUNBUFFERED"])
def test_a_disk_that_fills_part_way_fails(unbuffered, tmp_path):
    # A 1 MiB tmpfs of a private mount namespace: 16 MiB cannot fit.
    if os.geteuid() != 0 or not shutil.which("unshare"):
        pytest.skip("mounting a tmpfs needs root and unshare")
    script = (
        f"mount -t tmpfs -o size=1m tmpfs {tmp_path} || exit 99; "
        f"{sys.executable} -m ostrel bytes 16M --raw > {tmp_path}/out; status=$?; "
        f"stat -c %s {tmp_path}/out; exit $status"
    )
    proc = run_bounded(
        ["unshare", "--mount", "sh", "-c", script], 120, env=dict(os.environ, PYTHONUNBUFFERED=unbuffered)
    )
    if proc.returncode == 99:
        pytest.skip(f"no tmpfs here: {proc.stderr!r}")
    assert (proc.returncode, proc.stderr) == (1, b"ostrel: write error: No space left on device\n")
    assert int(proc.stdout) <= 1024 * 1024


def test_output_the_encoding_cannot_hold_is_one_line_and_status_1():
    proc = ostrel("choice", "\u00e9", env=dict(os.environ, PYTHONIOENCODING="ascii"))
    assert (proc.returncode, proc.stdout) == (1, b"")
    assert proc.stderr == b"ostrel: cannot write '\\xe9' in the output encoding ascii\n"


def test_a_usage_error_with_stdout_closed_is_still_a_usage_error():
    proc = run_bounded(["bash", "-c", f"{sys.executable} -m ostrel int 6 1 >&-"], 120)
    assert proc.returncode == 2 and b"a must be <= b" in proc.stderr


@pytest.mark.parametrize(
    ("args", "status", "out"),
    [(["int", "6", "1"], 2, b""), (["frobnicate"], 2, b""), (["int", "1", "1", "-n", "3"], 0, b"1\n1\n1\n")],
)
def test_with_stderr_closed_usage_errors_are_status_2_and_draws_run(args, status, out):
    # argparse writes its usage to standard output when standard error is gone.
    proc = run_bounded(["bash", "-c", '"$@" 2>&-', "-", sys.executable, "-m", "ostrel", *args], 120)
    assert (proc.returncode, proc.stdout) == (status, out)


# The command line with /dev/urandom refused after import (getrandom is refused throughout).
REFUSED = """
import ctypes, sys
from ostrel.cli import main
ctypes.CDLL(None).refuse_urandom()
sys.exit(main(sys.argv[1:]))
"""
NO_ENTROPY = b"ostrel: no kernel entropy: getrandom and /dev/urandom both failed (Permission denied)\n"
WARNING = (
    b"ostrel: the kernel refused entropy (getrandom and /dev/urandom both failed); words now come from "
    b"time and process id and are NOT unpredictable\n"
)


@pytest.fixture(scope="module")
def refusing_shim(tmp_path_factory):
    return compile_shim(tmp_path_factory, "refuse_entropy")


@pytest.mark.parametrize(
    ("args", "status", "stderr"),
    [
        (["bytes", "16"], 1, NO_ENTROPY),
        (["bytes", "1M", "--raw"], 1, NO_ENTROPY),
        (["int", "1", "6"], 1, NO_ENTROPY),  # NumPy's own loop: the error surfaces as SystemError
        (["int", "1", "6", "-n", "5000"], 1, NO_ENTROPY),  # the bulk path
        (["float"], 1, NO_ENTROPY),
        (["normal", "-n", "5000"], 1, NO_ENTROPY),
        (["choice", "a", "b"], 1, NO_ENTROPY),
        (["tour"], 1, WARNING + NO_ENTROPY),  # the library's own words warn; the bridges' refuse
        (["info"], 0, WARNING),
    ],
    ids=lambda value: " ".join(value) if isinstance(value, list) else "",
)
def test_refused_entropy_is_one_line_and_never_a_write_error(refusing_shim, args, status, stderr):
    proc = run_bounded([sys.executable, "-c", REFUSED, *args], 120, env=preloading(refusing_shim))
    assert (proc.returncode, proc.stderr) == (status, stderr)


# The same, with the interpreter's own entropy failing too (a descriptor limit reached):
# the command's generators read none of it, so the refusal is still the stream key's.
REFUSED_EVERYWHERE = """
import ctypes, errno, os, random, sys
from ostrel.cli import main
def no_descriptor(n):
    raise OSError(errno.EMFILE, os.strerror(errno.EMFILE))
os.urandom = random._urandom = no_descriptor
ctypes.CDLL(None).refuse_urandom()
sys.exit(main(sys.argv[1:]))
"""


@pytest.mark.parametrize("args", [["int", "1", "6"], ["float"], ["normal", "-n", "5000"], ["choice", "a", "b"]])
def test_generators_read_no_entropy_of_the_interpreter(refusing_shim, args):
    proc = run_bounded([sys.executable, "-c", REFUSED_EVERYWHERE, *args], 120, env=preloading(refusing_shim))
    assert (proc.returncode, proc.stderr) == (1, NO_ENTROPY)


def numpy_is_loading(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return "numpy" in maps.read()


@pytest.mark.skipif(not os.path.exists(COMMAND), reason="the ostrel command is not installed beside python")
@pytest.mark.parametrize("delay", [0.0, 0.02, 0.05, 0.1, 0.2, 0.5])
def test_ctrl_c_at_any_moment_of_start_up_ends_quietly(delay):
    # From the first NumPy library mapped (the command's own code runs by then) on:
    # while NumPy and the library import, and once drawing.
    with subprocess.Popen(
        [COMMAND, "bytes", "100G", "--raw"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE
    ) as proc:
        while proc.poll() is None and not numpy_is_loading(proc.pid):
            time.sleep(0.001)
        time.sleep(delay)
        proc.send_signal(signal.SIGINT)
        _, err = proc.communicate(timeout=120)
    assert (proc.returncode, err) == (130, b"")


def bytes_written(pid):
    """What a process has written so far, by the kernel's count."""
    with open(f"/proc/{pid}/io") as io:
        return next(int(line.split()[1]) for line in io if line.startswith("wchar:"))


def test_progress_only_on_a_terminal_and_ctrl_c_ends_quietly():
    # Three endless streams at once: on a terminal, the same with --quiet, and off a
    # terminal. When the first shows progress (past a second), all are interrupted.
    args = [sys.executable, "-m", "ostrel", "bytes", "1T", "--raw", "--threads", "1"]
    terminals = [pty.openpty() for _ in range(2)]
    procs = [
        subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=terminals[0][1]),
        subprocess.Popen([*args, "--quiet"], stdout=subprocess.DEVNULL, stderr=terminals[1][1]),
        subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE),
    ]
    for _, slave in terminals:
        os.close(slave)
    shown = b""
    while b"s left" not in shown:
        shown += os.read(terminals[0][0], 4096)
    # Each is streaming by now, not still starting up (a loaded machine starts some late).
    for proc in procs:
        while bytes_written(proc.pid) < 2**20:
            time.sleep(0.01)
    for proc in procs:
        proc.send_signal(signal.SIGINT)
    assert [proc.wait(timeout=120) for proc in procs] == [130, 130, 130]

    def rest(master):
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal closed with the process
                return out
            if not chunk:
                return out
            out += chunk

    shown += rest(terminals[0][0])
    quiet = rest(terminals[1][0])
    for master, _ in terminals:
        os.close(master)
    assert b"bytes/s" in shown and b"1,099,511,627,776" in shown
    assert shown.endswith(b"\n") and b"Traceback" not in shown  # the progress line finished, quietly
    with procs[2].stderr as off_terminal:
        assert quiet == b"" and off_terminal.read() == b""
